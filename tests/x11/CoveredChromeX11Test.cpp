// A control of the panel chrome with another program's window at the same place, pressed and
// hovered with the real pointer (XTest) on a real X server: the press and the hover go to what
// a person sees there. A window behind the desktop layer shows only through the dimming, under
// the control drawn over it: the control shows its hover and takes the press, and the window
// hears nothing of it and stays behind. A window in front of the layer hides the control: the
// window gets the press, and the control neither acts nor shows a hover.
//
// Each control of the chrome (the left column's button, the button group over a panel, "+" and
// "−", a tray entry, the dim slider), each with a window behind the layer that the program
// lists (as the window scan lists a normal window), a window raised in front of the layer by
// its activation, and a dialog, which the program does not list, opened in front of it. And for
// "−" a window nothing frames in front of the layer, and a window behind the layer while our
// overlay of overlap markers stands in front of everything.
//
// And a press on a window in front of a control goes to the window at once, even while the
// program's main thread is busy.

#include "Managers/ExplorerPresenter.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/ForegroundFeedbackState.h"
#include "NativeDesktopLayer/CALayer/ForegroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/Dispatch.h"
#include "platform/LayerHostWindow.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Desktop.h"
#include "support/ClientInPanel.h"
#include "support/QuorvaneTest.h"
#include "support/RecordingExplorer.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;

using quorvane::testing::RecordingExplorer;
using RootPoint = std::pair<int, int>;

// The Explorer that the left column's button opens, fresh for each test.
std::shared_ptr<RecordingExplorer>& explorer() {
    static std::shared_ptr<RecordingExplorer> recording;
    return recording;
}

uint64_t panel(uint64_t slot) {
    return PanInfo::panelIDFromArrangementID(slot);
}

// The middle of a panel's area in root-window coordinates.
RootPoint middleOf(uint64_t slot, TrackingAreas area) {
    const platform::CGRect rect = PanInfo::getPanInfo(panel(slot)).getTrackingArea(area);
    return {int(rect.midX()), int(rect.midY())};
}

// One control of the chrome: where it is, which handler takes a press on it, what shows that
// it is hovered, and what shows that a press on it acted (nothing for the pin button, which has
// nothing to act on without a browser in the panel).
struct Control {
    const char* name;
    bool inTray = false;
    std::function<RootPoint()> at;
    std::function<MouseEventHandler*()> handler;
    std::function<bool()> hovered;
    std::function<bool()> acted;
};

MouseEventHandler* buttons() {
    return &PanelButtonHandler::shared();
}

std::function<bool()> buttonHovered(uint64_t slot, TrackingAreas area) {
    return [slot, area] {
        return PanelButtonHandler::shared().isButtonHovered(panel(slot), area);
    };
}

const Control kControls[] = {
    {"LeftColumn", false, [] { return middleOf(1, TrackingAreas::workspacesButton); }, buttons,
     buttonHovered(1, TrackingAreas::workspacesButton),
     [] {
         return !explorer()->toggles.empty();
     }},
    {"ButtonGroup", false, [] { return middleOf(1, TrackingAreas::pinButton); }, buttons,
     buttonHovered(1, TrackingAreas::pinButton), nullptr},
    {"Plus", false, [] { return middleOf(2, TrackingAreas::splitButton); }, buttons,
     buttonHovered(2, TrackingAreas::splitButton),
     [] {
         return PanInfo::getArrangementCount() == 3;
     }},
    {"Minus", false, [] { return middleOf(2, TrackingAreas::removePanelButton); }, buttons,
     buttonHovered(2, TrackingAreas::removePanelButton),
     [] {
         return PanInfo::getArrangementCount() == 1;
     }},
    {"TrayEntry", true,
     [] {
         const platform::CGRect entry = PanInfo::getWindowsInTray(panel(1)).at(0);
         return RootPoint{int(entry.midX()), int(entry.midY())};
     },
     buttons, [] { return PanelButtonHandler::shared().isTrayItemHovered(panel(1), 0); }, nullptr},
    {"DimSlider", false,
     [] {
         const platform::CGRect strip =
             PanInfo::getPanInfo(panel(1)).getTrackingArea(TrackingAreas::dimmerSlider);
         return RootPoint{int(strip.midX()), int(strip.minY() + strip.height() * 0.2)};
     },
     [] { return static_cast<MouseEventHandler*>(&DimmerSliderHandler::shared()); },
     [] { return PanelButtonHandler::shared().hoverRegions.leftRegionPanelID == panel(1); },
     [] {
         return BackgroundLayerController::shared().dimStepper.currentStep() != 40;
     }},
};

