#pragma once

// The browsers the core knows, as data: for each browser key, how this system finds it
// installed (desktop entries, then programs on PATH), running (the kernel's command names of its
// processes) and with its adapter (profile folders). A browser this system does not have
// (Safari) keeps its row with nothing to find, so it is reported and never installed.

#include <string>
#include <vector>

namespace qvncore {

enum class ProfileKind {
    none,
    chromium, // "Default" and "Profile N" folders, extensions by folder and preferences
    firefox,  // one folder per profile, add-ons listed in its "extensions.json"
};

struct BrowserCatalogEntry {
    std::string key;
    // Desktop-entry ids (without ".desktop"), looked up first.
    std::vector<std::string> desktopEntries;
    // Program names looked up on PATH when no desktop entry names an existing program.
    std::vector<std::string> executables;
    // What the kernel calls its processes (/proc/<pid>/comm, at most 15 bytes).
    std::vector<std::string> processNames;
    ProfileKind profileKind = ProfileKind::none;
    // Folders holding its profiles: relative to the configuration home, or to the home folder
    // when they begin with "~/".
    std::vector<std::string> profileRoots;
    // The member of a Chromium profile's "extensions" preferences holding the extensions.
    std::string extensionSettingsKey;
    // Its Flatpak application ids. Flatpak names a desktop entry after its application, so one
    // of these among the desktop entries whose program is flatpak is the browser installed as a
    // Flatpak; its profiles lie under ~/.var/app/<id>/ (the profile roots of the configuration
    // home under "config/" there, those of the home folder right there).
    std::vector<std::string> flatpakApps;
};

// In the core's order: chrome, opera, firefox, brave, edge, safari.
const std::vector<BrowserCatalogEntry>& browserCatalog();

} // namespace qvncore
