// Hovering the panel chrome on a real X server after a press on one of its controls: the dim
// strip dragged, the "+" and "−" buttons, a panel edge dragged and a tray entry, each pressed
// with the real pointer (XTest), which the program's tap takes. The pointer then goes over
// another panel's buttons and away again, moved as a mouse moves it (relative motion), as a
// tablet or a remote desktop does (XTest's absolute motion) and as `xdotool mousemove` does (a
// warp, which makes no input event at all): each time the buttons show their hover and the
// flyout, and each time they go again.
//
// A press on a button of a panel's bars dragged away and released, with no movement after it:
// the bars show as the place of the release says, hidden away from the chrome, that of another
// panel over its buttons. So does the dim strip's flyout after the strip was dragged, and the
// resize cursor of a panel edge after the edge was dragged. The help text of the strip or of an
// edge goes at the press of its drag and stays away while the control follows the pointer.
//
// The edge two panels share, dragged against the minimum width of the window in one of them,
// stops where that window would not follow it; the row's outer edges stay where they were.
//
// And a press on "+" while the main thread is busy: the tap holds it until the handlers have
// run, however long that takes up to its last-resort limit, so the press is never lost to
// whatever lies under the layer.

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/LayerHostWindow.h"
#include "platform/ManualClock.h"
#include "platform/NSApplication.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Desktop.h"
#include "support/ClientInPanel.h"
#include "support/QuorvaneTest.h"
#include "support/RealPointer.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"
#include "x11/CursorProbe.h"

#include <QString>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;

class PanelHoverX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // Real time: the tap's thread hands each press to Qt's event loop.
        platform::dispatch::ManualClock::uninstall();
        std::string error;
        x11_ = X11Backends::install(X11Backends::kDesktop | X11Backends::kInput, &error);
        ASSERT_TRUE(x11_) << error;
        ASSERT_TRUE(x11_->input()) << x11_->missingReason(X11Backends::kInput);
    }

    void TearDown() override {
        clients_.clear();
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    // Two panels side by side with room for a third, the layer drawn at the given dimming and
    // every handler of the chrome listening: what a person sees before reaching for a control.
    void arrange() {
        PanInfo::setArrangementCount(2);
        PanInfo(0, 0, 1, true, true, qvnshared::Rect(160, 160, 560, 640));
        PanInfo(0, 0, 2, true, true, qvnshared::Rect(760, 160, 560, 640));
        for (uint64_t slot = 1; slot <= 2; ++slot) {
            PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(slot)).calcTrackingAreas();
        }
        PanelButtonHandler::shared();
        DimmerSliderHandler::shared();
        PanelResizeMonitor::shared();
        ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
        BackgroundLayerController::shared().dimStepper.setCurrentStep(40);
        BackgroundLayerController::shared().window->requestFullRedraw(true);
        const auto plus = middle(PanInfo::panelIDFromArrangementID(2), TrackingAreas::splitButton);
        ASSERT_TRUE(plus);
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto& window = BackgroundLayerController::shared().window;
                return window->panelContainers.size() == 2 && window->hostWindow().isDrawn() &&
                       tapKnowsOf(*plus);
            },
            10s))
            << "the layer shows both panels' chrome and the tap knows where it is";
    }

    // Whether the tap has the point, in root-window coordinates, among its press regions.
    static bool tapKnowsOf(std::pair<int, int> at) {
        const platform::CGPoint point(at.first + 0.5, Screen::full().height() - at.second - 0.5);
        const auto& regions = MouseEventTapManager::shared().publishedPressRegions();
        return std::any_of(regions.begin(), regions.end(),
                           [&](const platform::CGRect& region) { return region.contains(point); });
    }

