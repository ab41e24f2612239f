// A click on a panel's tray entry on a real X server: the real window of that entry, minimised
// by its client, comes back and to the front. The click is a real pointer click (XTest through
// xdotool, run beside the program's event loop) that the program's tap takes from the root
// window. A real window that opens over a panel and is pulled into it shows in the panel's tray
// at once, with no pointer anywhere near.

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/Desktop.h"
#include "platform/Input.h"
#include "platform/ManualClock.h"
#include "platform/RunningApplication.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Desktop.h"
#include "qvncore/WorkspaceManager.h"
#include "support/PanelRegistration.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace quorvane::testing::x11;
using platform::CGRect;
using platform::x11::X11Backends;
using qvnshared::PanInfo;
using qvnshared::WinInfo;

class PanelTrayX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // Real time: the tap's thread hands each press to Qt's event loop.
        platform::dispatch::ManualClock::uninstall();
        std::string error;
        x11_ = X11Backends::install(X11Backends::kDesktop | X11Backends::kInput, &error);
        ASSERT_TRUE(x11_) << error;
        ASSERT_TRUE(x11_->input()) << x11_->missingReason(X11Backends::kInput);
        desktop_ = x11_->desktop();
    }

    void TearDown() override {
        clients_.clear();
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    // A client window laid on the panel's window rectangle and registered the way the window
    // scan registers it.
    uint32_t clientInPanel(X11Probe& probe, uint64_t panel, const QString& title,
                           const QString& colour) {
        const std::vector<uint32_t> windows = clientInPanel(probe, panel, title, colour, 1);
        return windows.empty() ? 0 : windows.front();
    }
    // The same with `count` windows of one client (one application), in the order it maps them.
    std::vector<uint32_t> clientInPanel(X11Probe& probe, uint64_t panel, const QString& title,
                                        const QString& colour, int count) {
        const qvnshared::Rect r = PanInfo::getWindowRect(panel);
        auto client = std::make_unique<TestClient>(
            QStringList{"--title", title, "--geometry",
                        QString("%1x%2+%3+%4").arg(r.width).arg(r.height).arg(r.x).arg(r.y),
                        "--color", colour, "--windows", QString::number(count)});
        if (!client->start()) {
            return {};
        }
        const auto pid = static_cast<int32_t>(client->pid());
        if (!waitUntil(
                [&] {
                    return platform::RunningApplication::withProcessIdentifier(pid).has_value();
                },
                5s, &probe)) {
            return {};
        }
        for (const uint32_t window : client->windows()) {
            const auto frame = probe.frameRect(window);
            if (!frame) {
                return {};
            }
            const std::string name = probe.title(window);
            WinInfo(window, name, 0, pid, "org.example." + title.toStdString(), name,
                    CGRect(frame->x, frame->y, frame->width, frame->height));
            quorvane::testing::putWindowInPanel(panel, window);
        }
        const std::vector<uint32_t> windows = client->windows();
        clients_.push_back(std::move(client));
        return windows;
    }

    TestClient& client(size_t index) { return *clients_.at(index); }

    std::unique_ptr<X11Backends> x11_;
    platform::x11::X11Desktop* desktop_ = nullptr;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

TEST_F(PanelTrayX11Test, ATrayClickBringsTheMinimisedWindowOfThatEntryBack) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    PanInfo::setArrangementCount(1);
    PanInfo(0, 0, 1, true, true, qvnshared::Rect(360, 160, 1200, 700));
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    PanInfo::getPanInfo(panel).calcTrackingAreas();

    const uint32_t editor = clientInPanel(probe, panel, "Editor", "f2c14e");
    const uint32_t notes = clientInPanel(probe, panel, "Notes", "5fad56");
    ASSERT_NE(editor, 0u);
    ASSERT_NE(notes, 0u);

    // The layer draws the tray; its entries are where the clicks land.
    PanelButtonHandler::shared();
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    BackgroundLayerController::shared().dimStepper.setCurrentStep(40);
    BackgroundLayerController::shared().window->requestFullRedraw(true);
    ASSERT_TRUE(
        waitUntil([&] { return PanInfo::getWindowsInTray(panel).size() == 2; }, 5s, &probe));
    ASSERT_EQ(BackgroundLayerController::shared().window->getTrayWindowID(panel, 1), notes);

    client(1).send("iconify 0");
    ASSERT_TRUE(waitUntil([&] { return probe.wmState(notes) == 3u; }, 5s, &probe));
    ASSERT_TRUE(waitUntil([&] { return WinInfo::isMinimized(notes); }, 5s, &probe));
    saveScreenshot("panel-tray-x11-minimised");

    const CGRect entry = PanInfo::getWindowsInTray(panel).at(1);
    // Clicked while the program's event loop runs: the tap waits for the program's answer. On
    // a loaded machine the program may miss the tap's deadline, and the click then goes on to
    // the root window as if the program were not there; a person would click again.
    const auto restored = [&] {
        return probe.wmState(notes) == 1u && probe.isViewable(notes) &&
               probe.activeWindow() == notes;
    };
    bool back = false;
    for (int attempt = 0; attempt < 5 && !back; ++attempt) {
        ClientProgram click("xdotool",
                            {"mousemove", QString::number(static_cast<int>(entry.midX())),
                             QString::number(static_cast<int>(entry.midY())), "click", "1"});
        ASSERT_TRUE(click.start());
        back = waitUntil(restored, 3s, &probe);
    }
    EXPECT_TRUE(back) << "state " << probe.wmState(notes).value_or(0) << " active "
                      << probe.activeWindow();
    EXPECT_TRUE(probe.isViewable(editor));
    // The window manager's restore animation ends with the window back on its panel.
    const qvnshared::Rect r = PanInfo::getWindowRect(panel);
    const Rect onPanel{r.x, r.y, r.width, r.height};
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto frame = probe.frameRect(notes);
            return frame && nearlyEqual(*frame, onPanel, 40);
        },
        5s, &probe));
    saveScreenshot("panel-tray-x11-restored");
}

