/*
 * Covers the panel records: how a panel gets its id and derived rectangles, how windows enter and
 * leave trays, which tray window counts as active, and what becomes of windows when a panel is
 * erased. Constructing a panel with a non-zero id registers it under its key, and later calls
 * reach that record by id through static functions. Objects from getPanInfo are copies, so the
 * tests fetch a record again after changing the registry. Windows exist both as model records and
 * on the simulated desktop, and the erasure tests look at both.
 */
#include "QvnShared/PanInfo.h"

#include "ModelTest.h"

#include <limits>
#include <vector>

namespace qvnshared {
namespace {

using testing::ModelTest;
using Tray = std::vector<unsigned int>;

constexpr int kPid = 600;

class PanInfoTest : public ModelTest {
protected:
    // The application has to exist before the tests open windows, because windows are added under
    // its pid and trackWindow asks the model for its bundle. The base set-up runs first so that
    // the application lands in the state the test starts from.
    void SetUp() override {
        ModelTest::SetUp();
        startApp(kPid);
    }

    // Reads the frame from the desktop rather than the model, so a check on it shows that the
    // window itself moved. The window must have been opened there, since the lookup is
    // dereferenced.
    CGRect liveFrame(uint32_t window) { return desktop().window(window)->frame; }
};

TEST_F(PanInfoTest, PanelIds) {
    struct Case {
        unsigned int window;
        unsigned int icon;
        uint64_t slot;
        uint64_t expected;
    };
    // A zero means that the part is not given. The literal ids pin the hash: slots 1 and 2 differ
    // only in the last digit, f against c, and all zeros give id 0, which is never registered.
    const Case cases[] = {
        {0, 0, 1, 0xa16fb581eefULL},
        {0, 0, 2, 0xa16fb581eecULL},
        {100, 0, 0, 0xa16fb52affdULL},
        // The slot wins over the window and the icon.
        {100, 0, 2, 0xa16fb581eecULL},
        {100, 7, 2, 0xa16fb581eecULL},
        // The icon wins over the window.
        {100, 7, 0, PanInfo::getPanelID(0, 7, 0)},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PanInfo::getPanelID(c.window, c.icon, c.slot), c.expected)
            << c.window << "/" << c.icon << "/" << c.slot;
    }
    EXPECT_EQ(PanInfo::panelIDFromArrangementID(1), 0xa16fb581eefULL);
    EXPECT_EQ(PanInfo::panelIDFromWindowID(100), 0xa16fb52affdULL);
    // The same number used as an icon and as a window must give two ids, or the two panels would
    // share one record.
    EXPECT_NE(PanInfo::getPanelID(0, 7, 0), PanInfo::panelIDFromWindowID(7));
}

TEST_F(PanInfoTest, DerivedRectangles) {
    // The panel adds 10 on every side: 100 - 10 = 90 and 400 + 20 = 420. The superset adds 50 on
    // the left, top and right but 62 at the bottom, so the height is 300 + 50 + 62 = 412.
    const PanInfo panel(100, 0, 0, true, false, Rect(100, 200, 400, 300));
    EXPECT_EQ(panel.panelRect, Rect(90, 190, 420, 320));
    EXPECT_EQ(panel.supersetRect, Rect(50, 150, 500, 412));
    EXPECT_EQ(panel.getPanelRect(), Rect(90, 190, 420, 320));
    EXPECT_EQ(panel.getSupersetCGRect(), CGRect(50, 150, 500, 412));
    // The margins do not depend on the size, so an empty window rectangle still gets a superset of
    // 100 by 112.
    EXPECT_EQ(calcSupersetRect(Rect(0, 0, 0, 0)), Rect(-50, -50, 100, 112));
    // These offsets lead from the panel rectangle, not the window rectangle, to the superset: 90 -
    // 40 = 50, 420 + 80 = 500 and 320 + 92 = 412.
    EXPECT_EQ(PanInfo::getSupersetOffsets(), Rect(40, 40, 80, 92));
}

TEST_F(PanInfoTest, NewWindowPanelRecordsItselfOnTheWindow) {
    const uint32_t window = openWindow(kPid, CGRect(0, 0, 100, 100));
    // The window record is created before the panel so that the panel's constructor has a record
    // to write its key to.
    WinInfo(window, "t", 0, kPid, "b", "n", CGRect(0, 0, 100, 100));
    const PanInfo panel(window, 0, 0, false, false, Rect(0, 0, 100, 100));
    EXPECT_EQ(WinInfo::getPanelID(window), panel.key);
    EXPECT_FALSE(panel.isArrangement());
    EXPECT_FALSE(panel.isVisible());
    // The window is the panel's main window but not in a tray.
    EXPECT_EQ(PanInfo::getWindowID(panel.key), window);
    EXPECT_TRUE(PanInfo::getTray(panel.key).empty());
}

TEST_F(PanInfoTest, ReconstructingAPanelKeepsWindowsTrayAndAreas) {
    makeArrangement({Rect(0, 100, 400, 500)});
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));
    PanInfo::setWindowID(slot(1), window);
    // This is a copy, but its setters and calcTrackingAreas also write to the registered record;
    // the checks after the reconstruction depend on that.
    PanInfo stored = PanInfo::getPanInfo(slot(1));
    stored.setTrayCGRect(CGRect(1, 2, 3, 4));
    stored.calcTrackingAreas();
    const uint64_t uniqueID = PanInfo::getUniqueID(slot(1));

    // The same slot number gives the same key, so this updates the existing record. Rectangles and
    // flags are replaced and the tray rectangle is zeroed, while the main window, tray, tracking
    // areas and unique id survive.
    const PanInfo again(0, 0, 1, false, false, Rect(10, 20, 600, 700));

    const PanInfo after = PanInfo::getPanInfo(slot(1));
    EXPECT_EQ(after.windowRect, Rect(10, 20, 600, 700));
    EXPECT_EQ(after.panelRect, Rect(0, 10, 620, 720));
    EXPECT_EQ(after.trayRect, Rect());
    EXPECT_FALSE(after.visible);
    EXPECT_FALSE(after.resizable);
    EXPECT_EQ(after.windowID, window);
    EXPECT_EQ(after.tray, Tray{window});
    // Still the old window rectangle: reconstructing does not recompute the areas, so
    // calcTrackingAreas has to run again after a panel has moved.
    EXPECT_EQ(after.getTrackingArea(TrackingAreas::windowArea), CGRect(0, 100, 400, 500));
    EXPECT_EQ(after.uniqueID, uniqueID);
    // The object was constructed with window 0 and nevertheless answers the window kept in the
    // record.
    EXPECT_EQ(again.getWindowID(), window);
}

