#pragma once

// One settings group of a settings screen: a header (an icon tile in the group's colour, the
// group's title and description, its on/off switch when it has one, and a tooltip) above a
// rounded box holding the group's rows. While a group with a switch is switched off the rows in its
// box are faded and do not react; the header stays usable. The section follows the group's switch,
// wherever it is changed.

#include "Components/DesignSystem/SystemColor.h"
#include "Managers/SettingsGroupData.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class ToggleSwitch;

class SettingsSection : public QWidget {
    Q_OBJECT
public:
    // Makes the section's rows; the section owns what it returns.
    using ContentBuilder = std::function<QWidget*()>;

    static constexpr double kSwitchedOffOpacity = 0.5;

    SettingsSection(std::shared_ptr<SettingsGroupData> group, ContentBuilder content,
                    QWidget* parent = nullptr);
    ~SettingsSection() override;

    // Chosen by the group's type.
    static QString sectionIcon(qvncore::SettingsGroupType type);
    static SystemColor sectionColor(qvncore::SettingsGroupType type);
    static QString sectionTooltipText(qvncore::SettingsGroupType type);

    const SettingsGroupData& group() const { return *group_; }
    QWidget* header() const { return header_; }
    QWidget* iconTile() const { return iconTile_; }
    // None for a group without a switch.
    ToggleSwitch* toggleSwitch() const { return switch_; }
    QWidget* box() const { return box_; }
    // The "Function" / "Command" headings; only for the voice-command group.
    QWidget* columnHeadings() const { return columnHeadings_; }
    QWidget* content() const { return content_; }

    // The opacity of what the box holds.
    double boxOpacity() const;

private:
    void groupSwitched();

    std::shared_ptr<SettingsGroupData> group_;
    QWidget* header_ = nullptr;
    QWidget* iconTile_ = nullptr;
    ToggleSwitch* switch_ = nullptr;
    QWidget* box_ = nullptr;
    // What the box holds (headings and rows); faded while the group is switched off.
    QWidget* boxContent_ = nullptr;
    QWidget* columnHeadings_ = nullptr;
    QWidget* content_ = nullptr;
    QGraphicsOpacityEffect* boxFade_ = nullptr;
};
