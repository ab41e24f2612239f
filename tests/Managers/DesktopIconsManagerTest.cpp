#include "Managers/DesktopIconsManager.h"
#include "Managers/DesktopIconsHost.h"
#include "Managers/ServiceTestSupport.h"
#include "platform/ProcessRunner.h"
#include "qvncore/Core.h"
#include "support/QuorvaneTest.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <set>

using platform::ProcessResult;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;

namespace {

// Programs that are "installed" and exit with scripted codes (0 once the script runs out).
class FakeRunner : public platform::ProcessRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const Call&) const = default;
    };

    ProcessResult run(const std::string& program,
                      const std::vector<std::string>& arguments) override {
        calls.push_back({program, arguments});
        if (duringRun) {
            // The hook may start another run; take it first so it runs once.
            auto hook = std::move(duringRun);
            duringRun = nullptr;
            hook();
        }
        if (results.empty()) {
            return {true, 0, {}};
        }
        ProcessResult result = results.front();
        results.pop_front();
        return result;
    }
    std::optional<std::string> findExecutable(const std::string& name) override {
        if (installed.count(name) == 0) {
            return std::nullopt;
        }
        return "/usr/bin/" + name;
    }

    std::set<std::string> installed{"gsettings", "xfconf-query"};
    std::deque<ProcessResult> results;
    // Runs inside the next run, while the program is still "running".
    std::function<void()> duringRun;
    std::vector<Call> calls;
};

const std::vector<std::string> kXfceShow = {
    "--channel", "xfce4-desktop", "--property", "/desktop-icons/style", "--create", "--type",
    "int",       "--set",         "2"};
const std::vector<std::string> kXfceHide = {
    "--channel", "xfce4-desktop", "--property", "/desktop-icons/style", "--create", "--type",
    "int",       "--set",         "0"};

class DesktopIconsManagerTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        const char* previous = std::getenv("XDG_CURRENT_DESKTOP");
        previousDesktop_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        setDesktop("XFCE");
        platform::ProcessRunner::setCurrent(&runner);
    }
    void TearDown() override {
        QuorvaneTest::TearDown();
        platform::ProcessRunner::setCurrent(nullptr);
        if (previousDesktop_) {
            setenv("XDG_CURRENT_DESKTOP", previousDesktop_->c_str(), 1);
        } else {
            unsetenv("XDG_CURRENT_DESKTOP");
        }
    }
    static void setDesktop(const char* name) { setenv("XDG_CURRENT_DESKTOP", name, 1); }

    std::shared_ptr<SettingsGroupData> iconsGroup() {
        return quorvane::testing::groupData(CategoryType::visual, SettingsGroupType::desktopIcons);
    }

    FakeRunner runner;

private:
    std::optional<std::string> previousDesktop_;
};

TEST_F(DesktopIconsManagerTest, HostFollowsTheSessionsDesktopAndItsTool) {
    struct Case {
        const char* desktop;
        std::set<std::string> installed;
        std::optional<std::vector<std::string>> showArguments; // none: no host
    };
    const Case cases[] = {
        {"XFCE", {"xfconf-query"}, kXfceShow},
        {"ubuntu:GNOME",
         {"gsettings"},
         std::vector<std::string>{"set", "org.gnome.desktop.background", "show-desktop-icons",
                                  "true"}},
        {"X-Cinnamon",
         {"gsettings"},
         std::vector<std::string>{"set", "org.nemo.desktop", "show-desktop-icons", "true"}},
        {"mate",
         {"gsettings"},
         std::vector<std::string>{"set", "org.mate.background", "show-desktop-icons", "true"}},
        // The first known desktop of the table wins over the order of the list.
        {"GNOME:XFCE", {"gsettings", "xfconf-query"}, kXfceShow},
        {"XFCE", {"gsettings"}, std::nullopt},
        {"KDE", {"gsettings", "xfconf-query"}, std::nullopt},
        {"", {"gsettings", "xfconf-query"}, std::nullopt},
        // Part of a name is no match.
        {"GNOME-Flashback-ish", {"gsettings"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        runner.installed = c.installed;
        const auto host = DesktopIconsHost::detect(c.desktop, runner);
        ASSERT_EQ(host.has_value(), c.showArguments.has_value());
        if (host) {
            EXPECT_EQ(host->arguments(true), *c.showArguments);
            EXPECT_EQ(host->program.rfind("/usr/bin/", 0), 0u);
        }
    }
}

TEST_F(DesktopIconsManagerTest, CreationAppliesTheGroupOnceWithItsOwnTool) {
    DesktopIconsManager::shared();
    EXPECT_TRUE(runner.calls.empty()) << "the first change runs in a later turn";
    runUntilIdle();
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0], (FakeRunner::Call{"/usr/bin/xfconf-query", kXfceShow}));
    EXPECT_EQ(quorvane::testing::serviceLines(log()),
              std::vector<std::string>{"Desktop icons visibility set to: true"});
    EXPECT_FALSE(DesktopIconsManager::shared().isApplying());
}

