// Core::browserStatuses(): the browsers the core knows, in its order. A browser is installed
// when one of its usual program names is on PATH, and running when a process of that program
// runs; its adapter is known to be there while it is connected to the browser-adapter socket.

#include "qvncore/BrowserStatus.h"

#include "qvncore/BrowserAdapterServer.h"
#include "qvncore/Core.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace qvncore {

namespace {

struct KnownBrowser {
    const char* key;
    std::vector<const char*> programs;
};

const std::vector<KnownBrowser>& knownBrowsers() {
    static const std::vector<KnownBrowser> browsers = {
        {"chrome", {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}},
        {"opera", {"opera"}},
        {"firefox", {"firefox", "firefox-esr"}},
        {"brave", {"brave-browser", "brave"}},
        {"edge", {"microsoft-edge", "microsoft-edge-stable"}},
        {"safari", {}},
    };
    return browsers;
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// The command names of every process (as the kernel keeps them: at most 15 bytes).
std::set<std::string> runningCommands() {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (comm && std::getline(comm, name)) {
            names.insert(name);
        }
    }
    return names;
}

} // namespace

std::vector<BrowserStatus> Core::browserStatuses() {
    const std::set<std::string> running = runningCommands();
    std::vector<BrowserStatus> statuses;
    for (const auto& browser : knownBrowsers()) {
        BrowserStatus status;
        status.browserType = browser.key;
        for (const char* program : browser.programs) {
            const std::string found = findOnPath(program);
            if (!found.empty()) {
                status.installed = true;
                status.executablePath = found;
                status.running = running.count(std::string(program).substr(0, 15)) > 0;
                break;
            }
        }
        status.connected = BrowserAdapterServer::isBrowserConnected(browser.key);
        status.hasAdapter = status.connected;
        statuses.push_back(status);
    }
    return statuses;
}

} // namespace qvncore
