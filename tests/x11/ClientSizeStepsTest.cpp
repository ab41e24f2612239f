// The size a window manager gives a client that asks for sizes in steps (a terminal's character
// cells), read from WM_NORMAL_HINTS as the window managers read it.

#include "platform/x11/ClientSizeSteps.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace platform::x11 {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClientSize. Failures then read like 478x563.
void PrintTo(const ClientSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}
} // namespace platform::x11

using platform::x11::ClientSize;
using platform::x11::clientSizeSteps;

namespace {

// One row of the table: the hints a client sets, the size asked for and the size it should be
// given.
struct StepsCase {
    const char* what;
    xcb_size_hints_t hints;
    ClientSize wanted;
    ClientSize kept;
};

xcb_size_hints_t hints(uint32_t flags, int32_t minWidth, int32_t minHeight, int32_t baseWidth,
                       int32_t baseHeight, int32_t stepWidth, int32_t stepHeight,
                       int32_t maxWidth = 0, int32_t maxHeight = 0) {
    // Zeroed first, so that the hint fields not set here hold no stray values.
    xcb_size_hints_t result{};
    // The flags tell which of the fields count; a row passes zeros for those it leaves unflagged.
    result.flags = flags;
    result.min_width = minWidth;
    result.min_height = minHeight;
    result.base_width = baseWidth;
    result.base_height = baseHeight;
    result.width_inc = stepWidth;
    result.height_inc = stepHeight;
    result.max_width = maxWidth;
    result.max_height = maxHeight;
    return result;
}

constexpr uint32_t kMin = XCB_ICCCM_SIZE_HINT_P_MIN_SIZE;
constexpr uint32_t kBase = XCB_ICCCM_SIZE_HINT_BASE_SIZE;
constexpr uint32_t kStep = XCB_ICCCM_SIZE_HINT_P_RESIZE_INC;
constexpr uint32_t kMax = XCB_ICCCM_SIZE_HINT_P_MAX_SIZE;

// For the terminal, 480 less the base of 4 is 476, which holds 79 whole steps of 6, so the width
// is 79 * 6 + 4 = 478; the height is 43 * 13 + 4 = 563. With a smallest size of 105 and a base of
// 0, 109 would drop to 100, so the next step up, 110, is expected.
TEST(ClientSizeStepsTest, ARequestIsKeptAtTheNearestStepBelowWithinTheLimits) {
    const std::vector<StepsCase> cases = {
        {"no hints", hints(0, 0, 0, 0, 0, 0, 0), {501, 407}, {501, 407}},
        // xterm: base 4x4, cells of 6x13, at least 10x17.
        {"a terminal", hints(kMin | kBase | kStep, 10, 17, 4, 4, 6, 13), {480, 575}, {478, 563}},
        {"a terminal on a step",
         hints(kMin | kBase | kStep, 10, 17, 4, 4, 6, 13),
         {478, 563},
         {478, 563}},
        {"steps counted from the smallest size without a base",
         hints(kMin | kStep, 100, 50, 0, 0, 10, 10),
         {125, 79},
         {120, 70}},
        {"steps counted from the base without a smallest size",
         hints(kBase | kStep, 0, 0, 3, 3, 10, 10),
         {125, 79},
         {123, 73}},
        {"below the smallest size",
         hints(kMin | kStep, 400, 300, 0, 0, 10, 10),
         {250, 200},
         {400, 300}},
        {"a step below would fall under the smallest size",
         hints(kMin | kBase | kStep, 105, 105, 0, 0, 10, 10),
         {109, 109},
         {110, 110}},
        {"beyond the largest size",
         hints(kMax, 0, 0, 0, 0, 0, 0, 640, 480),
         {900, 700},
         {640, 480}},
        {"broken steps are no steps", hints(kStep, 0, 0, 0, 0, -5, 0), {333, 222}, {333, 222}},
    };
    for (const StepsCase& c : cases) {
        // Names the row in a failure message, since all rows share one expectation.
        SCOPED_TRACE(c.what);
        // An EXPECT rather than an ASSERT, so one wrong row does not hide the results of those
        // after it.
        EXPECT_EQ(clientSizeSteps(c.hints).kept(c.wanted), c.kept);
    }
}

} // namespace
