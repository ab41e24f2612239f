#include "Managers/Tooltips.h"
#include "Managers/ServiceTestSupport.h"
#include "qvncore/Core.h"
#include "support/QuorvaneTest.h"

#include <QSignalSpy>

using qvncore::CategoryType;
using qvncore::SettingsGroupType;

namespace {

class TooltipsTest : public quorvane::testing::QuorvaneTest {};

TEST_F(TooltipsTest, StartsFromTheGroupState) {
    struct Case {
        const char* name;
        bool togglable;
        bool on;
        bool expected;
        const char* line;
    };
    const Case cases[] = {
        {"switched on", true, true, true, "[Tooltips] enabled"},
        {"switched off", true, false, false, "[Tooltips] disabled"},
        {"no switch", false, false, true, "[Tooltips] enabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (!c.togglable) {
            qvncore::Core::useConfigurationLayout(quorvane::testing::layoutWithoutSwitch(
                CategoryType::visual, SettingsGroupType::tooltips));
        } else if (!c.on) {
            SettingsManager::shared()
                .getGroup(CategoryType::visual, SettingsGroupType::tooltips)
                .toggle();
        }
        log().clear();
        EXPECT_EQ(Tooltips::shared().enabled(), c.expected);
        EXPECT_EQ(quorvane::testing::serviceLines(log()), std::vector<std::string>{c.line});
    }
}

TEST_F(TooltipsTest, FollowsItsGroupInALaterTurnAndLogsEverySwitch) {
    Tooltips& tooltips = Tooltips::shared();
    QSignalSpy changes(&tooltips, &Tooltips::enabledChanged);
    const auto group =
        quorvane::testing::groupData(CategoryType::visual, SettingsGroupType::tooltips);
    ASSERT_NE(group, nullptr);
    log().clear();

    group->setIsToggledOn(false);
    EXPECT_TRUE(tooltips.enabled()) << "the reaction waits for a later turn of the main queue";
    runUntilIdle();
    EXPECT_FALSE(tooltips.enabled());
    group->setIsToggledOn(true);
    runUntilIdle();
    EXPECT_TRUE(tooltips.enabled());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(quorvane::testing::serviceLines(log()),
              (std::vector<std::string>{"[Tooltips] disabled", "[Tooltips] enabled"}));
}

TEST_F(TooltipsTest, OtherGroupsLeaveFlagAndLogAlone) {
    Tooltips& tooltips = Tooltips::shared();
    log().clear();
    const auto icons =
        quorvane::testing::groupData(CategoryType::visual, SettingsGroupType::desktopIcons);
    ASSERT_NE(icons, nullptr);
    icons->setIsToggledOn(false);
    runUntilIdle();
    EXPECT_TRUE(tooltips.enabled());
    for (const auto& line : quorvane::testing::serviceLines(log())) {
        EXPECT_EQ(line.rfind("[Tooltips]", 0), std::string::npos) << line;
    }
}

} // namespace
