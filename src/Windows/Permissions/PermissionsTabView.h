#pragma once

// The permissions tab of the Explorer: whether Accessibility (following and moving other
// programs' windows) and Screen Recording (their pictures) are available, one row each, read
// from the permission monitor. The screen asks the monitor to check again each time it is
// shown, and follows its flags in between; it starts no timer and requests nothing itself.
//
// On X11 both are always available, so both rows read "Granted"; the note under the rows says
// so, and what "Required" would mean. A missing one's button opens the monitor's help page for
// it: no desktop here has a settings page that grants either.

#include <QWidget>

class PermissionManager;
class PermissionRow;
class StyledLabel;

class PermissionsTabView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 24;
    static constexpr int kSpacing = 24;
    static constexpr int kDividerIndent = 72;

    explicit PermissionsTabView(PermissionManager& manager, QWidget* parent = nullptr);

    PermissionManager& manager() const { return manager_; }
    PermissionRow* accessibilityRow() const { return accessibilityRow_; }
    PermissionRow* screenRecordingRow() const { return screenRecordingRow_; }
    StyledLabel* introLabel() const { return intro_; }
    StyledLabel* noteLabel() const { return note_; }

    static QString introText();
    static QString noteText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PermissionManager& manager_;
    PermissionRow* accessibilityRow_ = nullptr;
    PermissionRow* screenRecordingRow_ = nullptr;
    StyledLabel* intro_ = nullptr;
    StyledLabel* note_ = nullptr;
};