public:
    // The middle of a panel's area, in root-window coordinates; none when it has no size.
    static std::optional<std::pair<int, int>> middle(uint64_t panel, TrackingAreas area) {
        const platform::CGRect rect = PanInfo::getPanInfo(panel).getTrackingArea(area);
        if (rect.isEmpty()) {
            return std::nullopt;
        }
        return std::pair<int, int>{int(rect.midX()), int(rect.midY())};
    }

    // The middle of the area in the first panel of the arrangement where it has a size.
    static std::optional<std::pair<int, int>> middleOfFirst(TrackingAreas area) {
        for (const uint64_t panel : PanInfo::getAllArrangementKeys()) {
            if (const auto at = middle(panel, area)) {
                return at;
            }
        }
        return std::nullopt;
    }

    // A real client window in the panel's tray, minimised by its client.
    uint32_t clientInPanel(X11Probe& probe, uint64_t panel) {
        const uint32_t window =
            startClientInPanel(clients_, probe, *x11_->desktop(), panel, "Tray", "5fad56");
        if (window == 0) {
            return 0;
        }
        BackgroundLayerController::shared().window->requestFullRedraw(true);
        clients_.back()->send("iconify 0");
        return waitUntil([&] { return probe.wmState(window) == 3u; }, 5s, &probe) ? window : 0;
    }

    // Far off over the empty desktop, below and to the right of the panels, on the screen the
    // tests run on: a relative move towards a point beyond its edge never gets there.
    static std::pair<int, int> away() {
        return {screenRect().width - 40, screenRect().height - 40};
    }

    // Moves the pointer onto `at` from away from the chrome, as a mouse moves: a pointer that
    // an earlier test left there would not move, and nothing would tell the program of it.
    void moveOnto(std::pair<int, int> at) {
        ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::relative, away().first, away().second));
        ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::relative, at.first, at.second));
    }

    // A press at `at` that goes on to `to` before its release (no drag when they are the same).
    void click(std::pair<int, int> at, std::pair<int, int> to) {
        ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::absolute, at.first, at.second));
        pointer_.press();
        if (to != at) {
            // The drag goes on only once the program holds the press.
            ASSERT_TRUE(waitUntil(
                [] { return MouseEventTapManager::shared().activeHandler() != nullptr; }, 5s));
            ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::absolute, (at.first + to.first) / 2,
                                        (at.second + to.second) / 2));
            ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::absolute, to.first, to.second));
        }
        pointer_.release();
    }

protected:
    std::unique_ptr<X11Backends> x11_;
    RealPointer pointer_;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

// One control of the chrome: how to press it with the real pointer, and what shows that the
// program took the press and acted on it.
struct Control {
    const char* name;
    std::function<std::function<bool()>(PanelHoverX11Test&, X11Probe&)> press;
};

std::function<bool()> dragTheDimStrip(PanelHoverX11Test& test, X11Probe&) {
    const platform::CGRect strip = PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(1))
                                       .getTrackingArea(TrackingAreas::dimmerSlider);
    const int x = int(strip.midX());
    test.click({x, int(strip.minY() + strip.height() * 0.1)},
               {x, int(strip.minY() + strip.height() * 0.8)});
    return [] {
        return BackgroundLayerController::shared().dimStepper.currentStep() != 40;
    };
}

std::function<bool()> pressPlus(PanelHoverX11Test& test, X11Probe&) {
    const auto at = PanelHoverX11Test::middleOfFirst(TrackingAreas::splitButton);
    EXPECT_TRUE(at);
    test.click(at.value_or(std::pair{0, 0}), at.value_or(std::pair{0, 0}));
    return [] {
        return PanInfo::getArrangementCount() == 3;
    };
}

std::function<bool()> pressMinus(PanelHoverX11Test& test, X11Probe&) {
    const auto at = PanelHoverX11Test::middleOfFirst(TrackingAreas::removePanelButton);
    EXPECT_TRUE(at);
    test.click(at.value_or(std::pair{0, 0}), at.value_or(std::pair{0, 0}));
    return [] {
        return PanInfo::getArrangementCount() == 1;
    };
}

