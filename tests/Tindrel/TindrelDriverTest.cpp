// The driver as a person runs it: requests on standard input, one JSON reply per line.

#include "TindrelTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using bridgetest::FakeCore;
using bridgetest::TempHome;
using tindrel::Json;

namespace {

struct DriverRun {
    std::vector<std::string> lines;
    int status = -1;
};

// Runs the driver on the given request lines in this process's environment.
DriverRun runDriver(const std::string& requests) {
    DriverRun run;
    const std::string command = "printf '%s' '" + requests + "' | " + TINDREL_DRIVER;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::string output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    run.status = ::pclose(pipe);
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        run.lines.push_back(output.substr(start, end - start));
    }
    return run;
}

TEST(TindrelDriverTest, FoldersWhoseNamesAreNotUtf8AreReportedWithReplacementCharacters) {
    TempHome home;
    // "café" in Latin-1: the byte 0xE9 begins no valid UTF-8 sequence here.
    const std::string latin1 = home.path() + "/caf\xe9";
    ASSERT_EQ(::mkdir(latin1.c_str(), 0700), 0);
    ::setenv("HOME", latin1.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", latin1.c_str(), 1);
    const std::string shown = home.path() + "/caf\xef\xbf\xbd";

    // Nobody listens: every path it tried is in the diagnostics.
    DriverRun run = runDriver("{\"type\":\"poll\"}\n");
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    Json reply = Json::parse(run.lines[0], nullptr, false);
    ASSERT_TRUE(reply.is_object()) << run.lines[0];
    EXPECT_EQ(reply["connected"], false);
    const std::vector<std::string> tried = reply["diagnostics"]["attemptedPaths"];
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.front().rfind(shown + "/", 0), 0u) << tried.front();
    EXPECT_TRUE(std::any_of(tried.begin(), tried.end(), [&](const std::string& path) {
        return path.rfind(shown + "/Library/", 0) == 0;
    }));
    EXPECT_EQ(reply["diagnostics"]["failures"][0]["path"], tried.front());

    // A core listens there: the path it connected to.
    FakeCore core(bridge::socketPath(bridge::kReleaseContainer));
    run = runDriver("{\"type\":\"connect\"}\n");
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    reply = Json::parse(run.lines[0], nullptr, false);
    ASSERT_TRUE(reply.is_object()) << run.lines[0];
    EXPECT_EQ(reply["connected"], true);
    EXPECT_EQ(reply["diagnostics"]["connectedPath"],
              shown + "/" + bridge::kReleaseContainer + "/o.sock");
}

} // namespace