// Two windows of one application in a panel, another application active: a click on the tray
// entry of the window behind brings it in front with the keyboard, and the panel counts it as in
// front, as the auto-saved session then does. Activating its application gives the keyboard to
// that application's front window; raised alone, the clicked window would stand in front while
// the keyboard and the panel's count stayed with the window behind it.
TEST_F(PanelTrayX11Test, ATrayClickGivesTheKeyboardToTheWindowItBringsInFront) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    // As after the start-up preload: the list model has loaded the (empty) arrangement.
    WorkspacesTabViewModel::shared();
    Accessibility::shared(); // follows activations, as in the program
    PanInfo::setArrangementCount(1);
    PanInfo(0, 0, 1, true, true, qvnshared::Rect(360, 160, 1200, 700));
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    PanInfo::getPanInfo(panel).calcTrackingAreas();
    const uint32_t other = clientInPanel(probe, panel, "Other", "5fad56");
    const std::vector<uint32_t> editor = clientInPanel(probe, panel, "Editor", "f2c14e", 2);
    ASSERT_NE(other, 0u);
    ASSERT_EQ(editor.size(), 2u);
    PanelButtonHandler::shared();
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    BackgroundLayerController::shared().dimStepper.setCurrentStep(40);
    BackgroundLayerController::shared().window->requestFullRedraw(true);
    ASSERT_TRUE(
        waitUntil([&] { return PanInfo::getWindowsInTray(panel).size() == 3; }, 5s, &probe));
    const auto window = BackgroundLayerController::shared().window;
    ASSERT_EQ(window->getTrayWindowID(panel, 1), editor[0]);

    const auto clickEntry = [&](int index, uint32_t expected) {
        const CGRect entry = PanInfo::getWindowsInTray(panel).at(static_cast<size_t>(index));
        const auto inFront = [&] {
            for (const uint32_t behind : {other, editor[0], editor[1]}) {
                if (behind != expected &&
                    !probe.isInFront(probe.topLevel(expected), probe.topLevel(behind))) {
                    return false;
                }
            }
            return true;
        };
        // A press the tap missed on a loaded machine goes on to the window beneath; a person
        // would click again. One that was taken raised the window: from then on the keyboard
        // and the panel's count follow without another click.
        bool taken = false;
        for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
            ClientProgram click("xdotool",
                                {"mousemove", QString::number(static_cast<int>(entry.midX())),
                                 QString::number(static_cast<int>(entry.midY())), "click", "1"});
            if (!click.start()) {
                return false;
            }
            taken = waitUntil(inFront, 3s, &probe);
        }
        return taken && waitUntil(
                            [&] {
                                return probe.activeWindow() == expected &&
                                       PanInfo::getActiveWindowID(panel) == expected;
                            },
                            5s, &probe);
    };
    // The other application first, as when the person worked in it: the editor's windows stand
    // behind it, "Editor 1" (mapped last) in front of "Editor".
    ASSERT_TRUE(clickEntry(0, other)) << "active " << probe.activeWindow();
    ASSERT_TRUE(probe.isInFront(probe.topLevel(editor[1]), probe.topLevel(editor[0])));

    EXPECT_TRUE(clickEntry(1, editor[0]))
        << "active " << probe.activeWindow() << ", the panel's front "
        << PanInfo::getActiveWindowID(panel) << ", the clicked window " << editor[0];
    // Settled: nothing the activation brings later takes the front or the keyboard elsewhere.
    EXPECT_FALSE(waitUntil(
        [&] {
            return probe.activeWindow() != editor[0] ||
                   PanInfo::getActiveWindowID(panel) != editor[0];
        },
        1s, &probe));
    const auto arrangement = qvncore::WorkspaceManager::currentWorkspace().arrangement;
    ASSERT_EQ(arrangement.size(), 1u);
    ASSERT_FALSE(arrangement[0].windows().empty());
    EXPECT_EQ(arrangement[0].windows().front().number, editor[0]);
    saveScreenshot("panel-tray-x11-keyboard-to-the-clicked-window");
}

