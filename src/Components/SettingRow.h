#pragma once

// One setting of a settings screen: its label (with the "Beta" tag for a beta row), an optional
// description under it, a notice under that while there is something the control cannot show
// (the setting has no effect on this desktop), and the control the screen chose, beside them on
// the right.
//
// A beta row is locked for users who are not beta testers: drawn faded, its control and
// description not reacting. Whether the user is a beta tester is the core library's beta flag of
// the desktop-panel feature, asked only for beta rows, when the row is made and whenever it is
// shown again or refreshed.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BetaSettingTag;
class QGraphicsOpacityEffect;
class QVBoxLayout;
class StyledLabel;

class SettingRow : public QWidget {
    Q_OBJECT
public:
    // Makes the row's control; the row owns what it returns.
    using ControlBuilder = std::function<QWidget*()>;

    static constexpr double kLockedOpacity = 0.6;

    SettingRow(QString label, std::optional<QString> description, bool betaTagVisible,
               ControlBuilder control, QWidget* parent = nullptr);

    QString label() const { return label_; }
    std::optional<QString> description() const { return description_; }
    bool betaTagVisible() const { return betaTagVisible_; }

    // Asks the core again for the beta flag (beta rows only) and updates the lock.
    void refresh();

    // Shows `text` as the row's notice; an empty text takes it away.
    void setNotice(const QString& text);
    // The notice's label while the row shows one.
    StyledLabel* noticeLabel() const;

    bool isLocked() const { return locked_; }
    double opacity() const;

    QWidget* control() const { return control_; }
    BetaSettingTag* betaTag() const { return betaTag_; }
    StyledLabel* descriptionLabel() const { return descriptionLabel_; }
    // The label column: the label line and, when there is one, the description.
    QWidget* labelColumn() const { return labelColumn_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void alignFirstLine();

    QString label_;
    std::optional<QString> description_;
    bool betaTagVisible_;
    bool locked_ = false;

    QWidget* labelColumn_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    StyledLabel* titleLabel_ = nullptr;
    StyledLabel* descriptionLabel_ = nullptr;
    StyledLabel* noticeLabel_ = nullptr;
    BetaSettingTag* betaTag_ = nullptr;
    QWidget* labelLine_ = nullptr;
    QWidget* control_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
};
