#pragma once

// What browser detection looks at, in one value, so tests can point it at a home folder with
// made-up profiles, a made-up process table and desktop entries of their own. The program uses
// the running system's.

#include <functional>
#include <optional>
#include <string>

namespace qvncore {

struct BrowserEnvironment {
    std::string home;
    std::string configHome;
    // The process table: one folder per process id, each with a "comm" file.
    std::string procRoot = "/proc";
    // Colon-separated folders, like PATH.
    std::string searchPath;
    // The program a desktop entry starts (as its Exec line names it); empty when no entry has
    // that id.
    std::function<std::string(const std::string& desktopEntryId)> desktopEntryExecutable;
    // Whether an adapter of that browser key is connected to the core.
    std::function<bool(const std::string& key)> isConnected;

    // HOME, XDG_CONFIG_HOME (or ~/.config), /proc, PATH, the desktop entries GIO finds and the
    // browser-adapter server's connections.
    static BrowserEnvironment system();

    // The environment detection uses: the system's unless a test set another one. A
    // shared-instance reset goes back to the system's.
    static BrowserEnvironment current();
    static void setCurrent(std::optional<BrowserEnvironment> environment);
};

} // namespace qvncore
