// What goes with the Explorer and what stays with it, on a real X server with real clicks: the
// backdrop that dims the desktop under it and hides it on a click beside it stays as long as the
// Explorer is shown, also after the first save's confirmation came and went over it; and a sheet
// of the Explorer goes when the Explorer goes and comes back with it. The backdrop also covers
// the tray, and one press on the program's tray icon still opens its menu.

#include "x11/WorkspacesScreenX11Fixture.h"

#include "Components/AsyncActionButton.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/MenuBarManager.h"
#include "NativeDesktopLayer/CALayer/BlurContentView.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "Windows/FirstSaveDialog.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/WorkspaceNameSheet.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "platform/GlobalMouseDownMonitor.h"
#include "platform/x11/ParkedWindow.h"
#include "support/X11DamageCounter.h"
#include "support/X11PropertyLog.h"
#include "support/X11RootEvents.h"
#include "support/X11ScreenCapture.h"
#include "x11/DockedTrayIcon.h"

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace {

using namespace quorvane::testing::x11;

class ExplorerBackdropX11Test : public WorkspacesScreenX11Fixture {
protected:
    // The backdrop is on screen: its windows exist and the X server shows the first.
    bool backdropShown() {
        const std::vector<QWidget*> windows = BlurWindowController::shared().windows();
        return !windows.empty() &&
               probe.isViewable(static_cast<uint32_t>(windows.front()->winId()));
    }

    // Whether the server shows nothing of the window: its bounding shape is empty.
    static bool shapedToNothing(uint32_t window) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        auto* extents = xcb_shape_query_extents_reply(
            connection, xcb_shape_query_extents(connection, window), nullptr);
        const bool nothing = extents != nullptr && platform::x11::isShapedToNothing(*extents);
        std::free(extents);
        xcb_disconnect(connection);
        return nothing;
    }

    // A real click where nothing but the desktop is, far from the Explorer.
    void clickTheEmptyDesktop() {
        probe.movePointer(40, 1040);
        probe.pressLeftButton();
        probe.releaseLeftButton();
    }
};

TEST_F(ExplorerBackdropX11Test, AfterTheFirstSavesConfirmationTheBackdropStaysAndAClickOnItHides) {
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(waitFor([&] { return backdropShown(); }));
    ASSERT_NO_FATAL_FAILURE(typeWorkspaceName("First"));
    ASSERT_TRUE(click(screen()->currentWorkspaceView()->saveActionButton()));

    FirstSaveDialogWindow& dialog = FirstSaveDialogWindow::shared();
    ASSERT_TRUE(waitFor([&] { return dialog.isVisible(); }));
    const auto dialogWindow = static_cast<uint32_t>(dialog.window()->winId());
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return probe.opacity(dialogWindow) == 1.0; }));
    ASSERT_TRUE(click(dialog.content()->continueButton()));
    ASSERT_TRUE(waitFor([&] { return model().workspaces().size() == 1; })) << "not saved";
    ASSERT_TRUE(waitFor([&] { return !probe.isViewable(dialogWindow); }))
        << "the confirmation stayed";
    ASSERT_TRUE(waitFor([&] { return probe.activeWindow() == explorerWindow(); }))
        << "the focus went to " << probe.activeWindow() << ", not back to the Explorer";
    runUntilIdle();
    ASSERT_TRUE(explorer().isVisible());
    EXPECT_TRUE(waitFor([&] { return backdropShown(); }))
        << "the backdrop went with the confirmation";
    EXPECT_FALSE(saveScreenshot("x11-explorer-backdrop-after-first-save").isNull());

    clickTheEmptyDesktop();
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); }));
    EXPECT_TRUE(log().contains("[Explorer] Hiding: clicked blur window"));
    EXPECT_FALSE(backdropShown());
}

TEST_F(ExplorerBackdropX11Test, ASheetGoesWithItsExplorerAndComesBackWithIt) {
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    model().setIsSaveWorkspaceDialogActive(true);
    ASSERT_TRUE(
        waitFor([&] { return screen()->saveSheet() && screen()->saveSheet()->isVisible(); }));
    const QPointer<WorkspaceNameSheet> sheet = screen()->saveSheet();
    const auto sheetWindow = static_cast<uint32_t>(sheet->winId());
    ASSERT_TRUE(waitFor([&] { return probe.isViewable(sheetWindow); }));

    // The Explorer's hotkey, as a person puts it away with a sheet open.
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return !probe.isViewable(sheetWindow); }))
        << "the sheet stayed alone on the desktop";
    EXPECT_FALSE(saveScreenshot("x11-explorer-hidden-with-its-sheet").isNull());

    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitFor([&] { return explorer().isVisible(); }));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(waitFor([&] { return sheet->isVisible() && probe.isViewable(sheetWindow); }));
    EXPECT_TRUE(model().isSaveWorkspaceDialogActive());
}