// How the other program's window stands at the control.
enum class Cover {
    // Behind the layer, as the windows outside the panels stand once the program is active.
    behindTheLayer,
    // Brought in front of the layer by its activation (a click on it, a window manager's
    // shortcut).
    activatedInFront,
    // A dialog opened in front of the layer; the window scan does not list dialogs.
    dialogInFront,
    // A window no window manager frames (a menu, a notification), in front of the layer.
    unframedInFront,
    // Behind the layer, with our overlay of overlap markers shown in front of both: the overlay
    // takes no input and draws nothing over the chrome.
    behindTheLayerAndOurOverlay,
};

const char* name(Cover cover) {
    switch (cover) {
    case Cover::behindTheLayer:
        return "BehindTheLayer";
    case Cover::activatedInFront:
        return "ActivatedInFront";
    case Cover::dialogInFront:
        return "DialogInFront";
    case Cover::unframedInFront:
        return "UnframedInFront";
    case Cover::behindTheLayerAndOurOverlay:
        return "BehindTheLayerAndOurOverlay";
    }
    return "";
}

bool isSeen(Cover cover) {
    return cover == Cover::behindTheLayer || cover == Cover::behindTheLayerAndOurOverlay;
}

struct Case {
    const Control* control;
    Cover cover;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.control->name << "/" << name(c.cover);
}

// Every control behind and in front of the layer; the rarer ways a window stands there with
// "−" only.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const Control& control : kControls) {
        for (const Cover cover :
             {Cover::behindTheLayer, Cover::activatedInFront, Cover::dialogInFront}) {
            cases.push_back({&control, cover});
        }
        if (std::string(control.name) == "Minus") {
            cases.push_back({&control, Cover::unframedInFront});
            cases.push_back({&control, Cover::behindTheLayerAndOurOverlay});
        }
    }
    return cases;
}

