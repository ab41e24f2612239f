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
};

} // namespace qvncore