std::function<bool()> dragAPanelEdge(PanelHoverX11Test& test, X11Probe&) {
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    const auto edge = PanelHoverX11Test::middle(panel, TrackingAreas::rightEdge);
    EXPECT_TRUE(edge);
    const std::pair<int, int> at = edge.value_or(std::pair{0, 0});
    const int width = PanInfo::getWindowRect(panel).width;
    test.click(at, {at.first - 60, at.second});
    return [panel, width] {
        return PanInfo::getWindowRect(panel).width != width;
    };
}

std::function<bool()> pressATrayEntry(PanelHoverX11Test& test, X11Probe& probe) {
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    const uint32_t window = test.clientInPanel(probe, panel);
    EXPECT_NE(window, 0u);
    EXPECT_TRUE(
        waitUntil([&] { return PanInfo::getWindowsInTray(panel).size() == 1; }, 5s, &probe));
    const platform::CGRect entry = PanInfo::getWindowsInTray(panel).at(0);
    const std::pair<int, int> at{int(entry.midX()), int(entry.midY())};
    test.click(at, at);
    // It was minimised: the press brings it back.
    return [&probe, window] {
        return probe.wmState(window) == 1u;
    };
}

void PrintTo(const Control& control, std::ostream* out) {
    *out << control.name;
}

const Control kControls[] = {
    {"DimStrip", dragTheDimStrip},  {"Plus", pressPlus},
    {"Minus", pressMinus},          {"PanelEdge", dragAPanelEdge},
    {"TrayEntry", pressATrayEntry},
};

class PanelHoverAfterAPressX11Test : public PanelHoverX11Test,
                                     public ::testing::WithParamInterface<Control> {};

TEST_P(PanelHoverAfterAPressX11Test, TheNextHoverShowsAnotherPanelsButtons) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    arrange();
    const std::function<bool()> taken = GetParam().press(*this, probe);
    ASSERT_TRUE(waitUntil(taken, 5s, &probe)) << "the press did what it does";
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() == nullptr; },
                          5s, &probe))
        << "the press ended";

    // Another panel than the pressed one where one is left: the last.
    const uint64_t other =
        PanInfo::panelIDFromArrangementID(uint64_t(PanInfo::getArrangementCount()));
    const auto button = middle(other, TrackingAreas::restoreButton);
    ASSERT_TRUE(button);
    const PanelButtonHandler& chrome = PanelButtonHandler::shared();
    for (const RealPointer::Motion motion :
         {RealPointer::Motion::relative, RealPointer::Motion::absolute,
          RealPointer::Motion::warp}) {
        SCOPED_TRACE(RealPointer::name(motion));
        ASSERT_TRUE(pointer_.moveTo(motion, button->first, button->second));
        EXPECT_TRUE(waitUntil(
            [&] {
                return chrome.isButtonHovered(other, TrackingAreas::restoreButton) &&
                       chrome.hoverRegions.winGroupPanelID == other;
            },
            5s, &probe))
            << "the button and its flyout show";
        if (motion == RealPointer::Motion::warp) {
            saveScreenshot(std::string("panel-hover-x11-after-") + GetParam().name);
        }
        // Away over the empty desktop, above the panels.
        ASSERT_TRUE(pointer_.moveTo(motion, screenRect().width - 40, 40));
        EXPECT_TRUE(waitUntil(
            [&] { return !chrome.hoveredButton && chrome.hoverRegions == HoverRegions(); }, 5s,
            &probe))
            << "the button and its flyout go";
    }
}

TEST_F(PanelHoverX11Test, APressOnPlusWhileTheMainThreadIsBusyStillAddsAPanel) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    arrange();
    const auto plus = middle(PanInfo::panelIDFromArrangementID(2), TrackingAreas::splitButton);
    ASSERT_TRUE(plus);
    ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::absolute, plus->first, plus->second));

    pointer_.press();
    pointer_.release();
    // The fault itself: the main thread stalls for 300 ms (a first paint, a save, a busy
    // machine) while the press waits to be decided.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    EXPECT_TRUE(waitUntil([] { return PanInfo::getArrangementCount() == 3; }, 5s, &probe))
        << "the press was the program's";
    EXPECT_FALSE(log().contains("re-enabling")) << "the tap never gave up on the press";
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() == nullptr; },
                          5s, &probe))
        << "and its release ended it";
}