TEST_F(PanelTrayX11Test, AWindowPulledIntoAPanelShowsInItsTrayWithoutAHover) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    PanInfo::setArrangementCount(1);
    PanInfo(0, 0, 1, true, true, qvnshared::Rect(360, 160, 1200, 700));
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    PanInfo::getPanInfo(panel).calcTrackingAreas();
    const uint32_t editor = clientInPanel(probe, panel, "Editor", "f2c14e");
    ASSERT_NE(editor, 0u);
    WindowSuckManager::shared();
    BackgroundLayerController::shared().dimStepper.setCurrentStep(40);
    BackgroundLayerController::shared().window->requestFullRedraw(true);
    const auto window = BackgroundLayerController::shared().window;
    ASSERT_TRUE(waitUntil([&] { return window->getTrayWindowID(panel, 0) == editor; }, 5s, &probe));
    // Nothing redraws the layer from here on but what the model does: the pointer rests in a
    // corner, far from the panel.
    ASSERT_EQ(runCommand("xdotool", {"mousemove", "5", "5"}).exitCode, 0);

    // A new window over the panel, registered as window tracking registers it and announced as
    // it announces it; the puller moves it into the panel.
    auto client = std::make_unique<TestClient>(
        QStringList{"--title", "Terminal", "--geometry", "480x160+400+300", "--color", "5fad56"});
    ASSERT_TRUE(client->start());
    const uint32_t terminal = client->window();
    const auto pid = static_cast<int32_t>(client->pid());
    clients_.push_back(std::move(client));
    ASSERT_TRUE(waitUntil(
        [&] { return platform::RunningApplication::withProcessIdentifier(pid).has_value(); }, 5s,
        &probe));
    const auto frame = probe.frameRect(terminal);
    ASSERT_TRUE(frame);
    const CGRect rect(frame->x, frame->y, frame->width, frame->height);
    qvnshared::AppInfo(pid, "org.example.test", "Terminal");
    WinInfo(terminal, "Terminal", 0, pid, "org.example.test", "Terminal", rect);
    PanInfo(terminal, 0, 0, false, false, qvnshared::Rect(rect));
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::windowCreatedNotification, {},
        {{qvnshared::notifications::keys::window, QVariant::fromValue<uint32_t>(terminal)}});
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto tray = PanInfo::getTray(panel);
            return std::find(tray.begin(), tray.end(), terminal) != tray.end();
        },
        5s, &probe))
        << "pulled into the panel";

    EXPECT_TRUE(waitUntil(
        [&] {
            return window->getTrayWindowID(panel, 1) == terminal &&
                   PanInfo::getWindowsInTray(panel).size() == 2;
        },
        5s, &probe))
        << "the tray shows " << PanInfo::getWindowsInTray(panel).size() << " entries";
    const auto views = window->trayItemViews.find(static_cast<int64_t>(panel));
    ASSERT_NE(views, window->trayItemViews.end());
    ASSERT_GE(views->second.size(), 2u);
    EXPECT_FALSE(views->second[1]->isHidden());
    EXPECT_EQ(views->second[1]->titleField()->stringValue(), "Terminal");
    saveScreenshot("panel-tray-x11-pulled-in");
}

} // namespace
