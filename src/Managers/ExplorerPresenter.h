#pragma once

// The Explorer window as the services reach it: hotkeys, voice commands, the tray menu, the panel
// buttons, show desktop, the workspace operations, the foreground overlay and the panel-edge
// resize all go through this one process-wide presenter, which forwards to the Explorer that the
// application connects (`connect`). The window itself lives with the screens; the services never
// include it.
//
// The application connects the Explorer in its preload, before anything can ask for it; until
// then (tests of one service) a request to show or hide changes nothing.
//
// `isAutoHideSuspended` is kept here, not in the window, so the screens that suspend the
// auto-hide (a card's info popover, the wallpaper preview) can set it without knowing the window.

#include "ExplorerTabs/SidebarItem.h"
#include "platform/Geometry.h"
#include "platform/WindowLevels.h"

#include <memory>
#include <optional>

class QWidget;

class ExplorerPresenter {
public:
    // What the Explorer window provides.
    class Explorer {
    public:
        virtual ~Explorer() = default;
        // Its window exists and is shown.
        virtual bool isVisible() const = 0;
        // A visible Explorer hides; a hidden one selects `tab` (when given), plays its sound,
        // shows itself and posts "explorerDidShow".
        virtual void toggleVisibility(std::optional<SidebarItem> tab) = 0;
        // Brings it on screen without toggling: no sound, nothing posted.
        virtual void show() = 0;
        virtual void hide() = 0;
        // None until it is built.
        virtual QWidget* window() const = 0;
        virtual bool usesBlur() const = 0;
        // Lays the blur backdrop under its window again (when the blur group is on).
        virtual void showBlur() = 0;
    };

    // The Explorer's window level: above every ordinary window and the status bar.
    static constexpr int kWindowLevel = platform::NSWindowLevel::statusBar + 1;

    static ExplorerPresenter& shared();

    void connect(std::shared_ptr<Explorer> explorer) { explorer_ = std::move(explorer); }
    // Forgets `explorer` when it is the connected one.
    void disconnect(const Explorer* explorer);
    bool isConnected() const { return explorer_ != nullptr; }

    // False while no Explorer is connected.
    bool isVisible() const;
    void toggleVisibility(std::optional<SidebarItem> tab);
    void show();
    void hide();
    // The Explorer's window; none while no Explorer is connected or it has not built one yet.
    QWidget* window() const;

    // The window's frame with its decorations (bottom-left based) while it is shown.
    std::optional<platform::CGRect> visibleFrame() const;
    // Its window's level; the level it takes when none is connected yet, so what stacks itself
    // relative to the Explorer can do so before the Explorer is built.
    int windowLevel() const;

    // Show desktop's hooks: whether the Explorer lays a blur backdrop, and laying it again.
    bool usesBlur() const;
    void showBlur();

    // While true, no auto-hide path hides the Explorer.
    bool isAutoHideSuspended() const { return autoHideSuspended_; }
    void setAutoHideSuspended(bool suspended) { autoHideSuspended_ = suspended; }

private:
    std::shared_ptr<Explorer> explorer_;
    bool autoHideSuspended_ = false;
};
