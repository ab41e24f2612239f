#pragma once

#include <string>

namespace qvncore {

// One browser as the core reports it (Core::browserStatuses()).
struct BrowserStatus {
    std::string browserType; // lower-case key: "chrome", "opera", "firefox", "brave", ...
    bool installed = false;
    std::string executablePath;
    bool running = false;
    bool hasAdapter = false;
    bool connected = false;
    bool disabled = false;
    // The Flatpak application id when the browser is installed as a Flatpak (executablePath is
    // then the flatpak program, which starts it as "flatpak run <id> ..."); empty otherwise.
    std::string flatpakApp;
};

} // namespace qvncore
