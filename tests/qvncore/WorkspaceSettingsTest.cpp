#include "qvncore/Core.h"
#include "qvncore/Workspace.h"
#include "support/QuorvaneTest.h"

#include <climits>

using namespace qvncore;
using quorvane::testing::QuorvaneTest;

namespace {

class WorkspaceSettingsTest : public QuorvaneTest {
protected:
    void setApplicationDimLevel(const std::string& text) {
        Core::applicationConfiguration()[CategoryType::visual][SettingsGroupType::focalRegion]
                                        [ApplicationSettingKey::dimLevel]
                                            .setValue<std::string>(text);
    }
    Workspace workspace;
};

// A workspace setting the core does not classify: no switch, no default.
constexpr WorkspaceSetting kUnclassified = WorkspaceSetting{5};

TEST_F(WorkspaceSettingsTest, EffectiveValueFollowsTheFallbackChain) {
    struct Case {
        const char* what;
        WorkspaceSetting setting;
        const char* own;
        const char* visualSwitch; // nullptr: not set in the workspace
        const char* application;
        int callerDefault;
        int expected;
    };
    const Case cases[] = {
        {"own value wins", WorkspaceSetting::dimLevel, "70", nullptr, "30", -1, 70},
        {"empty own value falls back", WorkspaceSetting::dimLevel, "", nullptr, "30", -1, 30},
        {"switch 1 takes the application value", WorkspaceSetting::dimLevel, "70", "1", "30", -1,
         30},
        {"switch 01 is not on", WorkspaceSetting::dimLevel, "70", "01", "30", -1, 70},
        {"switch true is not on", WorkspaceSetting::dimLevel, "70", "true", "30", -1, 70},
        {"switch 0 keeps the own value", WorkspaceSetting::dimLevel, "70", "0", "30", -1, 70},
        {"switch on, application empty: default", WorkspaceSetting::dimLevel, "70", "1", "", -1,
         40},
        {"all empty: the setting's default", WorkspaceSetting::dimLevel, "", nullptr, "", -1, 40},
        {"all empty, no default: caller's", kUnclassified, "", nullptr, "", 17, 17},
        {"unclassified own value", kUnclassified, "9", "1", "", 17, 9},
        {"switch reads its own value", WorkspaceSetting::useApplicationVisualSettings, "1", nullptr,
         "", -1, 1},
        {"switch defaults to 0", WorkspaceSetting::useApplicationVisualSettings, "", nullptr, "",
         -1, 0},
    };
    for (const auto& c : cases) {
        Workspace w;
        w.configuration().setSetting(c.setting, c.own);
        if (c.visualSwitch) {
            w.configuration().setSetting(WorkspaceSetting::useApplicationVisualSettings,
                                         c.visualSwitch);
        }
        setApplicationDimLevel(c.application);
        EXPECT_EQ(w.setting<int>(c.setting, c.callerDefault), c.expected) << c.what;
    }
}

TEST_F(WorkspaceSettingsTest, IntegersAreReadLikeAStream) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"  7", 7},
        {"+5", 5},
        {"-3", -3},
        {"4.9", 4},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        workspace.configuration().setSetting(kUnclassified, c.text);
        EXPECT_EQ(workspace.setting<int>(kUnclassified, 1), c.expected) << c.text;
    }
}

// The settings screen stores the application's dim level as typed; a workspace without a level
// of its own reads whatever number that text begins with, like a stream. Only an empty text
// leaves the default standing.
TEST_F(WorkspaceSettingsTest, AnApplicationDimLevelIsReadLikeAStream) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"35", 35},
        {" 35 ", 35},
        {"+35", 35},
        {"-5", -5},
        {"250", 250},
        {"abc", 0},
        {"12abc", 12},
        {" 12abc", 12},
        {"40%", 40},
        {"4.5", 4},
        {"-", 0},
        {" ", 0},
        {"", 40},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        setApplicationDimLevel(c.text);
        Workspace w; // no value of its own: the application's counts
        EXPECT_EQ(w.setting<int>(WorkspaceSetting::dimLevel, 0), c.expected) << c.text;
    }
}

TEST_F(WorkspaceSettingsTest, SetSettingStoresOnlyAValidValueAndMarksOnlyThen) {
    Validation accepted = workspace.setSetting<int>(WorkspaceSetting::dimLevel, 55);
    EXPECT_TRUE(accepted.empty());
    EXPECT_TRUE(workspace.isModified());
    EXPECT_EQ(workspace.configuration().setting(WorkspaceSetting::dimLevel), "55");

    for (int invalid : {101, -1}) {
        Workspace fresh;
        Validation rejected = fresh.setSetting<int>(WorkspaceSetting::dimLevel, invalid);
        ASSERT_EQ(rejected.size(), 1u) << invalid;
        EXPECT_EQ(rejected.at(WorkspaceSetting::dimLevel),
                  "The dimmer level must be a whole number from 0 to 100.");
        EXPECT_TRUE(fresh.configuration().values().empty()) << "nothing was stored";
        EXPECT_FALSE(fresh.isModified());

        // A rejected value leaves the one stored before in place.
        EXPECT_FALSE(workspace.setSetting<int>(WorkspaceSetting::dimLevel, invalid).empty());
        EXPECT_EQ(workspace.configuration().setting(WorkspaceSetting::dimLevel), "55");
    }
    for (int boundary : {0, 100}) {
        EXPECT_TRUE(workspace.setSetting<int>(WorkspaceSetting::dimLevel, boundary).empty());
    }
    EXPECT_FALSE(
        workspace.setSetting<int>(WorkspaceSetting::useApplicationVisualSettings, 2).empty());
}

TEST_F(WorkspaceSettingsTest, ValidationHoldsAnEntryOnlyForAMessage) {
    EXPECT_TRUE(Validation(WorkspaceSetting::dimLevel, "").empty());
    EXPECT_EQ(Validation(WorkspaceSetting::dimLevel, "bad").size(), 1u);
}

} // namespace
