#pragma once

// Browsers made up for a test: the core's report (BrowserDetector::setStatusSource), programs
// that exist in the test's home, Chromium profile folders, and a process runner that records
// the programs it is asked to start instead of starting them.

#include "platform/ProcessRunner.h"
#include "qvncore/AdapterIdentifiers.h"
#include "qvncore/BrowserDetector.h"
#include "qvncore/BrowserStatus.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::testing {

class FakeBrowsers {
public:
    explicit FakeBrowsers(std::string home)
        : home_(std::move(home))
        , statuses_(std::make_shared<std::vector<qvncore::BrowserStatus>>()) {
        auto statuses = statuses_;
        qvncore::BrowserDetector::setStatusSource([statuses] { return *statuses; });
    }

    // A program file in the test's home that the report can name.
    std::string program(const std::string& name) const {
        const std::string path = home_ + "/bin/" + name;
        write(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // What the core reports from now on.
    void report(std::vector<qvncore::BrowserStatus> statuses) { *statuses_ = std::move(statuses); }

    // An installed browser as the core reports it, its program made to exist.
    qvncore::BrowserStatus installed(const std::string& key, bool running = false,
                                     bool hasAdapter = false, bool connected = false,
                                     bool disabled = false) const {
        return {key, true, program(key + "-bin"), running, hasAdapter, connected, disabled, {}};
    }

    // A Chromium profile folder under the configuration home ("google-chrome/Profile 2").
    std::string chromiumProfile(const std::string& relative) const {
        const std::string path = home_ + "/config/" + relative;
        std::filesystem::create_directories(path);
        return path;
    }
    void adapterFolder(const std::string& profile, bool withContent = true) const {
        const std::string folder =
            profile + "/Extensions/" + qvncore::adapters::chromiumAdapterID();
        std::filesystem::create_directories(folder);
        if (withContent) {
            write(folder + "/1.0/manifest.json", "{}");
        }
    }
    void securePreferences(const std::string& profile, const std::string& settingsKey) const {
        write(profile + "/Secure Preferences", R"({"extensions": {")" + settingsKey + R"(": {")" +
                                                   qvncore::adapters::chromiumAdapterID() +
                                                   R"(": null}}})");
    }

    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }

private:
    std::string home_;
    std::shared_ptr<std::vector<qvncore::BrowserStatus>> statuses_;
};

// Records every program start; starts nothing.
class RecordingLauncher : public platform::ProcessRunner {
public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const Start&) const = default;
    };

    RecordingLauncher() { platform::ProcessRunner::setCurrent(this); }
    ~RecordingLauncher() override { platform::ProcessRunner::setCurrent(nullptr); }

    platform::ProcessResult run(const std::string& program,
                                const std::vector<std::string>&) override {
        return {false, -1, "no programs run in this test (" + program + ")"};
    }
    std::optional<std::string> findExecutable(const std::string&) override { return std::nullopt; }
    platform::ProcessResult startDetached(const std::string& program,
                                          const std::vector<std::string>& arguments) override {
        starts.push_back({program, arguments});
        return {true, 0, {}};
    }

    std::vector<Start> starts;
};

} // namespace quorvane::testing
