#pragma once

// Entry point of the core library: started once by the program with its version and folders,
// shut down at exit. Tests start and stop it around every test.

#include "qvncore/ApplicationConfiguration.h"
#include "qvncore/BrowserStatus.h"
#include "qvncore/ConfigurationLayout.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/MessageManager.h"
#include "qvncore/Rectangle.h"

#include <functional>
#include <string>
#include <vector>

namespace qvncore {

class Core {
public:
    // Opens the log in `<applicationSupportDirectory>/log` and the configuration database
    // "qvncore.sqlite" in the directory (both created when missing). A database that cannot be
    // opened leaves settings and workspaces in memory and is reported once as a system error;
    // one that another program holds, or that a full disk refused, is tried again every few
    // seconds. An empty directory (the program could not determine one) leaves the log on
    // standard error only and the configuration in memory. `flags` is reserved and passed as 0.
    // Answers false when the core was already started.
    static bool init(const std::string& version, const std::string& applicationSupportDirectory,
                     const std::string& resourceDirectory, int flags);
    static void deinit();
    static bool isInitialized();

    static std::string version();
    // The core library's own version text: "qvncore v" and its version number.
    static std::string coreVersion();
    // True when this start found no stored state of an earlier run (a new installation).
    static bool firstRun();

    // Failures of the core's own machinery (its database, the browser-adapter server) reach
    // every registered callback, on the thread that found them, with the message and whether
    // the core can go on. The context is handed back unchanged. Registrations last until the
    // core shuts down. Answers the registration's identifier (from 1).
    using SystemErrorCallback = void (*)(void* context, const char* message, bool isFatal);
    // Reports made before the first registration are kept and handed to it.
    static int onSystemErrorC(SystemErrorCallback callback, void* context);
    // A database that another program held (or a full disk refused) at start is opened once it
    // can be; then, on the main thread, the settings and workspaces are loaded and each handler
    // runs, in the order they were added (until the core shuts down).
    static void onStorageRestored(std::function<void()> handler);
    static constexpr double kStoreReopenInterval = 5.0;
    static void reportSystemError(const std::string& message, bool isFatal);
    static std::string applicationSupportDirectory();
    static std::string resourceDirectory();

    // The in-app messages, the same object for the whole run (empty while the core is stopped).
    static MessageManager& messages();
    // The root of the wallpaper tree: "wallpapers" in the application-support directory, with
    // one folder per category holding images and their ".thumb" previews. The first call of a
    // run fills it from the system's installed wallpapers (SystemWallpapers), so call it off
    // the main thread. Empty when the core has no application-support directory.
    static std::string wallPaperPath();

    static FeatureFlag::State featureState(Feature feature) {
        return FeatureFlags::featureState(feature);
    }

    // The configuration root, the same object for the whole run. Starting the core loads the
    // stored values into it; stopping it returns them to their defaults.
    static ApplicationConfiguration& applicationConfiguration();
    // Builds the tree from another layout (tests); the next start of the core goes back to the
    // default layout. References into the previous tree become invalid.
    static void useConfigurationLayout(const ConfigurationLayout& layout);

    // Every browser the core knows ("chrome", "opera", "firefox", "brave", "edge", "safari", in
    // that order), with whether it is installed and running, whether its adapter is in one of
    // its profiles (and switched off there), and whether the adapter is connected to the
    // browser-adapter socket (BrowserAdapterServer::connectedBrowsers()). Reads the desktop
    // entries, the process table and the profile folders: a few milliseconds at most.
    static std::vector<BrowserStatus> browserStatuses();

    // The smallest size an application's windows were seen to accept, by application
    // identifier; width and height 0 when none was learned.
    static Rectangle applicationMinimumSize(const std::string& applicationIdentifier);
    static void setApplicationMinimumSize(const std::string& applicationIdentifier, int width,
                                          int height);
};

} // namespace qvncore
