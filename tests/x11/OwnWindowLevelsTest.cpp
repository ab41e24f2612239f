// The program's own windows on a real window manager: levels above normal keep them above
// other programs' windows, our windows stay stacked in level order however they were shown, and
// the blur backdrop asks the compositor for a blur.

#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "Utilities/WindowFrame.h"
#include "Windows/Window.h"
#include "support/X11CompositingTest.h"
#include "support/X11ScreenCapture.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace quorvane::testing::x11;

namespace {

class DialogWindow : public Window {
public:
    explicit DialogWindow(int level = 26, bool usesBlur = true)
        : Window(usesBlur, true) {
        auto* widget = new QWidget(nullptr, Qt::Window);
        widget->setWindowTitle(QString("Quorvane dialog at level %1").arg(level));
        widget->resize(400, 300);
        WindowFrame::setLevel(*widget, level);
        setWindow(widget);
        preloadViewHierarchy();
    }
    uint32_t id() const { return static_cast<uint32_t>(window()->winId()); }
};

// Our windows are raised, and their backdrop blurred, by the X11 compositing answers.
class OwnWindowLevelsTest : public X11CompositingTest {
protected:
    // Position in _NET_CLIENT_LIST_STACKING, bottom first; -1 when not listed.
    int stackIndex(uint32_t window) {
        const std::vector<uint32_t> stacking = probe.stackingList();
        const auto it = std::find(stacking.begin(), stacking.end(), window);
        return it == stacking.end() ? -1 : static_cast<int>(it - stacking.begin());
    }

    bool hasState(uint32_t window, const std::string& state) {
        const std::vector<std::string> states = probe.netWmState(window);
        return std::find(states.begin(), states.end(), state) != states.end();
    }

    static QColor screenPixel(int x, int y) {
        return grabScreen(Rect{x, y, 1, 1}).pixelColor(0, 0);
    }

    // The backdrop of the dialog just shown, which comes once the dialog has painted itself; none
    // when it did not come.
    std::optional<uint32_t> backdropOnceLaid() {
        if (!waitUntil(
                [] {
                    runUntilIdle();
                    return BlurWindowController::shared().windows().size() == 1u;
                },
                5s, &probe)) {
            return std::nullopt;
        }
        return static_cast<uint32_t>(BlurWindowController::shared().windows()[0]->winId());
    }
};

TEST_F(OwnWindowLevelsTest, OurLevelsStayAboveOtherProgramsAndInLevelOrder) {
    ASSERT_TRUE(probe.hasWindowManager());
    TestClient client({"--title", "Other program", "--geometry", "500x400+300+200"});
    ASSERT_TRUE(client.start());

    // The higher level shown first, then the lower one, which the window manager activates
    // and raises: ours must still end in level order.
    DialogWindow error(27, false);
    error.show();
    DialogWindow dialog;
    const QColor bareDesktop = screenPixel(1300, 100);
    dialog.show();
    const std::optional<uint32_t> shownBackdrop = backdropOnceLaid();
    ASSERT_TRUE(shownBackdrop.has_value());
    const uint32_t backdrop = *shownBackdrop;

    // The backdrop was shown after the dialog, yet lies below it.
    ASSERT_TRUE(waitUntil([&] { return stackIndex(dialog.id()) >= 0 && stackIndex(backdrop) >= 0; },
                          5s, &probe));
    EXPECT_TRUE(waitUntil(
        [&] {
            return stackIndex(backdrop) < stackIndex(dialog.id()) &&
                   stackIndex(dialog.id()) < stackIndex(error.id());
        },
        5s, &probe));
    EXPECT_TRUE(hasState(dialog.id(), "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(hasState(backdrop, "_NET_WM_STATE_ABOVE"));

    // Another program raised to the front stays below both.
    client.send("raise 0");
    runCommand("xdotool", {"windowactivate", QString::number(client.window())});
    probe.sync();
    EXPECT_TRUE(waitUntil(
        [&] {
            return stackIndex(client.window()) >= 0 &&
                   stackIndex(client.window()) < stackIndex(backdrop);
        },
        5s, &probe));
    EXPECT_LT(stackIndex(backdrop), stackIndex(dialog.id()));
    EXPECT_LT(stackIndex(dialog.id()), stackIndex(error.id()));

    const CommandResult blur =
        runCommand("xprop", {"-id", QString::number(backdrop), "_KDE_NET_WM_BLUR_BEHIND_REGION"});
    EXPECT_NE(blur.output.find("_KDE_NET_WM_BLUR_BEHIND_REGION(CARDINAL)"), std::string::npos)
        << blur.output;

    // On screen the backdrop tints the bare desktop it covers.
    EXPECT_TRUE(waitUntil([&] { return screenPixel(1300, 100) != bareDesktop; }, 5s, &probe));
    saveScreenshot("own-window-over-blur-backdrop");

    dialog.hide();
    EXPECT_TRUE(BlurWindowController::shared().windows().empty());
    EXPECT_TRUE(waitUntil([&] { return !probe.isViewable(dialog.id()); }, 5s, &probe));
}

// The window manager raises a window a person clicks in; the backdrop eats the click, yet must not
// stay in front of the dialog it lies under, where every later click would reach it too.
TEST_F(OwnWindowLevelsTest, AClickOnTheBackdropLeavesTheDialogInFrontOfIt) {
    ASSERT_TRUE(probe.hasWindowManager());
    DialogWindow dialog;
    dialog.show();
    const std::optional<uint32_t> shownBackdrop = backdropOnceLaid();
    ASSERT_TRUE(shownBackdrop.has_value());
    const uint32_t backdrop = *shownBackdrop;
    ASSERT_TRUE(waitUntil(
        [&] {
            return stackIndex(backdrop) >= 0 && stackIndex(backdrop) < stackIndex(dialog.id()) &&
                   probe.isViewable(backdrop);
        },
        5s, &probe));

    for (int click = 0; click < 3; ++click) {
        runCommand("xdotool", {"mousemove", "40", QString::number(40 + 20 * click), "click", "1"});
        probe.sync();
        EXPECT_TRUE(waitUntil(
            [&] {
                runUntilIdle();
                return stackIndex(backdrop) < stackIndex(dialog.id());
            },
            5s, &probe))
            << "after click " << click;
    }
    saveScreenshot("own-window-after-clicks-on-its-backdrop");
    dialog.hide();
}

} // namespace
