// The program's dialogs as a person meets them on a real X server with a window manager: each
// is shown the way the program shows it, gets no frame from the window manager (or, where it
// keeps a title bar, one that cannot maximise or resize it), and is pictured from the screen
// (build/screenshots/x11-dialog-*.png) to be looked at.

#include "Utilities/LogCollector.h"
#include "Windows/AboutWindow.h"
#include "Windows/BrowserExtensionDialogWindow.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "Windows/PermissionsDialogWindow.h"
#include "Windows/StartupDialogWindow.h"
#include "Windows/SystemErrorDialogWindow.h"
#include "platform/DetachedTask.h"
#include "platform/NSApplication.h"
#include "platform/SharedInstances.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;

namespace {

class ProgramDialogsX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe.hasWindowManager());
        // Levels and raising go through the X11 answers, as in the program.
        x11_ = X11Backends::install(X11Backends::kDesktop | X11Backends::kCompositing);
        ASSERT_TRUE(x11_ && x11_->compositing());
        platform::NSApplication::setTerminateHandler([] {});
    }
    void TearDown() override {
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    // The prompt waits for an answer the test never gives; it only has to show the dialog.
    static QCoro::Task<void> promptFirstSave() {
        co_await FirstSaveDialogWindow::shared().prompt();
    }

    X11Probe probe;
    std::unique_ptr<X11Backends> x11_;
};

TEST_F(ProgramDialogsX11Test, EachDialogIsFramedOnlyAsItAsks) {
    // The About and permissions windows keep a title bar with its close button; the others
    // have none. (openbox keeps its minimise button on every titled window whatever the window
    // asks for; what the window asks for is checked: no maximising and no resizing.)
    struct Case {
        const char* name;
        bool titled;
        std::function<Window&()> show;
    };
    const std::vector<Case> cases = {
        {"crash-report", false,
         [] {
             SystemErrorDialogWindow::shared().show(
                 "Application Crash",
                 "Quorvane did not shut down properly in the previous session. This may have "
                 "been caused by an unexpected error.",
                 LogCollector::getLogDirectoryPath(), [] {});
             return std::ref<Window>(SystemErrorDialogWindow::shared());
         }},
        {"about", true,
         [] {
             AboutWindow::shared().show();
             return std::ref<Window>(AboutWindow::shared());
         }},
        {"permissions", true,
         [] {
             PermissionsDialogWindow::shared().show();
             return std::ref<Window>(PermissionsDialogWindow::shared());
         }},
        {"first-save", false,
         [] {
             platform::startDetached(promptFirstSave(), "first save prompt");
             return std::ref<Window>(FirstSaveDialogWindow::shared());
         }},
        {"browser-adapters", false,
         [] {
             BrowserExtensionDialogWindow::shared().show([] {});
             return std::ref<Window>(BrowserExtensionDialogWindow::shared());
         }},
        {"startup-choice", false,
         [] {
             StartupDialogWindow::shared().show();
             return std::ref<Window>(StartupDialogWindow::shared());
         }},
    };
    for (const Case& dialog : cases) {
        SCOPED_TRACE(dialog.name);
        Window& shown = dialog.show();
        runUntilIdle();
        ASSERT_NE(shown.window(), nullptr);
        const auto id = static_cast<uint32_t>(shown.window()->winId());
        ASSERT_TRUE(waitUntil([&] { return probe.isViewable(id); }, 5s, &probe));
        // Its entry animations and fade-in run on the test clock; the picture waits for the
        // X server to have the window opaque.
        advance(1.0);
        ASSERT_TRUE(waitUntil([&] { return probe.opacity(id) == 1.0; }, 5s, &probe));
        probe.sync();
        const std::optional<Rect> client = probe.clientRect(id);
        const std::optional<Rect> frame = probe.frameRect(id);
        ASSERT_TRUE(client && frame);
        if (dialog.titled) {
            EXPECT_GT(client->y, frame->y) << "a title bar";
            const std::string actions =
                runCommand("xprop", {"-id", QString::number(id), "_NET_WM_ALLOWED_ACTIONS"}).output;
            EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
            EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
            EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
        } else {
            EXPECT_EQ(*frame, *client) << "the window manager framed it";
        }
        EXPECT_FALSE(saveScreenshot(std::string("x11-dialog-") + dialog.name).isNull());
        shown.hide();
        ASSERT_TRUE(waitUntil([&] { return !probe.isViewable(id); }, 5s, &probe));
    }
}

} // namespace
