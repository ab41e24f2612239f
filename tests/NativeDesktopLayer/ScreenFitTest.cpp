#include "NativeDesktopLayer/DesktopControl/ScreenFit.h"

#include "PlacementTest.h"

namespace quorvane::placement {
namespace {

class ScreenFitTest : public PlacementTest {};

// A place kept from earlier is put back wholly on a screen that exists now: moved in, and made
// smaller only where it is larger than that screen. Places in the top-left space of windows.
TEST_F(ScreenFitTest, APlaceComesBackWhollyOnTheScreenItOverlapsMost) {
    struct Case {
        const char* what;
        CGRect place;
        CGRect expected;
    };
    setScreen(CGRect(0, 0, 832, 624), CGRect(0, 0, 832, 600));
    const Case oneScreen[] = {
        {"fits already", CGRect(100, 100, 300, 200), CGRect(100, 100, 300, 200)},
        {"beyond the right edge", CGRect(785, 237, 484, 316), CGRect(348, 237, 484, 316)},
        {"beyond the bottom edge", CGRect(162, 382, 484, 316), CGRect(162, 308, 484, 316)},
        {"larger than the screen", CGRect(-20, -10, 1000, 700), CGRect(0, 0, 832, 624)},
        {"on no screen", CGRect(2000, 50, 100, 100), CGRect(732, 50, 100, 100)},
    };
    for (const Case& c : oneScreen) {
        EXPECT_EQ(fittedOnScreen(c.place), c.expected) << c.what;
    }
    // A second screen at the right of the first, their top edges in line (display bounds are
    // top-left based).
    desktop().setDisplays(
        {platform::sim::SimDisplay{1, CGRect(0, 0, 1600, 1000), CGRect(0, 0, 1600, 1000)},
         platform::sim::SimDisplay{2, CGRect(1600, 0, 800, 600), CGRect(1600, 0, 800, 600)}});
    EXPECT_EQ(fittedOnScreen(CGRect(1700, 500, 300, 200)), CGRect(1700, 400, 300, 200))
        << "below the second screen's bottom edge, which is 400 points above the first's";
    EXPECT_EQ(fittedOnScreen(CGRect(1500, 100, 300, 200)), CGRect(1600, 100, 300, 200))
        << "mostly over the second screen: wholly onto it";
}

// A place kept with the screens of the time comes back exactly, also partly off the screen's
// edge, while the screen it stood on is as it was; where that screen has changed, or the screens
// of the time are not known, it is fitted as above.
TEST_F(ScreenFitTest, APlacePartlyOffItsScreenComesBackExactlyWhileThatScreenIsAsItWas) {
    struct Case {
        const char* what;
        std::vector<CGRect> screensThen;
        CGRect expected;
    };
    setScreen(CGRect(0, 0, 1024, 768), CGRect(0, 0, 1024, 740));
    const CGRect partlyOff(702, 200, 364, 300);
    const CGRect pulledIn(660, 200, 364, 300);
    const Case cases[] = {
        {"its screen as it was", {CGRect(0, 0, 1024, 768)}, partlyOff},
        {"its screen as it was, another one gone",
         {CGRect(0, 0, 1024, 768), CGRect(1024, 0, 800, 600)},
         partlyOff},
        {"its screen was larger", {CGRect(0, 0, 1600, 1000)}, pulledIn},
        {"the screens of then not known", {}, pulledIn},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placedOnScreen(partlyOff, c.screensThen), c.expected) << c.what;
    }
    // Wholly beyond the edge, by the screen it was nearest to.
    EXPECT_EQ(placedOnScreen(CGRect(1100, 50, 100, 100), {CGRect(0, 0, 1024, 768)}),
              CGRect(1100, 50, 100, 100));
}

} // namespace
} // namespace quorvane::placement
