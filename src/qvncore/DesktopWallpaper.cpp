#include "qvncore/DesktopWallpaper.h"

#include "platform/Dispatch.h"
#include "platform/SessionReach.h"
#include "qvncore/Logger.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <mutex>

namespace qvncore {

namespace {

struct KnownDesktop {
    const char* name; // as XDG_CURRENT_DESKTOP lists it, upper-cased
    DesktopWallpaper::Desktop desktop;
};

// Ordered: a session that names several desktops takes the first match of this table.
constexpr KnownDesktop kKnownDesktops[] = {
    {"XFCE", DesktopWallpaper::Desktop::xfce},
    {"X-CINNAMON", DesktopWallpaper::Desktop::cinnamon},
    {"CINNAMON", DesktopWallpaper::Desktop::cinnamon},
    {"MATE", DesktopWallpaper::Desktop::mate},
    {"GNOME", DesktopWallpaper::Desktop::gnome},
};

const char* const kXfceChannel = "xfce4-desktop";
const char* const kXfceDefaultProperty = "/backdrop/screen0/monitor0/workspace0/last-image";

std::string fileUri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

bool runLogged(platform::ProcessRunner& runner, const std::string& program,
               const std::vector<std::string>& arguments) {
    const platform::ProcessResult result = runner.run(program, arguments);
    if (!result.launched) {
        Logger::error("Failed to execute " + program + " command: " + result.error);
        return false;
    }
    if (result.exitCode != 0) {
        Logger::error("Failed to set the desktop wallpaper, exit code: " +
                      std::to_string(result.exitCode));
        return false;
    }
    return true;
}

std::atomic<unsigned long> latestRequest{0};
std::mutex applyMutex;

} // namespace

std::optional<DesktopWallpaper::Setter> DesktopWallpaper::detect(const std::string& currentDesktop,
                                                                 platform::ProcessRunner& runner) {
    const QStringList names =
        QString::fromStdString(currentDesktop).toUpper().split(':', Qt::SkipEmptyParts);
    for (const KnownDesktop& known : kKnownDesktops) {
        if (!names.contains(QString::fromLatin1(known.name))) {
            continue;
        }
        const char* tool = known.desktop == Desktop::xfce ? "xfconf-query" : "gsettings";
        const std::optional<std::string> program = runner.findExecutable(tool);
        if (!program) {
            return std::nullopt;
        }
        return Setter{known.desktop, *program};
    }
    return std::nullopt;
}

std::vector<std::vector<std::string>>
DesktopWallpaper::gsettingsArguments(Desktop desktop, const std::string& imagePath) {
    switch (desktop) {
    case Desktop::gnome:
        return {{"set", "org.gnome.desktop.background", "picture-uri", fileUri(imagePath)},
                {"set", "org.gnome.desktop.background", "picture-uri-dark", fileUri(imagePath)}};
    case Desktop::cinnamon:
        return {{"set", "org.cinnamon.desktop.background", "picture-uri", fileUri(imagePath)}};
    case Desktop::mate:
        return {{"set", "org.mate.background", "picture-filename", imagePath}};
    case Desktop::xfce:
        break;
    }
    return {};
}

std::vector<std::vector<std::string>>
DesktopWallpaper::xfconfArguments(const std::vector<std::string>& listedProperties,
                                  const std::string& imagePath) {
    std::vector<std::string> properties;
    for (const auto& property : listedProperties) {
        if (QString::fromStdString(property).endsWith("/last-image")) {
            properties.push_back(property);
        }
    }
    if (properties.empty()) {
        properties.push_back(kXfceDefaultProperty);
    }
    std::vector<std::vector<std::string>> lists;
    for (const auto& property : properties) {
        lists.push_back({"--channel", kXfceChannel, "--property", property, "--create", "--type",
                         "string", "--set", imagePath});
    }
    return lists;
}

bool DesktopWallpaper::apply(const std::string& imagePath, const std::string& currentDesktop,
                             platform::ProcessRunner& runner) {
    const std::optional<Setter> setter = detect(currentDesktop, runner);
    if (!setter) {
        Logger::info("The desktop wallpaper cannot be set on this desktop: no known wallpaper "
                     "setting");
        return false;
    }
    std::vector<std::vector<std::string>> lists;
    if (setter->desktop == Desktop::xfce) {
        const platform::ProcessOutput listed =
            runner.runCapturingOutput(setter->program, {"--channel", kXfceChannel, "--list"});
        std::vector<std::string> properties;
        if (listed.result.launched && listed.result.exitCode == 0) {
            for (const QString& line :
                 QString::fromStdString(listed.output).split('\n', Qt::SkipEmptyParts)) {
                properties.push_back(line.trimmed().toStdString());
            }
        }
        lists = xfconfArguments(properties, imagePath);
    } else {
        lists = gsettingsArguments(setter->desktop, imagePath);
    }
    bool ok = !lists.empty();
    for (size_t i = 0; i < lists.size(); ++i) {
        const bool done = runLogged(runner, setter->program, lists[i]);
        // GNOME's dark-style key is an extra: the wallpaper is set without it.
        if (!done && (setter->desktop == Desktop::xfce || i == 0)) {
            ok = false;
        }
    }
    if (ok) {
        Logger::info("Desktop wallpaper set to: " + imagePath);
    }
    return ok;
}

bool DesktopWallpaper::canSetHere() {
    return detect(platform::desktopWhoseSettingsAreWritten(), platform::ProcessRunner::current())
        .has_value();
}

void DesktopWallpaper::applyInBackground(const std::string& imagePath) {
    const unsigned long request = ++latestRequest;
    platform::ProcessRunner* runner = &platform::ProcessRunner::current();
    const std::string desktop = platform::desktopWhoseSettingsAreWritten();
    platform::dispatch::GlobalQueue::async([request, runner, desktop, imagePath] {
        std::lock_guard lock(applyMutex);
        if (request != latestRequest.load()) {
            return;
        }
        apply(imagePath, desktop, *runner);
    });
}

} // namespace qvncore
