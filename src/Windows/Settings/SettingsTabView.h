#pragma once

// The settings screen of one configuration category: a scrolling page of the category's
// settings groups, each a section with its rows (SettingControlView) and dividers between them.
// There is no save step: every control writes to the configuration as it is changed.
//
// The groups are loaded from SettingsManager in a main-queue turn after the screen is shown,
// and again after each change of category; until then the page is empty. A load for a
// category that is no longer the screen's is dropped.

#include "Managers/SettingsGroupData.h"
#include "qvncore/ConfigurationTypes.h"

#include <QWidget>

#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class SettingControlView;
class SettingsManager;
class SettingsSection;

class SettingsTabView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 24;
    static constexpr int kGroupSpacing = 20;
    static constexpr int kDividerIndent = 16;

    explicit SettingsTabView(qvncore::CategoryType categoryType, QWidget* parent = nullptr);
    ~SettingsTabView() override;

    qvncore::CategoryType categoryType() const { return categoryType_; }
    // Reloads the groups for the new category (at once when shown, else when next shown).
    void setCategoryType(qvncore::CategoryType categoryType);

    const std::vector<std::shared_ptr<SettingsGroupData>>& groups() const { return groups_; }
    // The group's settings that get a row: all but the buttons, in the group's order.
    static std::vector<std::shared_ptr<SettingData>>
    regularSettings(const SettingsGroupData& group);

    // What the page shows now, top to bottom.
    std::vector<SettingsSection*> sections() const;
    std::vector<SettingControlView*> rows(const SettingsSection& section) const;
    // The dividers of a section: one between each two rows.
    std::vector<QWidget*> dividers(const SettingsSection& section) const;
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleLoad();
    void rebuild();
    QWidget* sectionContent(const SettingsGroupData& group);

    SettingsManager& manager_;
    qvncore::CategoryType categoryType_;
    std::vector<std::shared_ptr<SettingsGroupData>> groups_;
    int loadGeneration_ = 0;

    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::vector<SettingsSection*> sections_;
};