// The backdrop is one tint over the whole screen, shown anew with every showing of the
// Explorer: the X server fills it where it is exposed, where the program sent the whole screen's
// pixels two or three times over (Qt's pictures of a full-screen window after each map), and what a
// person sees stays: beside the Explorer, the desktop under the tint. Among real windows of
// another program.
TEST_F(ExplorerBackdropX11Test,
       TheBackdropIsDrawnOnlyWhereTheServerExposesItAndStillTintsTheDesktop) {
    TestClient client(
        {"--title", "Beside the Explorer", "--windows", "3", "--geometry", "360x240"});
    ASSERT_TRUE(client.start());
    // The first showing makes the backdrop's window, kept hidden for the next ones.
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(waitFor([&] { return backdropShown(); }));
    auto* backdrop = dynamic_cast<BlurContentView*>(BlurWindowController::shared().windows()[0]);
    ASSERT_NE(backdrop, nullptr);
    const auto backdropWindow = static_cast<uint32_t>(backdrop->winId());
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible() && !backdropShown(); }));

    // The desktop beside the Explorer once the screen has settled without the backdrop.
    const QPoint beside(40, screenRect().height - 80);
    const QImage bare = saveScreenshot("x11-explorer-backdrop-hidden");
    ASSERT_FALSE(bare.isNull());
    const QColor under = bare.pixelColor(beside);
    X11DamageCounter drawn(backdropWindow);
    ASSERT_TRUE(drawn.ok());
    constexpr int kShowings = 3;
    for (int showing = 0; showing < kShowings; ++showing) {
        ASSERT_TRUE(pressKeys("ctrl+alt+e"));
        ASSERT_TRUE(waitUntilShown());
        ASSERT_TRUE(waitFor([&] { return backdropShown(); }));
        if (showing == 0) {
            // The tint lies over it: each channel moved from the desktop's towards the tint's.
            const QColor tint = backdrop->tint();
            auto towardsTint = [&](int shown, int bareChannel, int tintChannel) {
                return std::abs(shown - bareChannel) >= 8 &&
                       std::abs(shown - tintChannel) < std::abs(bareChannel - tintChannel);
            };
            QColor shown;
            EXPECT_TRUE(waitFor([&] {
                const QImage picture = grabScreen(Rect{beside.x(), beside.y(), 1, 1});
                shown = picture.isNull() ? QColor() : picture.pixelColor(0, 0);
                return towardsTint(shown.red(), under.red(), tint.red()) &&
                       towardsTint(shown.green(), under.green(), tint.green()) &&
                       towardsTint(shown.blue(), under.blue(), tint.blue());
            })) << "beside the Explorer "
                << shown.name().toStdString() << " over " << under.name().toStdString()
                << ", with the tint " << tint.name().toStdString();
            EXPECT_FALSE(saveScreenshot("x11-explorer-backdrop-drawn-by-the-server").isNull());
        }
        ASSERT_TRUE(pressKeys("ctrl+alt+e"));
        ASSERT_TRUE(waitFor([&] { return !explorer().isVisible() && !backdropShown(); }));
    }
    // Each showing exposes it once (more when the window manager moves it meanwhile); what the
    // server fills for that is all that is drawn.
    const double exposed = drawn.windowsExposed();
    EXPECT_GE(exposed, kShowings);
    EXPECT_LE(drawn.windowsDrawn(), exposed)
        << "the backdrop's picture was drawn more often than the server asked for it";
}