TEST_F(PanInfoTest, AddingToATrayTakesTheWindowOutOfEveryOtherTray) {
    makeArrangement({Rect(0, 100, 400, 500), Rect(422, 100, 400, 500)});
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));
    // Entering a tray gives a window without a stamp its first z-order stamp.
    PanInfo::addWindowID(slot(1), window);
    const uint64_t stamp = WinInfo::getZOrder(window);
    EXPECT_NE(stamp, 0u);

    // Added twice on purpose: the first call moves the window over from slot 1, and the second
    // must not create a duplicate entry.
    PanInfo::addWindowID(slot(2), window);
    PanInfo::addWindowID(slot(2), window);

    EXPECT_TRUE(PanInfo::getTray(slot(1)).empty());
    EXPECT_EQ(PanInfo::getTray(slot(2)), Tray{window});
    EXPECT_EQ(WinInfo::getWinInfo(window).trayID, slot(2));
    // Stamped only while the stamp was 0.
    EXPECT_EQ(WinInfo::getZOrder(window), stamp);

    PanInfo::delWindowID(slot(2), window);
    EXPECT_TRUE(PanInfo::getTray(slot(2)).empty());
    EXPECT_EQ(WinInfo::getWinInfo(window).trayID, 0u);
}

TEST_F(PanInfoTest, TraysOfWindowPanelsAndUnknownPanelsStayEmpty) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));
    const uint32_t other = trackWindow(kPid, CGRect(0, 0, 100, 100));
    const uint64_t own = PanInfo::panelIDFromWindowID(window);
    // A window panel has no tray to fill, so the add is ignored entirely; the window must not even
    // receive a z-order stamp.
    PanInfo::addWindowID(own, other);
    PanInfo::delWindowID(own, window);
    PanInfo::setWindowID(own, other);
    EXPECT_TRUE(PanInfo::getTray(own).empty());
    EXPECT_EQ(WinInfo::getZOrder(other), 0u);
    // setWindowID still changes the main window of a window panel.
    EXPECT_EQ(PanInfo::getWindowID(own), other);

    // Neither id is registered. Writing to them must not create a record as a side effect, and
    // reading answers an empty or zero value.
    for (uint64_t id : {uint64_t{0}, uint64_t{12345}}) {
        PanInfo::addWindowID(id, window);
        PanInfo::setWindowID(id, window);
        PanInfo::eraseContainerEntry(id);
        EXPECT_FALSE(PanInfo::doesExist(id));
        EXPECT_TRUE(PanInfo::getTray(id).empty());
        EXPECT_EQ(PanInfo::getWindowRect(id), Rect());
        EXPECT_EQ(PanInfo::getActiveWindowID(id), 0u);
        EXPECT_FALSE(PanInfo::isArrangement(id));
        EXPECT_EQ(PanInfo::getUniqueID(id), 0u);
    }
}