class CoveredChromeX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // Real time: the tap's thread hands each press to Qt's event loop.
        platform::dispatch::ManualClock::uninstall();
        std::string error;
        x11_ = X11Backends::install(
            X11Backends::kDesktop | X11Backends::kInput | X11Backends::kCompositing, &error);
        ASSERT_TRUE(x11_) << error;
        ASSERT_TRUE(x11_->input()) << x11_->missingReason(X11Backends::kInput);
        explorer() = std::make_shared<RecordingExplorer>();
        ExplorerPresenter::shared().connect(explorer());
    }

    void TearDown() override {
        clients_.clear();
        platform::SharedInstances::resetAll();
        explorer().reset();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    static platform::LayerHostWindow& layer() {
        return BackgroundLayerController::shared().window->hostWindow();
    }
    static uint32_t layerWindow() { return static_cast<uint32_t>(layer().winId()); }

    // Two panels side by side with room for a third, the layer drawn and every handler of the
    // chrome listening.
    void arrange() {
        PanInfo::setArrangementCount(2);
        PanInfo(0, 0, 1, true, true, qvnshared::Rect(160, 160, 560, 640));
        PanInfo(0, 0, 2, true, true, qvnshared::Rect(760, 160, 560, 640));
        for (uint64_t slot = 1; slot <= 2; ++slot) {
            PanInfo::getPanInfo(panel(slot)).calcTrackingAreas();
        }
        PanelButtonHandler::shared();
        DimmerSliderHandler::shared();
        PanelResizeMonitor::shared();
        ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
        BackgroundLayerController::shared().dimStepper.setCurrentStep(40);
        BackgroundLayerController::shared().window->requestFullRedraw(true);
        ASSERT_TRUE(waitUntil(
            [&] {
                return BackgroundLayerController::shared().window->panelContainers.size() == 2 &&
                       layer().isDrawn();
            },
            10s));
    }

    // A window of its own in the first panel's tray, minimised by its client.
    uint32_t windowInTray(X11Probe& probe) {
        const uint32_t window =
            startClientInPanel(clients_, probe, *x11_->desktop(), panel(1), "Tray", "5fad56");
        if (window == 0) {
            return 0;
        }
        clients_.back()->send("iconify 0");
        if (!waitUntil([&] { return probe.wmState(window) == 3u; }, 5s, &probe)) {
            return 0;
        }
        BackgroundLayerController::shared().window->requestFullRedraw(true);
        return waitUntil([] { return PanInfo::getWindowsInTray(panel(1)).size() == 1; }, 5s, &probe)
                   ? window
                   : 0;
    }

    // Whether the tap has the point among its press regions.
    static bool tapKnowsOf(RootPoint at) {
        const platform::CGPoint point(at.first + 0.5, Screen::full().height() - at.second - 0.5);
        const auto& regions = MouseEventTapManager::shared().publishedPressRegions();
        return std::any_of(regions.begin(), regions.end(),
                           [&](const platform::CGRect& region) { return region.contains(point); });
    }

    // Another program's window over `at`, standing as `cover` says.
    TestClient* coverWindow(X11Probe& probe, RootPoint at, Cover cover) {
        QStringList options{"--title", "Cover", "--color", "c04040"};
        options << "--geometry" << QString("160x100+%1+%2").arg(at.first - 80).arg(at.second - 50);
        if (cover == Cover::dialogInFront) {
            options << "--type"
                    << "dialog";
        } else if (cover == Cover::unframedInFront) {
            options << "--override-redirect";
        }
        auto client = std::make_unique<TestClient>(options);
        if (!client->start()) {
            return nullptr;
        }
        TestClient* started = client.get();
        clients_.push_back(std::move(client));
        if (cover != Cover::dialogInFront && cover != Cover::unframedInFront &&
            !registerClientWindow(*started, probe, *x11_->desktop(), "Cover")) {
            return nullptr;
        }
        const uint32_t frame = probe.topLevel(started->window());
        switch (cover) {
        case Cover::behindTheLayer:
        case Cover::behindTheLayerAndOurOverlay:
            // As when the program becomes active.
            layer().orderFrontRegardless();
            if (!waitUntil([&] { return probe.isInFront(layerWindow(), frame); }, 5s, &probe)) {
                return nullptr;
            }
            if (cover == Cover::behindTheLayerAndOurOverlay && !showOverlay(probe)) {
                return nullptr;
            }
            break;
        case Cover::activatedInFront:
            layer().orderFrontRegardless();
            if (!waitUntil([&] { return probe.isInFront(layerWindow(), frame); }, 5s, &probe)) {
                return nullptr;
            }
            runCommand("xdotool", {"windowactivate", QString::number(started->window())});
            [[fallthrough]];
        case Cover::dialogInFront:
        case Cover::unframedInFront:
            if (!waitUntil([&] { return probe.isInFront(frame, layerWindow()); }, 5s, &probe)) {
                return nullptr;
            }
            break;
        }
        return started;
    }

    // The overlay with an overlap marker, in front of the layer. The marker comes from a window
    // of the first panel that sticks out across the panel's right edge, as a window too wide for
    // its panel does: the overlap indicator looks at the model again after each change and
    // would take away a marker that no window gives.
    bool showOverlay(X11Probe& probe) {
        const uint32_t wide =
            startClientInPanel(clients_, probe, *x11_->desktop(), panel(1), "Wide", "4060c0");
        if (wide == 0) {
            return false;
        }
        const qvnshared::Rect inPanel = PanInfo::getWindowRect(panel(1));
        // Into the gap between the panels, short of the second panel.
        const qvnshared::Rect sticksOut(inPanel.x, inPanel.y, inPanel.width + 30, inPanel.height);
        qvnshared::WinInfo::moveToRect(wide, sticksOut, true, true);
        // As the accessibility observer, which this test does not run, reports the move.
        qvnshared::WinInfo::setRect(wide, sticksOut);
        ForegroundLayerController::shared();
        // The redraw that follows a move has the overlap indicator look at the model again.
        BackgroundLayerController::shared().window->requestFullRedraw(false);
        const std::set<Overlap> marked{{static_cast<int64_t>(panel(1)), TrackingAreas::rightEdge}};
        const auto overlay =
            static_cast<uint32_t>(ForegroundLayerController::shared().window().winId());
        return waitUntil(
            [&] {
                return ForegroundFeedbackState::overlapIndicators() == marked &&
                       probe.isViewable(overlay) && probe.isInFront(overlay, layerWindow());
            },
            5s, &probe);
    }

    static bool noHover() {
        const PanelButtonHandler& chrome = PanelButtonHandler::shared();
        return !chrome.hoverLocation && !chrome.hoveredButton && !chrome.hoveredTrayItem &&
               chrome.hoverRegions == HoverRegions();
    }

    std::unique_ptr<X11Backends> x11_;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

class CoveredControlX11Test : public CoveredChromeX11Test,
                              public ::testing::WithParamInterface<Case> {};

TEST_P(CoveredControlX11Test, PressAndHoverGoToWhatShowsThere) {
    const Control& control = *GetParam().control;
    const Cover cover = GetParam().cover;
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    ASSERT_NO_FATAL_FAILURE(arrange());
    uint32_t trayWindow = 0;
    if (control.inTray) {
        trayWindow = windowInTray(probe);
        ASSERT_NE(trayWindow, 0u) << "a window in the tray";
    }
    const RootPoint at = control.at();
    ASSERT_TRUE(waitUntil([&] { return tapKnowsOf(at); }, 5s, &probe));
    TestClient* other = coverWindow(probe, at, cover);
    ASSERT_TRUE(other) << "the other program's window stands " << name(cover);
    const uint32_t frame = probe.topLevel(other->window());

    // Hover: first over a control nothing covers, so that the hover has something to show or
    // to put away when the pointer comes to the control.
    const RootPoint elsewhere = middleOf(2, TrackingAreas::restoreButton);
    probe.movePointer(elsewhere.first, elsewhere.second);
    ASSERT_TRUE(waitUntil(buttonHovered(2, TrackingAreas::restoreButton), 5s, &probe));
    probe.movePointer(at.first, at.second);
    const bool seen = isSeen(cover);
    if (seen) {
        EXPECT_TRUE(waitUntil(control.hovered, 5s, &probe)) << "the control shows its hover";
    } else {
        EXPECT_TRUE(waitUntil(noHover, 5s, &probe)) << "no control shows a hover or a flyout";
    }
    saveScreenshot(std::string("covered-chrome-") + control.name + "-" + name(cover));

    // A button still held would take the press into its own: the server reports no new one.
    ASSERT_FALSE(probe.isLeftButtonDown()) << "no button is held before the press";
    const int before = other->presses();
    probe.pressLeftButton();
    if (seen) {
        EXPECT_TRUE(waitUntil(
            [&] { return MouseEventTapManager::shared().activeHandler() == control.handler(); }, 5s,
            &probe))
            << "the control took the press\n"
            << probe.describeStacking();
        probe.releaseLeftButton();
        ASSERT_TRUE(waitUntil(
            [] { return MouseEventTapManager::shared().activeHandler() == nullptr; }, 5s, &probe));
        if (control.acted) {
            EXPECT_TRUE(waitUntil(control.acted, 5s, &probe)) << "the control acted";
        }
        if (control.inTray) {
            EXPECT_TRUE(waitUntil([&] { return probe.wmState(trayWindow) == 1u; }, 5s, &probe))
                << "the tray entry's window came back";
        }
        probe.sync();
        EXPECT_EQ(other->presses(), before) << "the window behind heard nothing of the press";
        EXPECT_TRUE(probe.isInFront(layerWindow(), frame))
            << "the window behind stays behind the layer\n"
            << probe.describeStacking();
    } else {
        probe.releaseLeftButton();
        EXPECT_TRUE(waitUntil([&] { return other->presses() == before + 1; }, 5s, &probe))
            << "the window in front got the press\n"
            << probe.describeStacking();
        EXPECT_EQ(MouseEventTapManager::shared().activeHandler(), nullptr);
        if (control.acted) {
            EXPECT_FALSE(control.acted()) << "the control did not act";
        }
        if (control.inTray) {
            EXPECT_EQ(probe.wmState(trayWindow), 3u) << "the tray entry's window stays minimised";
        }
    }
}

// The tap's own thread sees that the press is the window's: it goes on at once, and a busy main
// thread does not hold it up to the tap's last-resort limit.
TEST_F(CoveredChromeX11Test, APressOnAWindowInFrontOfAControlDoesNotWaitForTheMainThread) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    ASSERT_NO_FATAL_FAILURE(arrange());
    const RootPoint at = middleOf(2, TrackingAreas::removePanelButton);
    ASSERT_TRUE(waitUntil([&] { return tapKnowsOf(at); }, 5s, &probe));
    TestClient* other = coverWindow(probe, at, Cover::dialogInFront);
    ASSERT_TRUE(other);
    // The pointer's movement has the tap's regions published afresh, the layer's window with them.
    const RootPoint elsewhere = middleOf(2, TrackingAreas::restoreButton);
    probe.movePointer(elsewhere.first, elsewhere.second);
    ASSERT_TRUE(waitUntil(buttonHovered(2, TrackingAreas::restoreButton), 5s, &probe));
    probe.movePointer(at.first, at.second);
    ASSERT_TRUE(waitUntil(noHover, 5s, &probe));

    const int before = other->presses();
    probe.pressLeftButton();
    probe.releaseLeftButton();
    // The main thread is busy until the window has the press: nothing of Qt's runs meanwhile.
    const QDeadlineTimer deadline(5000);
    while (other->presses() == before && !deadline.hasExpired()) {
        other->process().waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    EXPECT_EQ(other->presses(), before + 1) << "the window got the press";
    bool caughtUp = false;
    platform::dispatch::MainQueue::async([&caughtUp] { caughtUp = true; });
    ASSERT_TRUE(waitUntil([&] { return caughtUp; }, 5s, &probe));
    EXPECT_FALSE(log().contains("re-enabling")) << "the press never waited for the main thread";
    EXPECT_EQ(PanInfo::getArrangementCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Controls, CoveredControlX11Test, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.control->name) + "_" +
                                    name(info.param.cover);
                         });

} // namespace
