// Fixture for window placement: a simulated desktop (one 1440 x 900 screen whose visible frame
// leaves 25 points for the menu bar), applications and windows registered the way window
// tracking registers them, arrangement panels, and a recording background window.
#pragma once

#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/InstalledApplications.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"
#include "support/RecordingBackgroundWindow.h"
#include "support/SystemLogCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvane::placement {

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using qvnshared::AppInfo;
using qvnshared::PanInfo;
using qvnshared::Rect;
using qvnshared::WinInfo;

using testing::BusRecorder;
using testing::SystemLogCapture;

class PlacementTest : public testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        backgroundWindows_ = testing::RecordingBackgroundWindow::install();
    }

    static platform::sim::SimulatedDesktop& desktop() {
        return platform::sim::SimulatedDesktop::shared();
    }
    // The desktop layer's current background window.
    testing::RecordingBackgroundWindow& background() { return *backgroundWindows_->back(); }
    const std::vector<std::shared_ptr<testing::RecordingBackgroundWindow>>&
    backgroundWindows() const {
        return *backgroundWindows_;
    }

    // Starts an application and registers it in the model. With a version the application is
    // also installed, so it has an application identifier (bundle + "-" + version).
    static void startApp(int32_t pid, const std::string& bundle, const std::string& version = "") {
        desktop().addApplication(platform::sim::SimApplication{pid, bundle, "App"});
        AppInfo(pid, bundle, "App");
        if (!version.empty()) {
            platform::InstalledApplications::shared().install(platform::InstalledApplication{
                bundle, "/Applications/" + bundle, {{"CFBundleShortVersionString", version}}});
        }
    }

    // Opens a window and registers it with its own invisible panel, as window tracking does.
    // Number 0: the desktop picks the next free one.
    static uint32_t trackWindow(int32_t pid, CGRect frame, uint32_t number = 0) {
        platform::sim::SimWindow window;
        window.number = number;
        window.title = "Window";
        window.frame = frame;
        const uint32_t added = desktop().addWindow(pid, window);
        WinInfo(added, "Window", 0, pid, AppInfo::getBundle(pid), "App", frame);
        PanInfo(added, 0, 0, false, false, Rect(frame));
        return added;
    }

    // Registers arrangement slots 1 ... rects.size(), visible and resizable, with their
    // tracking areas.
    static void makeArrangement(const std::vector<Rect>& rects) {
        PanInfo::setArrangementCount(static_cast<int>(rects.size()));
        for (size_t i = 0; i < rects.size(); ++i) {
            PanInfo(0, 0, i + 1, true, true, rects[i]);
        }
        for (size_t i = 0; i < rects.size(); ++i) {
            PanInfo::getPanInfo(slot(i + 1)).calcTrackingAreas();
        }
    }

    static uint64_t slot(uint64_t n) { return PanInfo::panelIDFromArrangementID(n); }

    static CGRect liveFrame(uint32_t window) {
        const auto sim = desktop().window(window);
        return sim ? sim->frame : CGRect::null();
    }

    static void setScreen(CGRect frame, CGRect visibleFrame) {
        desktop().setDisplays({platform::sim::SimDisplay{1, frame, visibleFrame}});
    }

private:
    std::shared_ptr<std::vector<std::shared_ptr<testing::RecordingBackgroundWindow>>>
        backgroundWindows_;
};

} // namespace quorvane::placement