TEST_F(PanInfoTest, SettingTheMainWindowToZeroKeepsTheTray) {
    makeArrangement({Rect(0, 100, 400, 500)});
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));
    PanInfo::setWindowID(slot(1), window);
    EXPECT_EQ(WinInfo::getPanelID(window), slot(1));
    // Clearing the main window touches that field alone; the window stays in the tray until it is
    // removed from there.
    PanInfo::setWindowID(slot(1), 0);
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), 0u);
    EXPECT_EQ(PanInfo::getTray(slot(1)), Tray{window});
}

TEST_F(PanInfoTest, ActiveWindow) {
    struct Case {
        const char* name;
        // May be a number without a window record, such as 900; it is answered as it stands.
        unsigned int main;
        // Stamps of the tray windows, in tray order.
        std::vector<uint64_t> stamps;
        std::vector<bool> registered;
        // Index into the tray; -1 for the main window, -2 for 0.
        int expected;
    };
    // A tray with exactly one entry is a case of its own: if that window is unregistered the
    // answer is 0 even though the main window is 900, whereas two unregistered entries fall back
    // to 900. For stamps 7, 9, 9 the answer is index 1, because an equal stamp does not replace
    // the earlier one.
    const Case cases[] = {
        {"empty tray answers the main window", 900, {}, {}, -1},
        {"single registered window", 0, {4}, {true}, 0},
        {"single unregistered window", 900, {4}, {false}, -2},
        {"highest stamp wins, first on ties", 0, {7, 9, 9}, {true, true, true}, 1},
        {"unregistered windows are skipped", 900, {50, 3, 2}, {false, true, true}, 1},
        {"none registered: the main window", 900, {1, 2}, {false, false}, -1},
        {"none registered, no main: the first entry", 0, {1, 2}, {false, false}, 0},
    };
    std::vector<Rect> rects(std::size(cases), Rect(0, 100, 400, 500));
    makeArrangement(rects);
    // Counts up from 5001 for tray entries that get no window record.
    uint32_t unregistered = 5000;
    uint64_t n = 0;
    for (const Case& c : cases) {
        const uint64_t panel = slot(++n);
        // setWindowID also puts the window in the tray; take it out again.
        PanInfo::setWindowID(panel, c.main);
        PanInfo::delWindowID(panel, c.main);
        Tray tray;
        for (size_t i = 0; i < c.stamps.size(); ++i) {
            const uint32_t window =
                c.registered[i] ? trackWindow(kPid, CGRect(0, 0, 10, 10)) : ++unregistered;
            PanInfo::addWindowID(panel, window);
            // Has to follow addWindowID, which stamps a window whose stamp is 0; the number from
            // the case then replaces that stamp.
            WinInfo::setZOrder(window, c.stamps[i]);
            tray.push_back(window);
        }
        // Stops the whole test if the tray was not built as described, since the expected index
        // would then mean nothing.
        ASSERT_EQ(PanInfo::getTray(panel), tray) << c.name;
        const unsigned int expected = c.expected == -1   ? c.main
                                      : c.expected == -2 ? 0u
                                                         : tray[static_cast<size_t>(c.expected)];
        EXPECT_EQ(PanInfo::getActiveWindowID(panel), expected) << c.name;
    }
}

