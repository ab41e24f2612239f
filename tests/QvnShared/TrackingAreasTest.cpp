/*
 * Checks the rectangles that calcTrackingAreas derives from a panel's window rectangle for
 * hit-testing its edges, buttons and tray. Part of them depends on the slot number and the
 * arrangement count, so the count has to be set before the areas are computed. The results are
 * stored with a registered panel, and the arrangement rectangle is the union of the stored
 * superset areas of the slots. The last test covers the step from a panel's edge to the
 * neighbouring slot.
 */
#include "QvnShared/TrackingAreas.h"

#include "ModelTest.h"

namespace qvnshared {
namespace {

using testing::ModelTest;
using T = TrackingAreas;

class TrackingAreasTest : public ModelTest {
protected:
    // The areas of a panel around (100, 200, 400, 300) in `slotNumber` of `count` slots.
    PanInfo computed(uint64_t slotNumber, int count) {
        // Set before the computation, which uses the count to decide whether the slot is the last
        // one. The other slots need not be registered for that.
        PanInfo::setArrangementCount(count);
        PanInfo panel(0, 0, slotNumber, true, true, Rect(100, 200, 400, 300));
        panel.calcTrackingAreas();
        return panel;
    }
};

struct AreaCase {
    TrackingAreas area;
    CGRect expected;
};

// Areas whose geometry does not depend on the slot.
const AreaCase kCommonAreas[] = {
    {T::topLeftCorner, CGRect(90, 190, 11, 11)},
    {T::topRightCorner, CGRect(499, 190, 11, 11)},
    {T::bottomLeftCorner, CGRect(90, 499, 11, 11)},
    {T::bottomRightCorner, CGRect(499, 499, 11, 11)},
    {T::leftEdge, CGRect(90, 201, 11, 298)},
    {T::topEdge, CGRect(101, 190, 398, 11)},
    {T::rightEdge, CGRect(499, 201, 11, 298)},
    {T::bottomEdge, CGRect(101, 499, 398, 11)},
    {T::windowArea, CGRect(100, 200, 400, 300)},
    {T::windowInnerArea, CGRect(101, 201, 398, 298)},
    {T::restoreButton, CGRect(430, 158, 32, 32)},
    {T::thumbnailButton, CGRect(390, 158, 32, 32)},
    {T::pinButton, CGRect(470, 158, 32, 32)},
    {T::buttonGroup, CGRect(382, 150, 128, 40)},
    {T::trayArea, CGRect(100, 516, 400, 52)},
    {T::trayItemIcon, CGRect(110, 526, 32, 32)},
    {T::trayItemLabel, CGRect(110, 535, 400, 14)},
    {T::panelArea, CGRect(90, 190, 420, 320)},
    {T::supersetArea, CGRect(50, 150, 500, 412)},
};

TEST_F(TrackingAreasTest, OnlySlotOfOne) {
    // Slot 1 of 1 is both first and last, so it gets the column on the left and the buttons on the
    // right. The buttons start at the panel's right edge, 90 + 420 = 510, and end at the
    // superset's, 550. The top bar fills the space from 90 to the button group at 382, which is
    // 292.
    const AreaCase slotAreas[] = {
        {T::topRightFlyout, CGRect(510, 190, 40, 40)},
        {T::splitButton, CGRect(510, 430, 40, 40)},
        {T::removePanelButton, CGRect(510, 470, 40, 40)},
        {T::addRemoveGroup, CGRect(510, 430, 40, 80)},
        {T::topBar, CGRect(90, 150, 292, 40)},
        {T::topBarLabel, CGRect(100, 163, 282, 14)},
        {T::leftColumn, CGRect(50, 150, 40, 360)},
        {T::dimmerSlider, CGRect(50, 198, 40, 224)},
        {T::workspacesButton, CGRect(50, 150, 40, 40)},
        {T::saveButton, CGRect(50, 430, 40, 40)},
        {T::settingsButton, CGRect(50, 470, 40, 40)},
    };
    const PanInfo panel = computed(1, 1);
    // The corners and edges are 11 thick: 10 for the panel's margin and 1 inside the window. The
    // left edge therefore covers 90 to 101, exactly where the inner window area begins.
    for (const AreaCase& c : kCommonAreas) {
        EXPECT_EQ(panel.getTrackingArea(c.area), c.expected) << static_cast<int>(c.area);
    }
    for (const AreaCase& c : slotAreas) {
        EXPECT_EQ(panel.getTrackingArea(c.area), c.expected) << static_cast<int>(c.area);
    }
    // Stored with the panel, so a later copy carries them.
    EXPECT_EQ(PanInfo::getPanInfo(slot(1)).getTrackingArea(T::buttonGroup),
              CGRect(382, 150, 128, 40));
}

// The collapsed areas keep these positions with a zero size; CGRect comparison ignores the
// position of an empty rectangle, so the raw integers are compared.
TEST_F(TrackingAreasTest, MiddleSlotOfThree) {
    // Slot 2 of 3 is neither first nor last, so it has neither the left column nor the buttons on
    // the right.
    const PanInfo panel = computed(2, 3);
    for (const AreaCase& c : kCommonAreas) {
        EXPECT_EQ(panel.getTrackingArea(c.area), c.expected) << static_cast<int>(c.area);
    }
    struct Collapsed {
        TrackingAreas area;
        Rect expected;
    };
    // Buttons at the foot of the column are placed from its bottom edge. With the height collapsed
    // to 0 that edge is 150, so the save button lands at 150 - 80 = 70 and the settings button at
    // 150 - 40 = 110.
    const Collapsed collapsed[] = {
        {T::topRightFlyout, Rect(510, 190, 0, 0)},
        {T::splitButton, Rect(510, 430, 0, 0)},
        {T::removePanelButton, Rect(510, 470, 0, 0)},
        {T::addRemoveGroup, Rect(510, 430, 0, 0)},
        {T::topBar, Rect(90, 150, 0, 0)},
        {T::topBarLabel, Rect(100, 163, 0, 0)},
        {T::leftColumn, Rect(50, 150, 0, 0)},
        {T::dimmerSlider, Rect(50, 0, 0, 0)},
        {T::workspacesButton, Rect(0, 150, 0, 0)},
        {T::saveButton, Rect(0, 70, 0, 0)},
        {T::settingsButton, Rect(0, 110, 0, 0)},
    };
    for (const Collapsed& c : collapsed) {
        EXPECT_EQ(panel.trackingAreas[static_cast<size_t>(c.area)], c.expected)
            << static_cast<int>(c.area);
    }
}

TEST_F(TrackingAreasTest, LastSlotHasTheFlyoutAndFirstSlotTheColumn) {
    // Only slot 3 is registered here, so being last follows from the count and not from the
    // records present.
    const PanInfo last = computed(3, 3);
    EXPECT_EQ(last.getTrackingArea(T::addRemoveGroup), CGRect(510, 430, 40, 80));
    EXPECT_TRUE(last.getTrackingArea(T::leftColumn).isEmpty());
    const PanInfo first = computed(1, 3);
    EXPECT_TRUE(first.getTrackingArea(T::addRemoveGroup).isEmpty());
    EXPECT_EQ(first.getTrackingArea(T::leftColumn), CGRect(50, 150, 40, 360));
}

TEST_F(TrackingAreasTest, WindowPanelsGetTheFlyoutOnlyWithoutArrangement) {
    PanInfo::setArrangementCount(0);
    PanInfo loose(42, 0, 0, false, false, Rect(100, 200, 400, 300));
    loose.calcTrackingAreas();
    EXPECT_EQ(loose.getTrackingArea(T::splitButton), CGRect(510, 430, 40, 40));
    EXPECT_TRUE(loose.getTrackingArea(T::topBar).isEmpty());

    PanInfo::setArrangementCount(2);
    // Changing the count does not update existing areas; the panel has to be computed again before
    // the split button disappears.
    loose.calcTrackingAreas();
    EXPECT_TRUE(loose.getTrackingArea(T::splitButton).isEmpty());
}

TEST_F(TrackingAreasTest, ArrangementRectangleIsTheUnionOfStoredSupersets) {
    PanInfo::setArrangementCount(2);
    PanInfo first(0, 0, 1, true, true, Rect(100, 200, 400, 300));
    PanInfo second(0, 0, 2, true, true, Rect(670, 150, 400, 188));
    // Slot 2 never computed: its empty areas are ignored.
    first.calcTrackingAreas();
    EXPECT_EQ(PanInfo::getArrangementCGRect(), CGRect(50, 150, 500, 412));

    second.calcTrackingAreas();
    // The window rectangle at 670, 150 gives a superset from 620 to 1120 across and from 100 to
    // 400 down, which the union below combines with slot 1.
    EXPECT_EQ(second.getTrackingArea(T::supersetArea), CGRect(620, 100, 500, 300));
    // The bottom comes from slot 1 although slot 2 starts higher.
    EXPECT_EQ(PanInfo::getArrangementCGRect(), CGRect(50, 100, 1070, 462));

    // An unregistered copy changes neither the registry nor the arrangement rectangle.
    PanInfo value(0, 0, 0, true, true, Rect(0, 0, 5000, 5000));
    value.calcTrackingAreas();
    EXPECT_EQ(PanInfo::getArrangementCGRect(), CGRect(50, 100, 1070, 462));

    // A window panel's computation refreshes the union from the stored slots too.
    PanInfo::eraseContainerEntry(slot(2));
    PanInfo loose(42, 0, 0, false, false, Rect(0, 0, 10, 10));
    // The loose panel's own superset starts at -50, -50 and must not enter the union, so the
    // result is slot 1's superset alone.
    loose.calcTrackingAreas();
    EXPECT_EQ(PanInfo::getArrangementCGRect(), CGRect(50, 150, 500, 412));
}

TEST_F(TrackingAreasTest, Neighbours) {
    makeArrangement({Rect(0, 0, 10, 10), Rect(50, 0, 10, 10), Rect(100, 0, 10, 10)});
    struct Case {
        uint64_t slotNumber;
        TrackingAreas area;
        uint64_t expectedSlot; // 0: none
    };
    // The right edge and both right corners lead to the next slot, the left edge and both left
    // corners to the previous one. The top, the bottom and the window itself have no neighbour.
    const Case cases[] = {
        {1, T::rightEdge, 2},        {1, T::topRightCorner, 2}, {1, T::bottomRightCorner, 2},
        {1, T::leftEdge, 0},         {2, T::leftEdge, 1},       {2, T::topLeftCorner, 1},
        {2, T::bottomLeftCorner, 1}, {3, T::rightEdge, 0},      {2, T::topEdge, 0},
        {2, T::bottomEdge, 0},       {2, T::windowArea, 0},
    };
    for (const Case& c : cases) {
        const PanInfo panel = PanInfo::getPanInfo(slot(c.slotNumber));
        EXPECT_EQ(panel.getNeighborID(c.area), c.expectedSlot ? slot(c.expectedSlot) : 0u)
            << c.slotNumber << " " << static_cast<int>(c.area);
    }
    // A neighbour that is not registered is none.
    PanInfo::eraseContainerEntry(slot(2));
    EXPECT_EQ(PanInfo::getPanInfo(slot(1)).getNeighborID(T::rightEdge), 0u);
    // Slots 1 and 3 are still registered, so simply stepping from 0 to 1 or from 4 to 3 would find
    // one; a start outside the arrangement must answer none.
    EXPECT_EQ(testForEdge(0, T::rightEdge), 0u);
    EXPECT_EQ(testForEdge(4, T::leftEdge), 0u);
}

} // namespace
} // namespace qvnshared
