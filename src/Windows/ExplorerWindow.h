#pragma once

// The Explorer: the program's main window, one process-wide instance. It builds its window once
// (the Explorer view: sidebar, toolbar and the selected tab's screen), renders it once off screen
// so the first show is immediate, and is reached by the services through the Explorer presenter
// (Managers/ExplorerPresenter.h), to which the application connects it.
//
// It hides by itself (auto-hide) on a press in another program while this one is not active and
// the pointer is outside its frame, on a press on a blur backdrop (one where the tray icon shows
// under it goes on to the icon, and the Explorer hides once the menu it opened closes), and when
// the program stops being the active one; never while the presenter's auto-hide is suspended or
// the desktop is being shown. Each hide decided by a monitor runs afterwards, on the main queue.
//
// Its frame is kept across runs under "ExplorerWindow" in the user defaults, written once a move
// or resize has settled (and at each hide), not at every step of a drag. The first show after
// start-up centres it at its kept size (the off-screen render left it off screen); later shows
// keep the place the user left it at, unless less than half of its title strip is on a screen.

#include "ExplorerTabs/SidebarItem.h"
#include "Managers/ExplorerPresenter.h"
#include "Windows/Window.h"
#include "platform/DispatchWorkItem.h"
#include "platform/Geometry.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class ExplorerView;

class ExplorerWindow : public Window, public ExplorerPresenter::Explorer {
public:
    static ExplorerWindow& shared();
    // Creates the shared instance when needed and makes it the Explorer the presenter forwards
    // to; the application does this in its preload.
    static void connectToPresenter();
    ExplorerWindow();
    ~ExplorerWindow() override;

    // The name the frame is kept under.
    static constexpr const char* kFrameName = "ExplorerWindow";
    // The height of the title strip that must be more than half on a screen.
    static constexpr double kTitleStripHeight = 28;
    // How long the frame must stay unchanged after a move or resize before it is written.
    static constexpr double kFrameSaveDelay = 0.5;

    // ExplorerPresenter::Explorer.
    bool isVisible() const override { return Window::isVisible(); }
    void toggleVisibility(std::optional<SidebarItem> tab) override;
    // Centres the window only when its title strip is off screen; no sound, nothing posted.
    void show() override;
    // Keeps the frame the user left it at, then hides.
    void hide() override;
    QWidget* window() const override { return Window::window(); }
    bool usesBlur() const override { return Window::usesBlur(); }
    void showBlur() override { Window::showBlur(); }

    bool isAutoHideSuspended() const;
    void setAutoHideSuspended(bool suspended);

    ExplorerView* view() const { return view_; }

    // Whether more than half of the title strip of a window with `frame` (bottom-left based,
    // decorations included) lies on one screen.
    static bool isWindowOnScreen(const platform::CGRect& frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class LocalMouseMonitor;

    void createExplorer();
    void installFocusMonitors();
    bool autoHideGuard() const;
    void hideLater();
    void appLostFocusLater();
    void appLostFocus();
    void restoreFrame();
    void saveFrame();
    void saveFrameOnceSettled();
    // The sheets and alerts of the Explorer's screens are windows of their own: they go with
    // the Explorer and come back with it, as a window's sheets do, instead of staying alone on
    // the desktop.
    void hideSheets();
    void showSheets();

    ExplorerView* view_ = nullptr;
    std::vector<QPointer<QWidget>> hiddenSheets_;
    // Tokens of the three auto-hide monitors; they live as long as the controller.
    std::vector<std::shared_ptr<void>> focusMonitors_;
    bool hidePending_ = false;
    unsigned showCount_ = 0;
    bool frameAutosave_ = false;
    // Where the last hide of this run took it from, for the next show.
    std::optional<platform::CGRect> frameAtHide_;
    platform::dispatch::WorkItemPtr pendingFrameSave_;
};