TEST_F(PanInfoTest, ErasingALaterSlotMovesItsWindowsIntoTheSlotOnItsLeft) {
    makeArrangement({Rect(0, 100, 400, 500), Rect(422, 100, 400, 500), Rect(844, 100, 400, 500)});
    const uint32_t a = trackWindow(kPid, CGRect(900, 150, 300, 300));
    const uint32_t b = trackWindow(kPid, CGRect(950, 150, 300, 300));
    // Stands for a window that is in the tray but has no record; it must be dropped when the tray
    // moves over.
    const uint32_t gone = 7777;
    PanInfo::setWindowID(slot(3), a);
    PanInfo::addWindowID(slot(3), gone);
    PanInfo::addWindowID(slot(3), b);

    PanInfo::eraseContainerEntry(slot(3));

    EXPECT_FALSE(PanInfo::doesExist(slot(3)));
    EXPECT_EQ(PanInfo::getTray(slot(2)), (Tray{a, b}));
    // Each became the main window in turn; the last one stays so.
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), b);
    EXPECT_EQ(WinInfo::getPanelID(a), slot(2));
    EXPECT_EQ(WinInfo::getWinInfo(b).trayID, slot(2));
    // The windows are also moved on the desktop, from their own frames to the window rectangle of
    // slot 2.
    EXPECT_EQ(liveFrame(a), CGRect(422, 100, 400, 500));
    EXPECT_EQ(liveFrame(b), CGRect(422, 100, 400, 500));
}

TEST_F(PanInfoTest, ErasingTheFirstSlotSendsWindowsBackAndReleasesThem) {
    makeArrangement({Rect(0, 100, 400, 500)});
    const uint32_t placed = trackWindow(kPid, CGRect(600, 300, 200, 150));
    const uint32_t noPrevious = trackWindow(kPid, CGRect(0, 0, 0, 0));
    PanInfo::setWindowID(slot(1), placed);
    PanInfo::addWindowID(slot(1), noPrevious);
    // Both windows are first put into the slot's rectangle. Otherwise the first would already be
    // at its old frame, and the check could not tell a restore from doing nothing.
    WinInfo::moveToRect(placed, CGRect(0, 100, 400, 500), true, true);
    WinInfo::moveToRect(noPrevious, CGRect(0, 100, 400, 500), true, true);

    // Slot 1 has no slot on its left to take the windows, so they go back to their previous frames
    // instead.
    PanInfo::eraseContainerEntry(slot(1));

    EXPECT_EQ(liveFrame(placed), CGRect(600, 300, 200, 150));
    // An empty previous frame is not restored.
    EXPECT_EQ(liveFrame(noPrevious), CGRect(0, 100, 400, 500));
    // A new slot 1 must not find windows that still claim the old one.
    EXPECT_EQ(WinInfo::getPanelID(placed), 0u);
    EXPECT_EQ(WinInfo::getWinInfo(placed).trayID, 0u);
    EXPECT_EQ(WinInfo::getWinInfo(noPrevious).trayID, 0u);
    PanInfo(0, 0, 1, true, true, Rect(0, 100, 400, 500));
    EXPECT_TRUE(PanInfo::getTray(slot(1)).empty());
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), 0u);
}

TEST_F(PanInfoTest, ErasingASlotWhoseLeftNeighbourIsMissingLeavesItsWindowsInPlace) {
    makeArrangement({Rect(0, 100, 400, 500), Rect(422, 100, 400, 500), Rect(844, 100, 400, 500)});
    // Leaves a gap: slots 1 and 3 exist, slot 2 does not. No window is in slot 2 yet, so nothing
    // moves.
    PanInfo::eraseContainerEntry(slot(2));
    const uint32_t window = trackWindow(kPid, CGRect(900, 150, 300, 300));
    PanInfo::setWindowID(slot(3), window);
    WinInfo::moveToRect(window, CGRect(844, 100, 400, 500), true, true);

    // The windows must not skip over the gap into slot 1, return to the frame at 900, 150, or
    // bring slot 2 back. They are only released.
    PanInfo::eraseContainerEntry(slot(3));

    EXPECT_EQ(liveFrame(window), CGRect(844, 100, 400, 500));
    EXPECT_EQ(WinInfo::getPanelID(window), 0u);
    EXPECT_EQ(WinInfo::getWinInfo(window).trayID, 0u);
    EXPECT_FALSE(PanInfo::doesExist(slot(2)));
    EXPECT_TRUE(PanInfo::getTray(slot(1)).empty());
}

