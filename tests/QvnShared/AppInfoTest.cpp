/*
 * Checks the application registry, in which constructing an object with a non-zero pid also
 * creates or updates a shared record. Objects are plain values beside that record, so the tests
 * compare an object's own fields with what the static lookups return. The last test follows an
 * erase from the application through its windows to their panels.
 */
#include "QvnShared/AppInfo.h"

#include "ModelTest.h"
#include "platform/AXUIElement.h"

namespace qvnshared {
namespace {

using testing::ModelTest;

class AppInfoTest : public ModelTest {};

TEST_F(AppInfoTest, PidZeroIsAFreeStandingValue) {
    const AppInfo app(0, "com.example.zero", "Zero");
    EXPECT_EQ(app.key, 0u);
    EXPECT_EQ(app.bundle, "com.example.zero");
    // Pid 0 fills the object but registers nothing, so the lookups below return empty defaults.
    EXPECT_FALSE(AppInfo::doesExist(0));
    EXPECT_EQ(AppInfo::getBundle(0), "");
    EXPECT_FALSE(app.getAppElement());
    EXPECT_EQ(AppInfo::getAppInfo(0).processID, 0);
}

TEST_F(AppInfoTest, FirstConstructionRegistersWithAnElementAndLaterOnesOnlyUpdateNames) {
    desktop().addApplication({300, "com.example.first", "First"});
    const AppInfo first(300, "com.example.first", "First");
    EXPECT_EQ(first.key, 300u);
    ASSERT_TRUE(first.appElement);
    EXPECT_EQ(first.getAppElement(), platform::AXUIElementCreateApplication(300));

    const AppInfo second(300, "com.example.second", "Second");
    // The new object keeps its own arguments but receives nothing of the stored record.
    EXPECT_FALSE(second.appElement);
    // The accessor still finds the element for this pid, although the object's own field is empty.
    EXPECT_EQ(second.getAppElement(), first.appElement);

    const AppInfo stored = AppInfo::getAppInfo(300);
    EXPECT_EQ(stored.bundle, "com.example.second");
    EXPECT_EQ(stored.name, "Second");
    // An update replaces the names but keeps the identity given at first registration.
    EXPECT_EQ(stored.uniqueID, first.uniqueID);
    EXPECT_EQ(AppInfo::getBundle(300), "com.example.second");
}

TEST_F(AppInfoTest, NegativePidsAreKeyedBySignExtension) {
    const AppInfo app(-2, "b", "n");
    // Widening -2 to 64 bits gives 2^64 - 2; zero extension from 32 bits would give 0xfffffffe
    // instead.
    EXPECT_EQ(app.key, 0xfffffffffffffffeULL);
    EXPECT_TRUE(AppInfo::doesExist(-2));
    EXPECT_FALSE(AppInfo::doesExist(2));
}

TEST_F(AppInfoTest, ErasingAnApplicationErasesExactlyItsWindows) {
    startApp(10);
    startApp(20);
    const uint32_t a1 = trackWindow(10, CGRect(0, 0, 100, 100));
    const uint32_t a2 = trackWindow(10, CGRect(0, 0, 100, 100));
    const uint32_t b1 = trackWindow(20, CGRect(0, 0, 100, 100));

    AppInfo::eraseContainerEntry(10);

    EXPECT_FALSE(AppInfo::doesExist(10));
    EXPECT_FALSE(WinInfo::doesExist(a1));
    EXPECT_FALSE(WinInfo::doesExist(a2));
    // The erase goes two levels down: application, window, then the window's own panel.
    EXPECT_FALSE(PanInfo::doesExist(PanInfo::panelIDFromWindowID(a1)));
    EXPECT_TRUE(AppInfo::doesExist(20));
    EXPECT_TRUE(WinInfo::doesExist(b1));
    EXPECT_TRUE(PanInfo::doesExist(PanInfo::panelIDFromWindowID(b1)));
    // Unknown or zero pids change nothing.
    AppInfo::eraseContainerEntry(0);
    AppInfo::eraseContainerEntry(999);
    EXPECT_TRUE(AppInfo::doesExist(20));
}

} // namespace
} // namespace qvnshared
