#pragma once

// What start-up reaches of subsystems that are built elsewhere, in one place. Each member that
// names a neighbour not built yet logs why it does nothing and does nothing else; connecting
// the neighbour means replacing that one body. Tests replace the whole object to observe every
// collaborator.

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class StartupNeighbours {
public:
    virtual ~StartupNeighbours() = default;

    // The one in use. Shared-instance resets go back to the program's own.
    static StartupNeighbours& current();
    static void setCurrent(std::shared_ptr<StartupNeighbours> neighbours);

    // One shared instance the preload creates, in the preload's order. `create` is empty for a
    // neighbour not built yet.
    struct PreloadStep {
        std::string name;
        bool desktopPanelsOnly;
        std::function<void()> create;
    };
    virtual std::vector<PreloadStep> preloadSteps();

    // Browser adapters.
    virtual std::vector<std::string> installedBrowsersWithoutExtension();
    virtual void showBrowserExtensionDialog(std::function<void()> onDismiss);
    // Voice commands.
    virtual void subscribeVoiceCommands();
    // Whether the foreground layer is there to play the start-up movie (and so to end it).
    virtual bool canPlayStartupMovie();
    // The global mouse event tap, installed again once Accessibility is granted.
    virtual void installMouseEventTap();
    // The first full window scan.
    virtual QCoro::Task<void> scanForAppsAndWindows();
    // Gives the memory that start-up used and freed (the movie's frames, the dialogs, the
    // desktop's pictures) back to the system: the allocator keeps freed memory for reuse, and a
    // program that then sits idle all day would hold it all day.
    virtual void releaseFreedMemory();
};
