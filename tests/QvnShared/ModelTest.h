// Fixture for the desktop model: a fresh model and simulated desktop per test, with helpers to
// start applications and windows and to register them the way window tracking does.
#pragma once

#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/QuorvaneTest.h"

#include <string>

namespace qvnshared::testing {

class ModelTest : public quorvane::testing::QuorvaneTest {
protected:
    static platform::sim::SimulatedDesktop& desktop() {
        return platform::sim::SimulatedDesktop::shared();
    }

    // Starts an application on the desktop and registers it in the model.
    static void startApp(int pid, const std::string& bundle = "com.example.app",
                         const std::string& name = "App") {
        desktop().addApplication(platform::sim::SimApplication{pid, bundle, name});
        AppInfo(pid, bundle, name);
    }

    // Opens a window on the desktop; the model does not know it yet.
    static uint32_t openWindow(int pid, CGRect frame, uint32_t number = 0,
                               const std::string& title = "Window") {
        platform::sim::SimWindow window;
        window.number = number;
        window.title = title;
        window.frame = frame;
        return desktop().addWindow(pid, window);
    }

    // Opens a window and registers it with its own invisible panel, as window tracking does.
    static uint32_t trackWindow(int pid, CGRect frame, uint32_t number = 0) {
        const uint32_t window = openWindow(pid, frame, number);
        WinInfo(window, "Window", 0, pid, AppInfo::getBundle(pid), "App", frame);
        PanInfo(window, 0, 0, false, false, Rect(frame));
        return window;
    }

    // Registers arrangement slots 1 ... rects.size() and sets the count.
    static void makeArrangement(const std::vector<Rect>& rects) {
        for (size_t i = 0; i < rects.size(); ++i) {
            PanInfo(0, 0, i + 1, true, true, rects[i]);
        }
        PanInfo::setArrangementCount(static_cast<int>(rects.size()));
    }

    static uint64_t slot(uint64_t n) { return PanInfo::panelIDFromArrangementID(n); }
};

} // namespace qvnshared::testing
