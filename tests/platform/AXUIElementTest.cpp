/*
 * Checks the accessibility element calls against a simulated desktop: reading and writing
 * attributes, performing actions, and the error given for each kind of failure. The fixture puts
 * one application with one window on the shared desktop and keeps an element for that window.
 * Tests then change either side, through an element or directly on the desktop, and check the
 * result on the other. valueAs turns a read into an optional of the requested type, so a wrong
 * type shows as an empty value. The table of errors replaces the shared desktop with a fresh one
 * for each case.
 */
#include "platform/AXUIElement.h"
#include "platform/AXConstants.h"
#include "platform/Desktop.h"
#include "platform/WindowList.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/QuorvaneTest.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace platform;
using platform::sim::SimApplication;
using platform::sim::SimulatedDesktop;
using platform::sim::SimWindow;
using quorvane::testing::QuorvaneTest;

namespace {

class AXUIElementTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        desktop().addApplication(SimApplication{kPid, "com.example.editor", "Editor"});
        window = desktop().addWindow(kPid, SimWindow{0, "Notes", CGRect(100, 200, 400, 300)});
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // real window number and its element.
        ASSERT_NE(window, 0u);
        element = desktop().windowElement(window);
    }

    static SimulatedDesktop& desktop() { return SimulatedDesktop::shared(); }

    static constexpr int32_t kPid = 501;
    uint32_t window = 0;
    AXUIElement element;
};

TEST_F(AXUIElementTest, WindowAttributesReadBackWithTheirTypes) {
    // An empty optional never equals a plain value, so a failed read or a wrong type fails these
    // comparisons too.
    EXPECT_EQ(valueAs<CGPoint>(AXUIElementCopyAttributeValue(element, kAXPositionAttribute)),
              CGPoint(100, 200));
    EXPECT_EQ(valueAs<CGSize>(AXUIElementCopyAttributeValue(element, kAXSizeAttribute)),
              CGSize(400, 300));
    EXPECT_EQ(valueAs<std::string>(AXUIElementCopyAttributeValue(element, kAXRoleAttribute)),
              "AXWindow");
    EXPECT_EQ(valueAs<std::string>(AXUIElementCopyAttributeValue(element, kAXSubroleAttribute)),
              "AXStandardWindow");
    EXPECT_EQ(valueAs<std::string>(AXUIElementCopyAttributeValue(element, kAXTitleAttribute)),
              "Notes");
    // The expected false must really have been read; an empty optional does not equal false.
    EXPECT_EQ(valueAs<bool>(AXUIElementCopyAttributeValue(element, kAXMinimizedAttribute)), false);
    EXPECT_EQ(valueAs<bool>(AXUIElementCopyAttributeValue(element, kAXFullScreenAttribute)), false);
    // A point is not a size: the caller can tell the wrong type from a failed read.
    const auto position = AXUIElementCopyAttributeValue(element, kAXPositionAttribute);
    EXPECT_TRUE(position.ok());
    EXPECT_EQ(valueAs<CGSize>(position), std::nullopt);
}

TEST_F(AXUIElementTest, ApplicationElementListsItsWindowsFrontToBackAndFindsThemByNumber) {
    // Added after the fixture's window and therefore in front of it, which is why it is expected
    // at index 0.
    const uint32_t second = desktop().addWindow(kPid, SimWindow{0, "Second", CGRect(0, 0, 50, 50)});
    // A window of another process, which the list must leave out: two windows are expected
    // although three exist.
    desktop().addApplication(SimApplication{600, "com.example.other", "Other"});
    desktop().addWindow(600, SimWindow{0, "Elsewhere", CGRect(0, 0, 50, 50)});

    const auto windows = valueAs<std::vector<AXUIElement>>(
        AXUIElementCopyAttributeValue(AXUIElementCreateApplication(kPid), kAXWindowsAttribute));
    ASSERT_TRUE(windows.has_value());
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ(AXUIElementGetWindow((*windows)[0]).value, second);
    EXPECT_EQ(AXUIElementGetWindow((*windows)[1]).value, window);
    // Elements compare by what they name, so one obtained from the list equals the one the desktop
    // handed out in SetUp.
    EXPECT_EQ((*windows)[1], element);
    EXPECT_EQ(AXUIElementGetPid((*windows)[1]).value, kPid);
}

// One row of the error table: a change that sets up the failure, the call to make, and the error
// it must return.
struct ErrorCase {
    const char* name;
    // Changes the desktop before the call; gets the window element and its number.
    std::function<void(SimulatedDesktop&, uint32_t)> arrange;
    // Receives the element made before arrange ran, so it may name a window that has since gone.
    // Rows about some other element ignore the argument.
    std::function<AXError(const AXUIElement&)> call;
    AXError expected;
};

