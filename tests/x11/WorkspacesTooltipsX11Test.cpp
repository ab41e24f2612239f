// The tooltips of the Workspaces screen on a real X server with a window manager, a compositor
// and the desktop layer up: the pointer rests on a view (real motion, XTest) until its tooltip
// comes up, and the screen, not only the tooltip's own window, shows the tooltip where it stands,
// a short one (a tag's chip) as well as a long one (a button's help).
//
// The screen is read as a person sees it: the root window in one GetImage (grabScreen).
// `xwd -root` is no witness: it assembles its picture window by window, and where a tooltip lies
// wholly within the window beneath it (a short one over the Explorer) it shows black there, or
// with a compositor what lies beneath; a tooltip reaching past that window's edge it shows.

#include "support/PanelRegistration.h"
#include "support/X11ScreenCapture.h"
#include "x11/WorkspacesScreenX11Fixture.h"

#include "Components/ElidedLabel.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/TagChip.h"
#include "Windows/Workspaces/WorkspaceTagsField.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quorvane::testing::x11;
using qvnshared::PanInfo;

class WorkspacesTooltipsX11Test : public WorkspacesScreenX11Fixture {
protected:
    // The tooltip Qt shows now, if one is shown.
    static QWidget* shownTooltip() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("QTipLabel") && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }

    // The pointer onto `view` and left there until its tooltip is up and mapped; the tooltip,
    // none when it did not come.
    QWidget* restOn(const QWidget* view) {
        const std::optional<QPoint> at = onScreen(view);
        if (!at) {
            return nullptr;
        }
        // In by a few pixels, as a hand arrives, then still.
        probe.movePointer(at->x() - 4, at->y());
        probe.movePointer(at->x(), at->y());
        QWidget* tip = nullptr;
        // The program's clock goes on meanwhile, as it does for a person: the views' hover
        // animations run to their end.
        const bool shown = waitFor(
            [&] {
                advance(0.05);
                tip = shownTooltip();
                // The window as it is now: Qt makes a tooltip's window anew as it shows it,
                // and the widget goes on naming the first one.
                return tip != nullptr && tip->windowHandle() != nullptr &&
                       probe.isViewable(static_cast<uint32_t>(tip->windowHandle()->winId()));
            },
            10s);
        return shown ? tip : nullptr;
    }
};

TEST_F(WorkspacesTooltipsX11Test, ShortAndLongTooltipsShowOnTheScreenWhereTheyStand) {
    // Two panels on the desktop layer, as the program shows them behind the Explorer.
    qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
    plan.fill2();
    const std::vector<qvnshared::Rect> two = plan.getAdjusted();
    ASSERT_EQ(two.size(), 2u);
    quorvane::testing::registerPanels(two);
    BackgroundLayerController::shared();
    runUntilIdle();

    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    CurrentWorkspaceView* current = screen()->currentWorkspaceView();
    // The tag typed into the tag entry, as a person adds one.
    ASSERT_TRUE(click(current->tagsField()->entryField()));
    ASSERT_TRUE(waitFor([&] { return current->tagsField()->entryField()->hasFocus(); }));
    ASSERT_EQ(runCommand("xdotool", {"type", "--delay", "0", "alpha"}).exitCode, 0);
    ASSERT_TRUE(pressKeys("Return"));
    TagChip* chip = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const auto& chips = current->tagsField()->chips();
        chip = chips.empty() ? nullptr : chips.front();
        return chip != nullptr && chip->isVisible() && chip->tag() == "alpha";
    }));

    struct Case {
        const char* name;
        const QWidget* view;
    };
    const Case cases[] = {
        {"x11-workspaces-tooltip-tag-chip", chip->label()},
        {"x11-workspaces-tooltip-new-button", current->newButton()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* tip = restOn(c.view);
        ASSERT_NE(tip, nullptr);
        EXPECT_LT(screenMatchesPainting(*tip, c.name), kMatching);
        // Away, so the next view's tooltip is a new one.
        probe.movePointer(5, 5);
        ASSERT_TRUE(waitFor([&] { return shownTooltip() == nullptr; }, 10s));
    }
}

} // namespace
