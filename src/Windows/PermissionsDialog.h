#pragma once

// The permissions dialog's content: a checklist of the two permissions with "Grant" buttons,
// the line saying which one is awaited, and the completion look once both are granted, after
// which it calls `onComplete`. It reads and drives PermissionManager.

#include "Windows/DialogParts.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QGraphicsOpacityEffect;
class QStackedWidget;
class SymbolView;
class CustomProgressView;
class PermissionManager;

// One permission: icon tile, title and subtitle, and a check, a cross or a "Grant" button.
class PermissionChecklistRow : public QWidget {
    Q_OBJECT
public:
    PermissionChecklistRow(QString icon, QColor gradientStart, QColor gradientEnd, QString title,
                           QString subtitle, std::function<void()> openSettingsAction,
                           QWidget* parent = nullptr);

    void setState(bool isGranted, bool isDisabled);
    bool isGranted() const { return isGranted_; }
    bool isDisabled() const { return isDisabled_; }
    QPushButton* grantButton() const { return grantButton_; }
    // "checkmark.circle.fill", "x.circle" or empty while the button shows.
    QString trailingSymbol() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isGranted_ = false;
    bool isDisabled_ = false;
    SymbolView* mark_;
    QPushButton* grantButton_;
    QGraphicsOpacityEffect* opacity_;
};

class PermissionsDialog : public DialogContent {
    Q_OBJECT
public:
    explicit PermissionsDialog(std::function<void()> onComplete, QWidget* parent = nullptr);
    ~PermissionsDialog() override;

    // The appear action: asks for the permissions and, when both are already granted, completes
    // at once (nothing else would ever complete it).
    void appeared();

    bool showingCompletion() const { return showingCompletion_; }
    bool isCompleting() const { return completing_; }
    double contentOpacity() const { return contentOpacity_; }
    QString waitingMessage() const;

    PermissionChecklistRow* accessibilityRow() const { return accessibilityRow_; }
    PermissionChecklistRow* screenRecordingRow() const { return screenRecordingRow_; }

    static constexpr double kCompletionDelay = 1.8;
    // The entry of the header and the checklist when the dialog appears.
    static constexpr double kAppearDelay = 0.1;
    static constexpr double kAppearDuration = 0.4;
    static constexpr double kAppearOffset = 10;

private:
    void checkPermissionsAndAnimate();
    void showCompletionAnimation();
    void activateWindow();
    void updateRows();
    void applyState();
    void setContentOpacity(double opacity);

    PermissionManager& manager_;
    std::function<void()> onComplete_;
    bool showingCompletion_ = false;
    bool completing_ = false;
    double contentOpacity_ = 1.0;

    IconBadge* badge_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* header_ = nullptr;
    QWidget* checklist_;
    PermissionChecklistRow* accessibilityRow_;
    PermissionChecklistRow* screenRecordingRow_;
    CustomProgressView* spinner_;
    SymbolView* sparkles_;
    QLabel* status_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
