/*
 * Checks how GetAppIdentifier() builds its text from the bundles registered in the shared
 * InstalledApplications, and when it gives an empty one.
 */
#include "Utilities/AppIdentifier.h"
#include "platform/InstalledApplications.h"
#include "support/QuorvaneTest.h"

using quorvane::testing::QuorvaneTest;

namespace {

class AppIdentifierTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // The four entries differ in what the lookup can find: Plain has no short version, and
        // Broken is registered with a final false and yields no identifier.
        auto& installed = platform::InstalledApplications::shared();
        installed.install({"com.apple.Terminal",
                           "/Applications/Utilities/Terminal.app",
                           {{"CFBundleShortVersionString", "2.14"}}});
        installed.install(
            {"org.example.Editor", "/opt/editor", {{"CFBundleShortVersionString", "3.1"}}});
        installed.install({"org.example.Plain", "/opt/plain", {{"CFBundleName", "Plain"}}});
        installed.install({"org.example.Broken", "/opt/broken", {}, false});
    }
};

TEST_F(AppIdentifierTest, IdentifierJoinsBundleIdentifierAndShortVersion) {
    struct Case {
        const char* bundleIdentifier;
        bool doExclude;
        const char* expected;
    };
    // Editor gives "org.example.Editor-3.1"; without a version the dash goes too. Terminal is left
    // out only when doExclude is true. The upper-case spelling finds nothing, because identifiers
    // are compared case-sensitively.
    const Case cases[] = {
        {"org.example.Editor", true, "org.example.Editor-3.1"},
        {"org.example.Plain", true, "org.example.Plain"},
        {"org.example.Missing", true, ""},
        {"org.example.Broken", true, ""},
        {"", false, ""},
        {"com.apple.Terminal", true, ""},
        {"com.apple.Terminal", false, "com.apple.Terminal-2.14"},
        {"ORG.EXAMPLE.EDITOR", true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetAppIdentifier(c.bundleIdentifier, c.doExclude), c.expected)
            << c.bundleIdentifier << " doExclude=" << c.doExclude;
    }
}

} // namespace
