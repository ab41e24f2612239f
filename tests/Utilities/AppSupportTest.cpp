/*
 * Checks how XDG_DATA_HOME decides the program's data folder, and that the log folder moves with
 * it.
 */
#include "Utilities/AppSupport.h"
#include "Utilities/ApplicationIdentity.h"
#include "Utilities/LogCollector.h"
#include "support/QuorvaneTest.h"

#include <cstdlib>
#include <string>

using quorvane::testing::QuorvaneTest;

namespace {

class AppSupportTest : public QuorvaneTest {
protected:
    void TearDown() override {
        // The table test changes or unsets this variable for the whole process, so it is put back
        // before the base class cleans up.
        setenv("XDG_DATA_HOME", (homePath() + "/data").toUtf8().constData(), 1);
        QuorvaneTest::TearDown();
    }
    std::string home() const { return homePath().toStdString(); }
};

TEST_F(AppSupportTest, TheTestFixturesFolderIsTheProgramsFolder) {
    // If the two differed, tests that reach files through the fixture's path would look in another
    // folder than the program.
    EXPECT_EQ(applicationSupportPath(), getAppSupportDirectory());
}

TEST_F(AppSupportTest, OnlyAnAbsoluteDataHomeIsUsedOtherwiseTheDefault) {
    const std::string id = kBundleIdentifier;
    const std::string fallback = home() + "/.local/share/" + id;
    struct Case {
        const char* dataHome; // nullptr: unset
        std::string expected;
    };
    // A trailing slash is not doubled in the result. Relative, empty and unset values all lead to
    // .local/share under the home folder.
    const Case cases[] = {
        {"/srv/xdg/data", "/srv/xdg/data/" + id},
        {"/srv/xdg/data/", "/srv/xdg/data/" + id},
        {"relative/data", fallback},
        {"./data", fallback},
        {"~/data", fallback}, // no shell here: "~" is just a relative name
        {"", fallback},
        {nullptr, fallback},
    };
    for (const auto& c : cases) {
        if (c.dataHome) {
            setenv("XDG_DATA_HOME", c.dataHome, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        // The variable is read again on each call; a cached first answer would fail from the third
        // case on.
        EXPECT_EQ(getAppSupportDirectory(), c.expected)
            << "XDG_DATA_HOME=" << (c.dataHome ? c.dataHome : "(unset)");
        // The log (and the crash marker) follow the same folder.
        EXPECT_EQ(LogCollector::getLogDirectoryPath(), c.expected + "/log");
    }
}

} // namespace
