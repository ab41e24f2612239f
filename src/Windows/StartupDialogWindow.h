#pragma once

// The start-up choice: three cards — continue the auto-saved session, reopen the last opened
// workspace, or proceed to the desktop as it is — each with a picture of what it would bring
// back. The dialog carries out the choice, hides and calls `onDismiss`. Closing the window
// quits the program.

#include "Components/DesignSystem/ViewAnimation.h"
#include "Windows/DialogParts.h"
#include "Windows/Window.h"

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QByteArray>
#include <QPoint>
#include <QScrollArea>

#include <array>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class CustomProgressView;
class SymbolView;

enum class StartupOption { autoSaved, lastSaved, createNew };

// What the cards can offer, read once when the dialog is created. The picture of the desktop is
// taken then too, off the main thread, and arrives a moment later.
struct StartupDialogViewModel {
    bool hasAutoSavedWorkspace = false;
    bool hasLastSavedWorkspace = false;
    std::optional<QByteArray> autoSavedScreenshot;
    std::optional<QByteArray> lastSavedScreenshot;
    std::optional<QByteArray> currentDesktopScreenshot;

    void loadWorkspaceData();
};

class StartupWorkspaceCard : public QAbstractButton {
    Q_OBJECT
public:
    StartupWorkspaceCard(const QString& title, const QString& description, const QString& icon,
                         QColor accentColor, const std::optional<QByteArray>& screenshot,
                         bool isAvailable, QWidget* parent = nullptr);

    bool isAvailable() const { return isAvailable_; }
    bool isLoading() const { return isLoading_; }
    bool isHovering() const { return isHovering_; }
    bool hasScreenshot() const { return hasScreenshot_; }
    // Shows that picture (encoded bytes) in place of the placeholder; decoded off the main
    // thread.
    void setScreenshot(QByteArray screenshot);
    void setLoading(bool loading);
    // The card's entry: fades in and rises the last 15 points into its place.
    void appear();
    // 0 before its entry, 1 once in place.
    double shownProgress() const { return shownProgress_; }
    static constexpr double kEntryOffset = 15;
    static constexpr double kEntryDuration = 0.4;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Return and Enter choose the card as Space does; the arrows move to the card before or
    // after it that can be chosen.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyLook();

    QColor accent_;
    bool isAvailable_;
    bool isLoading_ = false;
    bool isHovering_ = false;
    double shownProgress_ = 0;
    std::optional<QPoint> laidOut_;
    ViewAnimation entry_;
    bool hasScreenshot_;
    QHBoxLayout* row_;
    QWidget* thumbnail_;
    SymbolView* icon_;
    CustomProgressView* spinner_;
    QGraphicsOpacityEffect* opacity_;
};

class StartupDialogWindow : public Window {
public:
    static StartupDialogWindow& shared();
    StartupDialogWindow();

    // Set by start-up before it shows the window; called once when a choice is carried out.
    std::function<void()> onDismiss;
    bool isLoading() const { return isLoading_; }

    void show() override;
    // Quits the program.
    bool windowShouldClose() override;

    // A press on a card. Dropped while a choice is being carried out.
    void handleSelection(StartupOption option);

    const StartupDialogViewModel& viewModel() const { return viewModel_; }
    StartupWorkspaceCard* card(StartupOption option) const;
    std::optional<StartupOption> loadingOption() const { return loadingOption_; }

private:
    QCoro::Task<void> carryOut(StartupOption option);
    QCoro::Task<void> captureDesktop();

    StartupDialogViewModel viewModel_;
    bool isLoading_ = false;
    std::optional<StartupOption> loadingOption_;
    std::array<StartupWorkspaceCard*, 3> cards_{};
    QScrollArea* scroll_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* logo_ = nullptr;
    QWidget* texts_ = nullptr;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
