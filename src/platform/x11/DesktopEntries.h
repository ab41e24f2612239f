// The applications installed as XDG desktop entries (read through GIO), and which of them a
// running X client belongs to.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

struct DesktopEntry {
    std::string id;   // the desktop-file id without ".desktop": the bundle identifier
    std::string name; // localized
    std::string icon; // theme name or path; may be empty
    std::string path; // the .desktop file
    std::string startupWMClass;
    std::string executable; // base name of the program it runs
};

class DesktopEntries {
public:
    // Every entry GIO lists (also those hidden from menus: their programs still run).
    static DesktopEntries load();
    explicit DesktopEntries(std::vector<DesktopEntry> entries = {})
        : entries_(std::move(entries)) {}

    // The entry whose StartupWMClass names the client's WM_CLASS class or instance; else the
    // one whose id is the executable, the instance or the class (any case); else the one that
    // runs the executable.
    std::optional<DesktopEntry> match(const std::string& wmInstance, const std::string& wmClass,
                                      const std::string& executable) const;
    const std::vector<DesktopEntry>& entries() const { return entries_; }

private:
    std::vector<DesktopEntry> entries_;
};

} // namespace platform::x11