INSTANTIATE_TEST_SUITE_P(Controls, PanelHoverAfterAPressX11Test, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<Control>& info) {
                             return std::string(info.param.name);
                         });

// The flyouts of the chrome that the layer draws now, by their views' names: the bars of
// buttons above and beside each panel and the left column.
std::vector<std::string> shownFlyouts() {
    std::vector<std::string> shown;
    const platform::NSView& content = BackgroundLayerController::shared().window->contentView();
    for (const uint64_t panel : PanInfo::getAllArrangementKeys()) {
        for (const char* glass :
             {"topFlyoutGlass_", "rightBottomFlyoutGlass_", "leftFlyoutGlass_"}) {
            const std::string name = glass + std::to_string(panel);
            if (const auto view = content.subviewWithIdentifier(name); view && !view->isHidden()) {
                shown.push_back(name);
            }
        }
    }
    return shown;
}

std::string flyoutOf(uint64_t panel, TrackingAreas button) {
    const bool beside =
        button == TrackingAreas::splitButton || button == TrackingAreas::removePanelButton;
    return (beside ? "rightBottomFlyoutGlass_" : "topFlyoutGlass_") + std::to_string(panel);
}

std::string describe(const std::vector<std::string>& flyouts) {
    std::string text = "flyouts shown:";
    for (const std::string& name : flyouts) {
        text += " " + name;
    }
    return text;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A button of a panel's bars, whatever a press on it does: the pin, pop-out and thumbnail
// buttons do nothing for a panel without a window; "+" adds a panel and "−" takes one away.
struct BarButton {
    const char* name;
    TrackingAreas tracking;
};

void PrintTo(const BarButton& button, std::ostream* out) {
    *out << button.name;
}

const BarButton kBarButtons[] = {
    {"Pin", TrackingAreas::pinButton},
    {"PopOut", TrackingAreas::restoreButton},
    {"Thumbnail", TrackingAreas::thumbnailButton},
    {"Plus", TrackingAreas::splitButton},
    {"Minus", TrackingAreas::removePanelButton},
};

class BarButtonReleasedFarOffX11Test : public PanelHoverX11Test,
                                       public ::testing::WithParamInterface<BarButton> {};

// The drag of a press is the press's, not a hover: released away from the chrome, the bars go
// at once, with no further movement of the pointer to tell the program where it is.
TEST_P(BarButtonReleasedFarOffX11Test, TheBarsGoAtTheRelease) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    arrange();
    // The last panel has every button of the bars.
    const uint64_t panel = PanInfo::panelIDFromArrangementID(2);
    const auto at = middle(panel, GetParam().tracking);
    ASSERT_TRUE(at);
    const PanelButtonHandler& chrome = PanelButtonHandler::shared();
    moveOnto(*at);
    ASSERT_TRUE(waitUntil(
        [&] {
            return chrome.isButtonHovered(panel, GetParam().tracking) &&
                   contains(shownFlyouts(), flyoutOf(panel, GetParam().tracking));
        },
        5s, &probe))
        << "the button's bar shows under the pointer; " << describe(shownFlyouts());

    pointer_.press();
    ASSERT_TRUE(waitUntil([&] { return MouseEventTapManager::shared().activeHandler() == &chrome; },
                          5s, &probe))
        << "the program took the press";
    // Far off over the empty desktop, as `xdotool mousemove` puts it.
    ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::warp, away().first, away().second));
    pointer_.release();
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() == nullptr; },
                          5s, &probe))
        << "the release ended the press";

    // At once, as the press ends: the pointer's poll may yet come upon the warp and set the
    // hover by itself, but a person who held still before letting go makes no movement after it.
    EXPECT_FALSE(chrome.hoveredButton);
    EXPECT_TRUE(chrome.hoverRegions == HoverRegions());
    EXPECT_TRUE(waitUntil([] { return shownFlyouts().empty(); }, 5s, &probe))
        << describe(shownFlyouts());
    saveScreenshot(std::string("panel-bar-released-far-off-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Buttons, BarButtonReleasedFarOffX11Test, ::testing::ValuesIn(kBarButtons),
                         [](const ::testing::TestParamInfo<BarButton>& info) {
                             return std::string(info.param.name);
                         });

// A press on the chrome that the bars' handler does not take, with what shows under the pointer
// before it: the dim strip, whose press sets the dim level, in the left flyout; a panel edge,
// whose press resizes the panel, under the resize cursor.
struct DraggedControl {
    const char* name;
    TrackingAreas area;
};

void PrintTo(const DraggedControl& control, std::ostream* out) {
    *out << control.name;
}

const DraggedControl kDraggedControls[] = {
    {"DimStrip", TrackingAreas::dimmerSlider},
    {"PanelEdge", TrackingAreas::rightEdge},
};

// What the program shows of where the pointer is: the chrome's hover, its help text and the
// resize cursor.
struct ShownOfThePointer {
    bool hover = false;
    std::string helpText;
    bool resizeCursor = false;
};

// What shows as a press ends: taken at the first pointer movement the handlers hear of after the
// release, before any of them acts on it, or now when none came yet. The pointer's poll may come
// upon a warp made just before the release only after it and set the hover by itself, where a
// person who held still before letting go makes no movement after it.
class ShownAtTheRelease final : public MouseEventHandler, public MouseEventTapObserver {
public:
    explicit ShownAtTheRelease(std::function<ShownOfThePointer()> look)
        : look_(std::move(look)) {
        MouseEventTapManager::shared().registerHandler(*this);
        MouseEventTapManager::shared().registerObserver(*this);
    }
    ~ShownAtTheRelease() override {
        if (platform::SharedInstances::exists<MouseEventTapManager>()) {
            MouseEventTapManager::shared().forget(this);
        }
    }
    ShownAtTheRelease(const ShownAtTheRelease&) = delete;
    ShownAtTheRelease& operator=(const ShownAtTheRelease&) = delete;

    ShownOfThePointer shown() { return shown_ ? *shown_ : look_(); }

    // Asked before every other handler.
    int priority() const override { return 1000; }
    bool canHandle(platform::CGPoint) override { return false; }
    std::vector<platform::CGRect> pressRegions() override { return {}; }
    bool handleMouseDown(platform::CGPoint) override { return false; }
    bool handleMouseDragged(platform::CGPoint) override { return false; }
    bool handleMouseUp(platform::CGPoint) override { return false; }
    bool handleMouseMoved(platform::CGPoint) override {
        if (released_ && !shown_) {
            shown_ = look_();
        }
        return false;
    }
    void mouseEventTapDidReceive(platform::CGEventType type, platform::CGPoint,
                                 const platform::CGEvent&) override {
        released_ = released_ || type == platform::CGEventType::leftMouseUp;
    }

private:
    std::function<ShownOfThePointer()> look_;
    bool released_ = false;
    std::optional<ShownOfThePointer> shown_;
};

class DraggedControlReleasedFarOffX11Test : public PanelHoverX11Test,
                                            public ::testing::WithParamInterface<DraggedControl> {};

// The drag of the strip or of an edge is the press's, not a hover: released away from the
// chrome, the flyout, the help text and the resize cursor go at once, with no further movement
// of the pointer to tell the program where it is.
TEST_P(DraggedControlReleasedFarOffX11Test, WhatShowsGoesAtTheRelease) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    CursorProbe cursor;
    const std::vector<uint32_t> leftRight =
        cursor.glyphImage(CursorProbe::kLeftRight, away().first, away().second);
    ASSERT_FALSE(leftRight.empty()) << "XFixes answers the cursor image";
    arrange();
    // The resize cursor follows the panel edges while this program is the active one, as it is
    // after a first press on its chrome.
    platform::NSApplication::activateIgnoringOtherApps();
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    const auto at = middle(panel, GetParam().area);
    ASSERT_TRUE(at);
    moveOnto(*at);
    const PanelButtonHandler& chrome = PanelButtonHandler::shared();
    if (GetParam().area == TrackingAreas::dimmerSlider) {
        ASSERT_TRUE(waitUntil(
            [&] { return contains(shownFlyouts(), "leftFlyoutGlass_" + std::to_string(panel)); },
            5s, &probe))
            << "the strip's flyout shows under the pointer; " << describe(shownFlyouts());
    } else {
        ASSERT_TRUE(waitUntil([&] { return cursor.image() == leftRight; }, 5s, &probe))
            << "the edge's resize cursor shows under the pointer";
    }
    ASSERT_TRUE(waitUntil([&] { return !chrome.shownTooltip().empty(); }, 5s, &probe))
        << "the help text shows after the pause";

    ShownAtTheRelease atTheRelease([&] {
        return ShownOfThePointer{
            chrome.hoverLocation || chrome.hoveredButton || chrome.hoverRegions != HoverRegions(),
            chrome.shownTooltip(),
            PanelResizeMonitor::shared().currentCursor || cursor.image() == leftRight};
    });
    pointer_.press();
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() != nullptr; },
                          5s, &probe))
        << "the program took the press";
    ASSERT_NE(MouseEventTapManager::shared().activeHandler(), &chrome);
    // Far off over the empty desktop, as `xdotool mousemove` puts it.
    ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::warp, away().first, away().second));
    pointer_.release();
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() == nullptr; },
                          5s, &probe))
        << "the release ended the press";

    const ShownOfThePointer shown = atTheRelease.shown();
    EXPECT_FALSE(shown.hover) << "the chrome's hover stays where the press was";
    EXPECT_EQ(shown.helpText, "");
    EXPECT_FALSE(shown.resizeCursor);
    EXPECT_TRUE(waitUntil([] { return shownFlyouts().empty(); }, 5s, &probe))
        << describe(shownFlyouts());
    saveScreenshot(std::string("panel-control-released-far-off-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Controls, DraggedControlReleasedFarOffX11Test,
                         ::testing::ValuesIn(kDraggedControls),
                         [](const ::testing::TestParamInfo<DraggedControl>& info) {
                             return std::string(info.param.name);
                         });

class DraggedControlHelpTextX11Test : public PanelHoverX11Test,
                                      public ::testing::WithParamInterface<DraggedControl> {};

// The help text that the hover showed over the strip or an edge goes at the press, as a press on
// a button puts its own away, and stays away while the control follows the pointer: it stood by
// the moving control the whole drag. A movement after the release brings it back after the
// pause, as any hover does.
TEST_P(DraggedControlHelpTextX11Test, TheHelpTextGoesAtThePressAndStaysAwayThroughTheDrag) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    arrange();
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    const bool strip = GetParam().area == TrackingAreas::dimmerSlider;
    const platform::CGRect area = PanInfo::getPanInfo(panel).getTrackingArea(GetParam().area);
    ASSERT_FALSE(area.isEmpty());
    // The strip from high up downwards, the shared edge leftwards, in steps a hand makes.
    const std::pair<int, int> at{int(area.midX()),
                                 int(strip ? area.minY() + area.height() * 0.3 : area.midY())};
    const std::pair<int, int> step =
        strip ? std::pair{0, int(area.height() * 0.12)} : std::pair{-25, 0};
    const std::function<int()> controlState = [strip, panel] {
        return strip ? BackgroundLayerController::shared().dimStepper.currentStep()
                     : PanInfo::getWindowRect(panel).width;
    };
    const PanelButtonHandler& chrome = PanelButtonHandler::shared();
    const auto helpTextShows = [&chrome](const std::string& text) {
        return chrome.shownTooltip() == text && QToolTip::isVisible() &&
               QToolTip::text().contains(QString::fromStdString(text).toHtmlEscaped());
    };
    const auto helpTextIsAway = [&chrome] {
        return chrome.shownTooltip().empty() && !QToolTip::isVisible();
    };
    moveOnto(at);
    ASSERT_TRUE(waitUntil([&] { return !chrome.shownTooltip().empty(); }, 5s, &probe))
        << "the help text shows after the pause";
    const std::string text = chrome.shownTooltip();
    ASSERT_TRUE(waitUntil([&] { return helpTextShows(text); }, 5s, &probe));

    pointer_.press();
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() != nullptr; },
                          5s, &probe))
        << "the program took the press";
    ASSERT_NE(MouseEventTapManager::shared().activeHandler(), &chrome)
        << "the control's own handler took it";
    EXPECT_TRUE(waitUntil(helpTextIsAway, 5s, &probe)) << "the help text goes at the press";
    std::pair<int, int> point = at;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        const int before = controlState();
        point = {point.first + step.first, point.second + step.second};
        ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::relative, point.first, point.second));
        ASSERT_TRUE(waitUntil([&] { return controlState() != before; }, 5s, &probe))
            << "the control follows the pointer";
        EXPECT_TRUE(helpTextIsAway())
            << "the help text shows in the drag: " << chrome.shownTooltip();
    }
    saveScreenshot(std::string("panel-control-help-text-in-drag-") + GetParam().name);

    pointer_.release();
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() == nullptr; },
                          5s, &probe))
        << "the release ended the press";
    // Along the control, which followed the pointer.
    ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::relative, point.first, point.second + 2));
    EXPECT_TRUE(waitUntil([&] { return helpTextShows(text); }, 5s, &probe))
        << "a movement after the release brings the help text back; shown: "
        << chrome.shownTooltip();
}