TEST_F(DesktopIconsManagerTest, AGroupWithoutSwitchShowsTheIcons) {
    qvncore::Core::useConfigurationLayout(quorvane::testing::layoutWithoutSwitch(
        CategoryType::visual, SettingsGroupType::desktopIcons));
    // A switch left off in the store does not count for a group that has none.
    SettingsManager::shared()
        .getGroup(CategoryType::visual, SettingsGroupType::desktopIcons)
        .toggle();
    DesktopIconsManager::shared();
    runUntilIdle();
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].arguments, kXfceShow);
}

TEST_F(DesktopIconsManagerTest, SwitchingTheGroupWritesTheNewState) {
    DesktopIconsManager::shared();
    runUntilIdle();
    runner.calls.clear();
    log().clear();

    iconsGroup()->setIsToggledOn(false);
    runUntilIdle();
    iconsGroup()->setIsToggledOn(true);
    runUntilIdle();
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].arguments, kXfceHide);
    EXPECT_EQ(runner.calls[1].arguments, kXfceShow);
    EXPECT_EQ(quorvane::testing::serviceLines(log()),
              (std::vector<std::string>{"Desktop icons visibility set to: false",
                                        "Desktop icons visibility set to: true"}));
}

TEST_F(DesktopIconsManagerTest, FailuresAreLoggedAndNotRetried) {
    struct Case {
        const char* name;
        ProcessResult result;
        std::string line;
    };
    const Case cases[] = {
        {"non-zero exit", {true, 1, {}}, "Failed to update desktop icons preference, exit code: 1"},
        {"launch failure",
         {false, -1, "No such file or directory"},
         "Failed to execute /usr/bin/xfconf-query command: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        runner.calls.clear();
        runner.results = {c.result};
        DesktopIconsManager::shared();
        runUntilIdle();
        EXPECT_EQ(runner.calls.size(), 1u);
        EXPECT_EQ(quorvane::testing::serviceLines(log()), std::vector<std::string>{c.line});
        for (const auto& line : log().lines()) {
            if (line.text == c.line) {
                EXPECT_EQ(line.level, spdlog::level::err);
            }
        }
        EXPECT_FALSE(DesktopIconsManager::shared().isApplying());
    }
}

TEST_F(DesktopIconsManagerTest, WithoutAHostOneLineAndNothingRuns) {
    setDesktop("KDE");
    DesktopIconsManager::shared();
    runUntilIdle();
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(quorvane::testing::serviceLines(log()),
              std::vector<std::string>{
                  "Desktop icons cannot be switched on this desktop: no known desktop-icon host"});
}

// While "off" is being written the user keeps switching: nothing starts alongside, and when the
// write ends the group is read again and written once more only if it differs.
TEST_F(DesktopIconsManagerTest, SwitchesDuringAChangeWaitAndTheLatestChoiceWins) {
    struct Case {
        const char* name;
        std::vector<bool> switchesMeanwhile;
        std::vector<std::vector<std::string>> writes;
    };
    const Case cases[] = {
        {"on", {true}, {kXfceHide, kXfceShow}},
        {"on, off, on", {true, false, true}, {kXfceHide, kXfceShow}},
        {"on and back off", {true, false}, {kXfceHide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        DesktopIconsManager::shared();
        runUntilIdle();
        runner.calls.clear();
        const auto group = iconsGroup();
        runner.duringRun = [&] {
            for (bool on : c.switchesMeanwhile) {
                group->setIsToggledOn(on);
            }
        };
        group->setIsToggledOn(false);
        runUntilIdle();
        std::vector<std::vector<std::string>> writes;
        for (const auto& call : runner.calls) {
            writes.push_back(call.arguments);
        }
        EXPECT_EQ(writes, c.writes);
        EXPECT_FALSE(DesktopIconsManager::shared().isApplying());
    }
}

} // namespace
