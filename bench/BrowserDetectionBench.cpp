// One browser-detection pass as the browser adapters screen makes it every 3 s on the main
// thread: the core's report (desktop entries through GIO, the machine's real process table,
// the profile folders) and the program's own Chromium profile scan, with five installed
// browsers, Safari, and ten profiles holding preferences of a realistic size.

#include "Managers/BrowserDetection.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "qvncore/AdapterIdentifiers.h"
#include "qvncore/BrowserEnvironment.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// Preferences with `extensions` other extensions besides, as a used profile has them.
std::string preferences(const std::string& settingsKey, int extensions, bool withAdapter) {
    std::string members;
    for (int i = 0; i < extensions; ++i) {
        members += "\"ext" + std::to_string(i) +
                   R"(": {"path": "/opt/ext", "state": 1, "manifest": {"name": "An extension", )"
                   R"("version": "1.2.3", "permissions": ["tabs", "storage"]}}, )";
    }
    if (withAdapter) {
        members += "\"" + qvncore::adapters::chromiumAdapterID() + "\": {\"state\": 1}, ";
    }
    members += R"("last": {})";
    return R"({"extensions": {")" + settingsKey + "\": {" + members + "}}}";
}

void BM_DetectionPass(benchmark::State& state) {
    QTemporaryDir home;
    const std::string root = home.path().toStdString();
    platform::dispatch::ManualClock::install();
    platform::SharedInstances::resetAll();

    qvncore::BrowserEnvironment environment = qvncore::BrowserEnvironment::system();
    environment.home = root;
    environment.configHome = root + "/config";
    environment.searchPath = root + "/bin";
    for (const char* program :
         {"google-chrome", "opera", "firefox", "brave-browser", "microsoft-edge"}) {
        const std::string path = root + "/bin/" + program;
        write(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
    }
    // Ten profiles: three in Chrome, two each in Opera, Brave and Edge, one in Firefox.
    const struct {
        const char* folder;
        const char* key;
        int count;
    } chromium[] = {{"google-chrome", "settings", 3},
                    {"opera", "opsettings", 2},
                    {"BraveSoftware/Brave-Browser", "settings", 2},
                    {"microsoft-edge", "settings", 2}};
    for (const auto& browser : chromium) {
        for (int i = 0; i < browser.count; ++i) {
            const std::string profile =
                root + "/config/" + browser.folder + "/" +
                (i == 0 ? std::string("Default") : "Profile " + std::to_string(i));
            write(profile + "/Secure Preferences", preferences(browser.key, 20, false));
            write(profile + "/Preferences", preferences(browser.key, 20, false));
        }
    }
    write(root + "/.mozilla/firefox/abcd.default-esr/extensions.json",
          R"({"addons": [{"id": "other@example.org", "active": true}]})");
    qvncore::BrowserEnvironment::setCurrent(environment);

    auto& detection = BrowserDetection::shared();
    std::size_t installed = 0;
    for (auto _ : state) {
        detection.invalidateCache();
        installed = detection.detectInstalledBrowsers().size();
        benchmark::DoNotOptimize(installed);
    }
    state.counters["browsers"] = static_cast<double>(installed);
    platform::SharedInstances::resetAll();
}
BENCHMARK(BM_DetectionPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