INSTANTIATE_TEST_SUITE_P(Controls, DraggedControlHelpTextX11Test,
                         ::testing::ValuesIn(kDraggedControls),
                         [](const ::testing::TestParamInfo<DraggedControl>& info) {
                             return std::string(info.param.name);
                         });

// A press on the first panel's chrome released over a button of the second panel's bars.
struct ReleasedOverAnotherPanel {
    const char* name;
    TrackingAreas pressed;
    TrackingAreas releasedOver;
};

void PrintTo(const ReleasedOverAnotherPanel& press, std::ostream* out) {
    *out << press.name;
}

const ReleasedOverAnotherPanel kReleasedOverAnotherPanel[] = {
    {"Pin", TrackingAreas::pinButton, TrackingAreas::restoreButton},
    {"DimStrip", TrackingAreas::dimmerSlider, TrackingAreas::restoreButton},
    // The drag moves the edge the panels share, and with it the second panel's left side: its
    // "+" beside its right side stays where it was.
    {"PanelEdge", TrackingAreas::rightEdge, TrackingAreas::splitButton},
};

class ReleasedOverAnotherPanelX11Test
    : public PanelHoverX11Test,
      public ::testing::WithParamInterface<ReleasedOverAnotherPanel> {};

// Released over another panel's buttons, the bar of that panel shows and what the pressed one
// showed goes, as the pointer's place says.
TEST_P(ReleasedOverAnotherPanelX11Test, ThatPanelsBarShowsAtTheRelease) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    arrange();
    const uint64_t pressed = PanInfo::panelIDFromArrangementID(1);
    const uint64_t other = PanInfo::panelIDFromArrangementID(2);
    const auto at = middle(pressed, GetParam().pressed);
    const auto to = middle(other, GetParam().releasedOver);
    ASSERT_TRUE(at && to);
    const PanelButtonHandler& chrome = PanelButtonHandler::shared();
    moveOnto(*at);
    ASSERT_TRUE(waitUntil([&] { return chrome.hoverLocation.has_value(); }, 5s, &probe))
        << "the program saw the pointer on the pressed panel's chrome";

    pointer_.press();
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() != nullptr; },
                          5s, &probe));
    ASSERT_TRUE(pointer_.moveTo(RealPointer::Motion::warp, to->first, to->second));
    pointer_.release();
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() == nullptr; },
                          5s, &probe));

    EXPECT_TRUE(chrome.isButtonHovered(other, GetParam().releasedOver));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto shown = shownFlyouts();
            return contains(shown, flyoutOf(other, GetParam().releasedOver)) &&
                   std::none_of(shown.begin(), shown.end(), [&](const std::string& name) {
                       return name.ends_with("_" + std::to_string(pressed));
                   });
        },
        5s, &probe))
        << describe(shownFlyouts());
    saveScreenshot(std::string("panel-press-released-over-another-panel-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Presses, ReleasedOverAnotherPanelX11Test,
                         ::testing::ValuesIn(kReleasedOverAnotherPanel),
                         [](const ::testing::TestParamInfo<ReleasedOverAnotherPanel>& info) {
                             return std::string(info.param.name);
                         });

// The shared edge dragged so far left that the first panel would be narrower than its window's
// minimum (500 of the panel's 560, the drag asks for 440): the edge stops at the window's
// width, the first panel's left edge and the second panel's right edge stay, and each window
// fills its panel.
TEST_F(PanelHoverX11Test, ASharedEdgeDraggedAgainstAWindowsMinimumStopsThere) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    arrange();
    const uint64_t first = PanInfo::panelIDFromArrangementID(1);
    const uint64_t second = PanInfo::panelIDFromArrangementID(2);
    const qvnshared::Rect firstBefore = PanInfo::getWindowRect(first);
    const qvnshared::Rect secondBefore = PanInfo::getWindowRect(second);
    const int gap = static_cast<int>(PanInfo::getGapSize());
    std::vector<uint32_t> windows;
    for (const auto& [panel, title, minimum] :
         {std::tuple{first, "Editor", "500x200"}, std::tuple{second, "Beside", "100x100"}}) {
        const uint32_t window = startClientInPanel(
            clients_, probe, *x11_->desktop(), panel, title,
            {"--title", title, "--geometry", "520x300+40+40", "--min-size", minimum});
        ASSERT_NE(window, 0u) << title;
        windows.push_back(window);
    }
    const int minimumFrameWidth =
        500 + (probe.frameRect(windows[0])->width - probe.clientRect(windows[0])->width);

    const auto edge = middle(first, TrackingAreas::rightEdge);
    ASSERT_TRUE(edge);
    click(*edge, {edge->first - 120, edge->second});
    ASSERT_TRUE(waitUntil([] { return MouseEventTapManager::shared().activeHandler() == nullptr; },
                          5s, &probe));

    const auto panelsSettled = [&] {
        const qvnshared::Rect one = PanInfo::getWindowRect(first);
        const qvnshared::Rect two = PanInfo::getWindowRect(second);
        return std::abs(one.width - minimumFrameWidth) <= 2 && two.x == one.x + one.width + gap;
    };
    EXPECT_TRUE(waitUntil(panelsSettled, 5s, &probe))
        << "first panel " << PanInfo::getWindowRect(first).width << " wide, window minimum "
        << minimumFrameWidth << "; second panel from " << PanInfo::getWindowRect(second).x;
    const qvnshared::Rect one = PanInfo::getWindowRect(first);
    const qvnshared::Rect two = PanInfo::getWindowRect(second);
    EXPECT_EQ(one.x, firstBefore.x) << "the row's left edge stays";
    EXPECT_EQ(two.x + two.width, secondBefore.x + secondBefore.width)
        << "the row's right edge stays";
    for (size_t i = 0; i < windows.size(); ++i) {
        const qvnshared::Rect panel = PanInfo::getWindowRect(i == 0 ? first : second);
        const Rect expected{panel.x, panel.y, panel.width, panel.height};
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto frame = probe.frameRect(windows[i]);
                return frame && nearlyEqual(*frame, expected);
            },
            5s, &probe))
            << "window " << i << " at " << probe.frameRect(windows[i]).value_or(Rect{})
            << " in its panel " << expected;
    }
    saveScreenshot("panel-shared-edge-stops-at-a-windows-minimum");
}

} // namespace
