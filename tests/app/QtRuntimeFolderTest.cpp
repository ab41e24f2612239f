// The runtime folder handed to Qt for its start, while Qt also registers with the session
// manager: the session library must still find the session manager's key where the session
// manager wrote it, or the program is never asked to save itself at logout (and a logout leaves
// its windows where the program put them).

#include "app/QtRuntimeFolder.h"
#include "app/SessionManagerAuthority.h"

#include "support/QuorvaneTest.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void setOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

struct AuthorityCase {
    const char* name;
    // The session's runtime folder, under HOME; none for a session started without one.
    std::optional<std::string> runtimeFolder;
    // Where the session manager's key is, under HOME.
    std::string expectedAuthority;
};

void PrintTo(const AuthorityCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class QtRuntimeFolderTest : public quorvane::testing::QuorvaneTest,
                            public ::testing::WithParamInterface<AuthorityCase> {};

TEST_P(QtRuntimeFolderTest, TheSessionManagersKeyIsLookedForWhereTheSessionPutIt) {
    const std::string home = QDir::homePath().toStdString();
    const AuthorityCase& testCase = GetParam();
    const std::optional<std::string> savedRuntime = environmentValue("XDG_RUNTIME_DIR");
    setOrUnset("XDG_RUNTIME_DIR", testCase.runtimeFolder
                                      ? std::optional<std::string>(home + *testCase.runtimeFolder)
                                      : std::nullopt);
    ::unsetenv("ICEAUTHORITY");
    const std::string before = sessionManagerAuthorityFile();
    ASSERT_EQ(before, home + testCase.expectedAuthority);
    {
        QtRuntimeFolder forQt;
        const std::optional<std::string> handedToQt = environmentValue("XDG_RUNTIME_DIR");
        // Only a replaced runtime folder can lead the session library astray.
        ASSERT_TRUE(handedToQt && *handedToQt != home + testCase.runtimeFolder.value_or(""))
            << "no runtime folder of the program's own could be had";
        EXPECT_EQ(sessionManagerAuthorityFile(), before);
    }
    // Programs started later get the environment as it was.
    EXPECT_EQ(environmentValue("ICEAUTHORITY"), std::nullopt);
    EXPECT_EQ(sessionManagerAuthorityFile(), before);
    setOrUnset("XDG_RUNTIME_DIR", savedRuntime);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, QtRuntimeFolderTest,
    ::testing::Values(
        // A session started without a login manager has no runtime folder: the key is in HOME.
        AuthorityCase{"WithoutARuntimeFolder", std::nullopt, "/.ICEauthority"},
        // A runtime folder that is not there (yet): the key is looked for in it all the same.
        AuthorityCase{"WithAMissingRuntimeFolder", "/missing-runtime",
                      "/missing-runtime/ICEauthority"}),
    [](const ::testing::TestParamInfo<AuthorityCase>& info) { return info.param.name; });

} // namespace