// The rows are built first and run in the loop at the end, each on its own desktop, so a closed
// window or withdrawn permission does not carry over into the next row.
TEST_F(AXUIElementTest, CallsAnswerTheErrorOfEachFailure) {
    auto copy = [](const char* attribute) {
        return [attribute](const AXUIElement& e) {
            return AXUIElementCopyAttributeValue(e, attribute).error;
        };
    };
    // The returned lambda is stored in the table and runs after this one has returned, so it
    // captures the attribute and the value by copy.
    auto set = [](const char* attribute, AXAttributeValue value) {
        return [attribute, value](const AXUIElement& e) {
            return AXUIElementSetAttributeValue(e, attribute, value);
        };
    };
    auto nothing = [](SimulatedDesktop&, uint32_t) {
    };
    auto untrusted = [](SimulatedDesktop& d, uint32_t) {
        d.setAccessibilityTrusted(false);
    };
    auto closed = [](SimulatedDesktop& d, uint32_t w) {
        d.closeWindow(w);
    };
    auto terminated = [](SimulatedDesktop& d, uint32_t) {
        d.terminateApplication(kPid);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();

    const std::vector<ErrorCase> cases = {
        {"permission off: read", untrusted, copy(kAXPositionAttribute), AXError::apiDisabled},
        {"permission off: write", untrusted, set(kAXPositionAttribute, CGPoint(1, 1)),
         AXError::apiDisabled},
        {"permission off: action", untrusted,
         [](const AXUIElement& e) { return AXUIElementPerformAction(e, kAXRaiseAction); },
         AXError::apiDisabled},
        {"permission off: window number", untrusted,
         [](const AXUIElement& e) { return AXUIElementGetWindow(e).error; }, AXError::apiDisabled},
        {"permission off: pid", untrusted,
         [](const AXUIElement& e) { return AXUIElementGetPid(e).error; }, AXError::apiDisabled},
        {"null element", nothing,
         [](const AXUIElement&) {
             // A default-constructed element stands for null and is refused before any attribute
             // matters.
             return AXUIElementCopyAttributeValue(AXUIElement(), kAXRoleAttribute).error;
         },
         AXError::illegalArgument},
        {"closed window: read", closed, copy(kAXPositionAttribute), AXError::invalidUIElement},
        {"closed window: number", closed,
         [](const AXUIElement& e) { return AXUIElementGetWindow(e).error; },
         AXError::invalidUIElement},
        {"terminated application: read", terminated, copy(kAXTitleAttribute),
         AXError::invalidUIElement},
        {"unknown process", nothing,
         [](const AXUIElement&) {
             // An element can be made for any process number; the error appears only when it is
             // used. No application 9999 is added to the desktop.
             return AXUIElementCopyAttributeValue(AXUIElementCreateApplication(9999),
                                                  kAXWindowsAttribute)
                 .error;
         },
         AXError::invalidUIElement},
        {"unknown attribute", nothing, copy("AXNoSuchThing"), AXError::attributeUnsupported},
        {"missing subrole",
         [](SimulatedDesktop& d, uint32_t w) {
             // Reuses the number w, so the element made earlier names this replacement window. Its
             // subrole is known but has no value, which gives noValue, unlike the unknown
             // attribute above.
             SimWindow bare{w, "Bare", CGRect(0, 0, 10, 10)};
             bare.subrole.reset();
             // The old window goes first, so that its number is free for the replacement.
             d.closeWindow(w);
             d.addWindow(kPid, bare);
         },
         copy(kAXSubroleAttribute), AXError::noValue},
        {"no focused window without an active application", nothing,
         [](const AXUIElement&) {
             // The loop adds an application but never activates it, so the system-wide element has
             // no focused window to report.
             return AXUIElementCopyAttributeValue(AXUIElementCreateSystemWide(),
                                                  kAXFocusedWindowAttribute)
                 .error;
         },
         AXError::noValue},
        {"wrong value type", nothing, set(kAXPositionAttribute, CGSize(1, 1)),
         AXError::illegalArgument},
        {"position not a number", nothing, set(kAXPositionAttribute, CGPoint(nan, 0)),
         AXError::illegalArgument},
        {"read-only title", nothing, set(kAXTitleAttribute, std::string("x")),
         AXError::attributeUnsupported},
        {"unknown action", nothing,
         [](const AXUIElement& e) { return AXUIElementPerformAction(e, "AXPress"); },
         AXError::actionUnsupported},
        {"window number of an application element", nothing,
         [](const AXUIElement&) {
             // The element itself is valid, but it names an application, which has no window
             // number.
             return AXUIElementGetWindow(AXUIElementCreateApplication(kPid)).error;
         },
         AXError::illegalArgument},
    };

    for (const ErrorCase& c : cases) {
        // Adds the row's name to any failure message inside the loop, which would otherwise point
        // at the same line for every row.
        SCOPED_TRACE(c.name);
        // A desktop of its own for each case.
        SimulatedDesktop local;
        // The accessibility calls take no desktop argument and find it through this setting, so it
        // must be in place before the row's call is made.
        Desktop::setBackend(&local);
        local.addApplication(SimApplication{kPid, "com.example.editor", "Editor"});
        const uint32_t number =
            local.addWindow(kPid, SimWindow{0, "Notes", CGRect(100, 200, 400, 300)});
        // Taken before arrange runs, because the rows for closed windows and ended applications
        // need an element that was valid once.
        const AXUIElement target = local.windowElement(number);
        c.arrange(local, number);
        EXPECT_EQ(c.call(target), c.expected);
    }
    // The last local desktop was destroyed when the loop ended, so the backend must not go on
    // pointing at it.
    Desktop::setBackend(nullptr);
}

TEST_F(AXUIElementTest, WritesChangeTheWindowAndASizeBelowTheMinimumIsRaisedToIt) {
    // Each dimension is held to the minimum separately: writing 200 by 600 gives 300 by 600, with
    // the width raised and the height kept.
    desktop().setMinimumWindowSize(kPid, CGSize(300, 250));

    EXPECT_EQ(AXUIElementSetAttributeValue(element, kAXPositionAttribute, CGPoint(10, 20)),
              AXError::success);
    // Succeeds even though the size was adjusted, so a caller that needs the actual size has to
    // read it back.
    EXPECT_EQ(AXUIElementSetAttributeValue(element, kAXSizeAttribute, CGSize(200, 600)),
              AXError::success);
    EXPECT_EQ(desktop().window(window)->frame, CGRect(10, 20, 300, 600));
    EXPECT_EQ(valueAs<CGSize>(AXUIElementCopyAttributeValue(element, kAXSizeAttribute)),
              CGSize(300, 600));

    EXPECT_EQ(AXUIElementSetAttributeValue(element, kAXMinimizedAttribute, true), AXError::success);
    EXPECT_TRUE(desktop().window(window)->minimized);
}

TEST_F(AXUIElementTest, GeometryOfAMisbehavingApplicationIsReportedAsItIs) {
    // Readers convert what they get with saturating conversions; the desktop must not tidy it
    // up for them, or those conversions would go untested.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Set directly on the desktop, because a position write through an element refuses NaN with
    // illegalArgument.
    desktop().moveWindow(window, CGPoint(nan, 1e300));
    desktop().resizeWindow(window, CGSize(-std::numeric_limits<double>::infinity(), nan));

    const auto position =
        valueAs<CGPoint>(AXUIElementCopyAttributeValue(element, kAXPositionAttribute));
    const auto size = valueAs<CGSize>(AXUIElementCopyAttributeValue(element, kAXSizeAttribute));
    // Both reads must hold a value before they are dereferenced below.
    ASSERT_TRUE(position && size);
    // NaN is unequal even to itself, so it has to be tested with isnan and not by comparison.
    EXPECT_TRUE(std::isnan(position->x));
    EXPECT_EQ(position->y, 1e300);
    // A negative size is raised to zero, as by any application; NaN stays NaN.
    EXPECT_EQ(size->width, 0.0);
    EXPECT_TRUE(std::isnan(size->height));
}

TEST_F(AXUIElementTest, RaiseBringsTheWindowToTheFrontOfTheWindowList) {
    const uint32_t front = desktop().addWindow(kPid, SimWindow{0, "Front", CGRect(0, 0, 9, 9)});
    // Reads the order from the window list and not from the desktop object, so the test covers
    // what callers of that list would see.
    auto order = [] {
        std::vector<uint32_t> numbers;
        const auto list = CGWindowListCopyWindowInfo(CGWindowListOption::all, 0);
        for (const CGWindowInfo& info : *list) {
            numbers.push_back(info.number);
        }
        return numbers;
    };
    EXPECT_EQ(order(), (std::vector<uint32_t>{front, window}));

    // The raised window moves ahead of the other: the order goes from front, window to window,
    // front.
    EXPECT_EQ(AXUIElementPerformAction(element, kAXRaiseAction), AXError::success);
    EXPECT_EQ(order(), (std::vector<uint32_t>{window, front}));
}

TEST_F(AXUIElementTest, FocusedWindowIsTheActiveApplicationsFrontmostUnminimizedWindow) {
    const uint32_t front = desktop().addWindow(kPid, SimWindow{0, "Front", CGRect(0, 0, 9, 9)});
    // Needed for the system-wide query, which answers noValue while no application is active.
    desktop().activateApplication(kPid);
    auto focused = [] {
        const auto value = valueAs<AXUIElement>(AXUIElementCopyAttributeValue(
            AXUIElementCreateSystemWide(), kAXFocusedWindowAttribute));
        // Zero stands for no focused window and cannot be mistaken for the fixture's window, whose
        // number SetUp checks is not zero.
        return value ? AXUIElementGetWindow(*value).value : 0u;
    };
    EXPECT_EQ(focused(), front);

    // A minimized window is passed over even if it is frontmost, so the focus falls to the next
    // window of the same application.
    desktop().setMinimized(front, true);
    EXPECT_EQ(focused(), window);
    // The application's own element answers the same question and must agree with the system-wide
    // one.
    EXPECT_EQ(valueAs<AXUIElement>(AXUIElementCopyAttributeValue(AXUIElementCreateApplication(kPid),
                                                                 kAXFocusedWindowAttribute)),
              element);
}

} // namespace