// A hidden backdrop stays with the X server, shaped to nothing: showing the Explorer again then
// costs no new full-screen window, frame and buffers. Meanwhile nothing of it shows and a click
// where it lies reaches the window under it.
TEST_F(ExplorerBackdropX11Test, AHiddenBackdropIsKeptButShowsNothingAndTakesNoClick) {
    TestClient under({"--title", "Under the backdrop", "--geometry", "300x200+40+760"});
    ASSERT_TRUE(under.start());
    // Started last, it has the keyboard: the click below must reach the other one by itself.
    TestClient focused({"--title", "Has the keyboard", "--geometry", "300x200+1500+100"});
    ASSERT_TRUE(focused.start());
    // The first showing makes the backdrop's window.
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(waitFor([&] { return backdropShown(); }));
    const auto backdrop =
        static_cast<uint32_t>(BlurWindowController::shared().windows().front()->winId());
    const uint32_t frame = probe.topLevel(backdrop);
    EXPECT_FALSE(shapedToNothing(frame));
    PropertyLog told(backdrop);
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible() && !backdropShown(); }));

    EXPECT_TRUE(probe.isViewable(backdrop)) << "kept on the server";
    // What the window manager frames it in copies its shape: the server shows nothing of either.
    EXPECT_TRUE(waitFor([&] { return shapedToNothing(backdrop) && shapedToNothing(frame); }));
    EXPECT_FALSE(saveScreenshot("x11-explorer-backdrop-parked").isNull());
    const int pressesBefore = under.presses();
    // And the program takes it for a press on another program's window, not on its own.
    int heard = 0;
    const auto monitor =
        platform::GlobalMouseDownMonitor::shared().addMonitor([&](platform::CGPoint) { ++heard; });
    probe.movePointer(190, 880);
    probe.pressLeftButton();
    probe.releaseLeftButton();
    EXPECT_TRUE(waitFor([&] { return under.presses() > pressesBefore; }))
        << "the click did not reach the window under the hidden backdrop";
    EXPECT_TRUE(waitFor([&] { return heard == 1; })) << heard << " presses heard elsewhere";

    RootEventLog events;
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(waitFor([&] { return backdropShown(); }));
    EXPECT_EQ(BlurWindowController::shared().windows().front()->winId(), backdrop);
    EXPECT_EQ(probe.topLevel(backdrop), frame) << "framed anew";
    // The window manager copies the shape once it has done what was asked before it.
    EXPECT_TRUE(waitFor([&] { return !shapedToNothing(backdrop) && !shapedToNothing(frame); }));
    // Still just behind the Explorer, where the last showing left it: a restack would have the
    // compositor draw the whole screen again for nothing.
    const uint32_t explorerFrame =
        probe.topLevel(static_cast<uint32_t>(explorer().window()->winId()));
    EXPECT_TRUE(probe.isInFront(explorerFrame, frame));
    EXPECT_EQ(events.configures(frame), 0) << events.describe({backdrop});
    // Nor was the window manager told anything new of it, which it would answer by reading the
    // window again and drawing its frame anew. (Its state is the window manager's to write: it
    // rewrites it, unchanged, when asked to drop a call for attention after a raise.)
    const std::map<std::string, int> written = told.writes();
    for (const char* name : {"_NET_WM_WINDOW_TYPE", "_MOTIF_WM_HINTS", "WM_HINTS"}) {
        EXPECT_EQ(written.count(name), 0u) << name << " written " << written.at(name) << " times";
    }
}

// The backdrop stands in front of the tray, yet one right press on the program's tray icon opens
// its menu; the Explorer goes once the menu closes. A press beside the tray puts the Explorer
// away at once.
TEST_F(ExplorerBackdropX11Test, OneRightPressOnTheTrayIconOpensItsMenu) {
    DockedTrayIcon tray;
    const std::optional<Rect> icon = tray.dock(probe);
    ASSERT_TRUE(icon);
    QSystemTrayIcon* item = MenuBarManager::shared().statusItem();
    QMenu* menu = item->contextMenu();
    ASSERT_NE(menu, nullptr);

    struct Press {
        const char* what;
        QPoint point;
        bool onTheIcon;
    };
    const Press presses[] = {
        {"on the icon", QPoint(icon->x + icon->width / 2, icon->y + icon->height / 2), true},
        {"on the empty desktop", QPoint(40, 1040), false},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.what);
        log().clear();
        ASSERT_TRUE(pressKeys("ctrl+alt+e"));
        ASSERT_TRUE(waitUntilShown());
        ASSERT_TRUE(waitFor([&] { return backdropShown(); }));
        QSignalSpy activations(item, &QSystemTrayIcon::activated);

        ASSERT_EQ(runCommand("xdotool", {"mousemove", QString::number(press.point.x()),
                                         QString::number(press.point.y()), "click", "3"})
                      .exitCode,
                  0);
        if (press.onTheIcon) {
            ASSERT_TRUE(waitFor([&] { return menu->isVisible(); })) << "no menu opened";
            ASSERT_EQ(activations.count(), 1);
            EXPECT_EQ(activations.front().at(0).value<QSystemTrayIcon::ActivationReason>(),
                      QSystemTrayIcon::Context);
            // Where the icon opens it: at the press, moved only as far as the screen edge asks.
            const QRect shown = menu->geometry();
            EXPECT_TRUE(shown.adjusted(-32, -32, 32, 32).contains(press.point))
                << "the menu opened at " << shown.x() << "," << shown.y();
            // Its left half, away from the icon, shows the menu's rows once they are painted.
            EXPECT_TRUE(waitFor([&] {
                return showsLightPixels({shown.x(), shown.y(), shown.width() / 2, shown.height()});
            })) << "the menu was not drawn";
            EXPECT_FALSE(saveScreenshot("x11-tray-menu-over-the-explorer-backdrop").isNull());
            // Still open once the screen has settled: hiding the Explorer now would close it.
            EXPECT_TRUE(menu->isVisible()) << "the menu closed by itself";
            EXPECT_TRUE(explorer().isVisible());
            ASSERT_TRUE(pressKeys("Escape"));
            ASSERT_TRUE(waitFor([&] { return !menu->isVisible(); }));
        }
        ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); })) << "the Explorer stayed";
        EXPECT_TRUE(log().contains("[Explorer] Hiding: clicked blur window"));
        EXPECT_FALSE(backdropShown());
        if (!press.onTheIcon) {
            EXPECT_FALSE(menu->isVisible());
            EXPECT_EQ(activations.count(), 0);
        }
    }
}

} // namespace
