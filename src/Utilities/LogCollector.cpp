#include "Utilities/LogCollector.h"

#include "Utilities/AppSupport.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace LogCollector {

namespace {
namespace fs = std::filesystem;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace

std::string getLogDirectoryPath() {
    const std::string support = getAppSupportDirectory();
    if (support.empty()) {
        return {};
    }
    return (fs::path(support) / "log").string();
}

std::optional<std::string> getLogFilePath() {
    const std::string directory = getLogDirectoryPath();
    std::error_code ec;
    if (directory.empty() || !fs::exists(directory, ec)) {
        return std::nullopt;
    }
    fs::directory_iterator it(directory, ec);
    if (ec) {
        return std::nullopt;
    }
    struct Candidate {
        std::string path;
        fs::file_time_type modified;
    };
    std::vector<Candidate> candidates;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return std::nullopt;
        }
        const std::string name = it->path().filename().string();
        if (!endsWith(name, ".log") && !endsWith(name, ".txt")) {
            continue;
        }
        std::error_code timeError;
        const auto modified = fs::last_write_time(it->path(), timeError);
        if (timeError) {
            continue;
        }
        candidates.push_back({(fs::path(directory) / name).string(), modified});
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    if (candidates.empty()) {
        return std::nullopt;
    }
    return candidates.front().path;
}

void openLogDirectoryInFinder() {
    const std::string directory = getLogDirectoryPath();
    if (directory.empty()) {
        return;
    }
    std::error_code ec;
    fs::create_directories(directory, ec);
    // File managers on Linux have no portable way to select a file in the folder they open, so
    // the folder is opened whether or not it holds a log file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(directory)));
}

void copyLogPathToClipboard() {
    const std::string directory = getLogDirectoryPath();
    if (directory.empty()) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(directory));
}

} // namespace LogCollector
