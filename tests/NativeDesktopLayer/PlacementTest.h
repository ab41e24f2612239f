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
#include "support/QuorvaneTest.h"
#include "support/RecordingBackgroundWindow.h"

#include <QtGlobal>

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

// Names of the posts on one notification centre, in order.
class PostRecorder {
public:
    explicit PostRecorder(platform::NotificationCenter& center) {
        observer_ = platform::ScopedObserver(
            center, center.addObserver("", platform::Delivery::inlineOnPostingThread,
                                       [this](const platform::Notification& notification) {
                                           names.push_back(notification.name);
                                       }));
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& posted : names) {
            n += posted == name ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> names;

private:
    platform::ScopedObserver observer_;
};

// Qt's system-log lines written while it is alive.
class QtLogLines {
public:
    QtLogLines() {
        current() = this;
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) {
                if (current() != nullptr) {
                    current()->lines.push_back(message.toStdString());
                }
            });
    }
    ~QtLogLines() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QtLogLines(const QtLogLines&) = delete;
    QtLogLines& operator=(const QtLogLines&) = delete;

    std::vector<std::string> lines;

private:
    static QtLogLines*& current() {
        static QtLogLines* capture = nullptr;
        return capture;
    }
    QtMessageHandler previous_ = nullptr;
};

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
    static uint32_t trackWindow(int32_t pid, CGRect frame) {
        platform::sim::SimWindow window;
        window.title = "Window";
        window.frame = frame;
        const uint32_t number = desktop().addWindow(pid, window);
        WinInfo(number, "Window", 0, pid, AppInfo::getBundle(pid), "App", frame);
        PanInfo(number, 0, 0, false, false, Rect(frame));
        return number;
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
