// Fixture for window tracking: a simulated desktop with applications and windows, the shared
// accessibility observer, a recording background window and a recorder of the workspace bus.
#pragma once

#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/DetachedTask.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"
#include "support/RecordingBackgroundWindow.h"
#include "support/SystemLogCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvane::testing {

// The helpers are static because they act on process-wide shared objects, while the two recorders
// belong to one test instance. Helpers that launch, open or scan run the loop until idle before
// returning, so a test can check the outcome on its next line.
class WindowTrackingTest : public QuorvaneTest {
protected:
    using CGPoint = platform::CGPoint;
    using CGRect = platform::CGRect;
    using CGSize = platform::CGSize;
    using PanInfo = qvnshared::PanInfo;
    using WinInfo = qvnshared::WinInfo;
    using AppInfo = qvnshared::AppInfo;

    void SetUp() override {
        QuorvaneTest::SetUp();
        // Created after the base set-up and dropped before the base teardown, so the recorder's
        // life lies inside the base fixture's.
        bus_ = std::make_unique<BusRecorder>();
        windows_ = RecordingBackgroundWindow::install();
    }

    void TearDown() override {
        bus_.reset();
        QuorvaneTest::TearDown();
    }

    static platform::sim::SimulatedDesktop& desktop() {
        return platform::sim::SimulatedDesktop::shared();
    }
    static Accessibility& accessibility() { return Accessibility::shared(); }
    BusRecorder& bus() { return *bus_; }
    // Gives the window recorded last. The list must not be empty, since back() on an empty vector
    // is undefined.
    RecordingBackgroundWindow& background() { return *windows_->back(); }

    // Launches an application the way the workspace announces it and lets the observer
    // register it.
    static void launch(int32_t pid, const std::string& bundle = "com.example.editor",
                       const std::string& name = "Editor") {
        // Called for its effect alone: the shared observer has to be there before the launch is
        // announced.
        accessibility();
        desktop().launchApplication(platform::sim::SimApplication{pid, bundle, name});
        runUntilIdle();
    }

    // Opens a window and delivers its notifications.
    static uint32_t open(int32_t pid, CGRect frame, const std::string& title = "Untitled") {
        platform::sim::SimWindow window;
        window.title = title;
        window.frame = frame;
        const uint32_t number = desktop().addWindow(pid, window);
        runUntilIdle();
        return number;
    }

    // Registers arrangement slots 1 ... rects.size(), visible and resizable.
    static void makeArrangement(const std::vector<qvnshared::Rect>& rects) {
        for (size_t i = 0; i < rects.size(); ++i) {
            // The constructor itself registers the slot, so the temporary can be dropped.
            // Numbering starts at i + 1 because arrangement ID 0 means no slot: two rects give
            // slots 1 and 2 and a count of 2.
            PanInfo(0, 0, i + 1, true, true, rects[i]);
        }
        PanInfo::setArrangementCount(static_cast<int>(rects.size()));
    }

    static uint64_t slot(uint64_t n) { return PanInfo::panelIDFromArrangementID(n); }
    static uint64_t ownPanel(uint32_t window) { return PanInfo::panelIDFromWindowID(window); }

    static CGRect liveFrame(uint32_t window) {
        const auto sim = desktop().window(window);
        // A window the desktop does not know gives the null rectangle.
        return sim ? sim->frame : CGRect::null();
    }

    // Runs a scan to its end; answers the error text, empty when it succeeded.
    static std::string scan() {
        // Both results are shared with the coroutine, so a scan still suspended when this function
        // returns does not write to dead locals. An empty text means success only if done is true
        // as well.
        auto error = std::make_shared<std::string>();
        auto done = std::make_shared<bool>(false);
        platform::startDetached(runScan(error, done), "test scan");
        runUntilIdle();
        EXPECT_TRUE(*done) << "the scan did not finish";
        return *error;
    }

    // Takes the pointers by value so that the coroutine frame holds its own references across the
    // suspension.
    static QCoro::Task<void> runScan(std::shared_ptr<std::string> error,
                                     std::shared_ptr<bool> done) {
        try {
            co_await ShareableContent::shared().scanForAppsAndWindows();
        } catch (const std::exception& e) {
            *error = e.what();
        }
        *done = true;
    }

private:
    std::unique_ptr<BusRecorder> bus_;
    std::shared_ptr<std::vector<std::shared_ptr<RecordingBackgroundWindow>>> windows_;
};

} // namespace quorvane::testing