TEST_F(PanInfoTest, ErasingAWindowPanelReleasesItsWindow) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));
    const uint64_t own = PanInfo::panelIDFromWindowID(window);
    // Erasing the panel clears the window's link to it but keeps the window record.
    PanInfo::eraseContainerEntry(own);
    EXPECT_FALSE(PanInfo::doesExist(own));
    EXPECT_EQ(WinInfo::getPanelID(window), 0u);
    EXPECT_TRUE(WinInfo::doesExist(window));
}

TEST_F(PanInfoTest, TrayItemRectanglesFollowEachLayout) {
    makeArrangement({Rect(0, 100, 400, 500)});
    PanInfo panel = PanInfo::getPanInfo(slot(1));
    // A layout starts by clearing the list and then adds the items in order; both steps reach the
    // registered record as well as this copy.
    panel.clearWindowsInTray();
    panel.addWindowInTray(CGRect(10, 616, 32, 32));
    panel.addWindowInTray(CGRect(50, 616, 32, 32));
    EXPECT_EQ(PanInfo::getWindowsInTray(slot(1)),
              (std::vector<CGRect>{CGRect(10, 616, 32, 32), CGRect(50, 616, 32, 32)}));

    // Laying out an empty tray leaves no items behind to be hit-tested.
    PanInfo again = PanInfo::getPanInfo(slot(1));
    again.clearWindowsInTray();
    EXPECT_TRUE(again.windowsInTray.empty());
    EXPECT_TRUE(PanInfo::getWindowsInTray(slot(1)).empty());
    again.addWindowInTray(CGRect(1, 1, 1, 1));
    EXPECT_EQ(PanInfo::getWindowsInTray(slot(1)), std::vector<CGRect>{CGRect(1, 1, 1, 1)});

    // The edges are rounded outwards: x runs from 0.5 to 400.5 and becomes 0 to 401, y runs from
    // 616.5 to 668.5 and becomes 616 to 669, which gives 401 by 53.
    again.setTrayCGRect(CGRect(0.5, 616.5, 400, 52));
    EXPECT_EQ(PanInfo::getPanInfo(slot(1)).trayRect, Rect(0, 616, 401, 53));
    // A new window rectangle zeroes the tray rectangle, in the object and the registry.
    again.setWindowCGRect(CGRect(0, 0, 300.5, 200));
    EXPECT_EQ(again.trayRect, Rect());
    EXPECT_EQ(PanInfo::getPanInfo(slot(1)).trayRect, Rect());
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(0, 0, 301, 200));
    EXPECT_EQ(PanInfo::getPanInfo(slot(1)).supersetRect, Rect(-50, -50, 401, 312));
}

TEST_F(PanInfoTest, UnregisteredObjectsChangeOnlyThemselves) {
    // Without a window, icon or slot the key is 0, so nothing is registered. The fields can still
    // be changed, but the getters look in the registry and answer empty values.
    PanInfo value(0, 0, 0, true, true, Rect(1, 2, 3, 4));
    value.setWindowRect(Rect(5, 6, 7, 8));
    value.addWindowInTray(CGRect(1, 1, 1, 1));
    value.eraseContainerEntry();
    EXPECT_EQ(value.windowRect, Rect(5, 6, 7, 8));
    EXPECT_EQ(value.getWindowRect(), Rect());
    EXPECT_FALSE(value.isVisible());
    EXPECT_TRUE(value.getWindowsInTray().empty());
}

TEST_F(PanInfoTest, ForeignFramesThatAreNotNumbersOrHugeStayDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));
    const uint64_t own = PanInfo::panelIDFromWindowID(window);

    WinInfo::setPosition(window, CGPoint(nan, 1e300));
    // Not-a-number becomes 0 and 1e300 saturates. The size drops from 100 by 100 to 0 because it
    // is measured between the edges, and 1e300 + 100 is still 1e300 in a double.
    EXPECT_EQ(PanInfo::getWindowRect(own), Rect(0, INT32_MAX, 0, 0));
    WinInfo::setSize(window, CGSize(1e300, -1e300));
    PanInfo panel = PanInfo::getPanInfo(own);
    // Only the saturated numbers must arrive; the derived rectangles wrap around.
    EXPECT_EQ(panel.windowRect.x, 0);
    panel.calcTrackingAreas();
    EXPECT_EQ(PanInfo::getPanInfo(own).getTrackingArea(TrackingAreas::windowArea),
              static_cast<CGRect>(panel.windowRect));
}

} // namespace
} // namespace qvnshared
