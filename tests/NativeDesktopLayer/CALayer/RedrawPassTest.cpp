/*
 * Checks how a redraw pass decides what to draw for a panel, and that the area it repaints stays
 * as small as the change allows. A snapshot of a panel's layout, tray and hover state is compared
 * with the one kept from the pass before, which gives nothing, hoverOnly or full. Most fixture
 * tests run pass() once to record a baseline, change one thing, run it again, and then read the
 * decisions, snapshots, display region or views it left. Those results are replaced by later
 * passes, so they must be read before the next one. The ViewTag and ViewRegistry tests cover the
 * identifiers by which a panel's views are found and removed.
 */
#include "DesktopLayerTest.h"

#include "NativeDesktopLayer/CALayer/ViewRegistry.h"
#include "NativeDesktopLayer/CALayer/ViewTag.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "platform/LayerRenderer.h"
#include "qvncore/AudioPlayer.h"

#include <QPainter>

#include <functional>

namespace quorvane::layer {
namespace {

using qvnshared::TrackingAreas;
using Decision = PanelRedrawDecision;

class RedrawPassTest : public DesktopLayerTest {
protected:
    // A panel missing from the last pass fails the expectation but still yields a value, so the
    // end iterator is never dereferenced and the rest of the test runs on.
    static Decision decisionFor(uint64_t panel) {
        const auto& decisions = window().lastPassDecisions();
        const auto found = decisions.find(static_cast<int64_t>(panel));
        EXPECT_NE(found, decisions.end()) << panel;
        return found == decisions.end() ? Decision::nothing : found->second;
    }
    // Counts the requests for sound 33 in the player's whole log, so a test that wants an exact
    // number has to clear the log first.
    static int panelSounds() {
        int count = 0;
        for (const auto& request : qvncore::AudioPlayer::playedSounds()) {
            count += request.sound == 33 ? 1 : 0;
        }
        return count;
    }
};

// The state that the decision table changes case by case. The tray needs its two entries: one case
// removes the last window ID and another rewrites the title at index 1.
PanelRenderSnapshot baseSnapshot() {
    PanelRenderSnapshot snapshot;
    snapshot.panelID = 7;
    snapshot.arrangementID = 1;
    snapshot.isRightmost = true;
    snapshot.panelRect = CGRect(90, 90, 420, 320);
    snapshot.windowRect = CGRect(100, 100, 400, 300);
    snapshot.tray.windowIDs = {11, 12};
    snapshot.tray.windowTitles = {"One", "Two"};
    snapshot.tray.windowRect = snapshot.windowRect;
    return snapshot;
}

// Any difference in layout, corners or tray asks for a full redraw, and a difference in hover
// state alone for hoverOnly. When both differ, full wins, as the last case shows by changing
// topButtonsVisible and isRightmost together.
TEST(PanelRedrawDecisionTest, DecisionTable) {
    struct Case {
        const char* change;
        std::function<void(PanelRenderSnapshot&)> apply;
        Decision decision;
    };
    const std::vector<Case> cases = {
        {"nothing", [](auto&) {}, Decision::nothing},
        {"corner", [](auto& s) { s.neighborRoundedCorners.topRight = false; }, Decision::full},
        {"panel rect", [](auto& s) { s.panelRect.size.width += 1; }, Decision::full},
        {"window rect", [](auto& s) { s.windowRect.origin.y -= 1; }, Decision::full},
        {"slot", [](auto& s) { s.arrangementID = 2; }, Decision::full},
        {"rightmost", [](auto& s) { s.isRightmost = false; }, Decision::full},
        {"tray window", [](auto& s) { s.tray.windowIDs.pop_back(); }, Decision::full},
        {"tray title", [](auto& s) { s.tray.windowTitles[1] = "Three"; }, Decision::full},
        {"tray rect", [](auto& s) { s.tray.windowRect.size.height = 1; }, Decision::full},
        {"flyout", [](auto& s) { s.hover.leftFlyoutVisible = true; }, Decision::hoverOnly},
        {"button", [](auto& s) { s.hover.hoveredButtonRawValue = 26; }, Decision::hoverOnly},
        {"tray item", [](auto& s) { s.hover.hoveredTrayIndex = 0; }, Decision::hoverOnly},
        {"layout and hover",
         [](auto& s) {
             s.hover.topButtonsVisible = true;
             s.isRightmost = false;
         },
         Decision::full},
    };
    for (const Case& c : cases) {
        // Both sides start from a fresh base snapshot, so a change made by one case cannot leak
        // into the next.
        PanelRenderSnapshot next = baseSnapshot();
        c.apply(next);
        EXPECT_EQ(decidePanelRedraw(baseSnapshot(), next), c.decision) << c.change;
    }
    // With no earlier snapshot there is nothing to compare with, so a panel drawn for the first
    // time gets a full redraw even though no field has changed.
    EXPECT_EQ(decidePanelRedraw(std::nullopt, baseSnapshot()), Decision::full);
}

TEST_F(RedrawPassTest, ASecondPassWithNothingChangedDrawsNothing) {
    standardArrangement(2);
    windowInPanel(slot(1), 700, "Editor");
    pass();
    EXPECT_EQ(decisionFor(slot(1)), Decision::full);
    EXPECT_EQ(decisionFor(slot(2)), Decision::full);
    pass();
    EXPECT_EQ(decisionFor(slot(1)), Decision::nothing);
    EXPECT_EQ(decisionFor(slot(2)), Decision::nothing);
}

// A window closing in one panel repaints that panel's chrome, not the screen, and the dimming's
// cut-outs, the same as before, are not made again.
TEST_F(RedrawPassTest, AWindowClosingInAPanelRepaintsOnlyThatPanel) {
    standardArrangement(2);
    windowInPanel(slot(1), 700, "Editor");
    const uint32_t closing = windowInPanel(slot(1), 701, "Viewer");
    windowInPanel(slot(2), 702, "Mail");
    // Making the dimming marks the whole window for display. This is the contrast for the later
    // rebuild with unchanged cut-outs, which must leave the dimming as it is.
    window().rebuildBackgroundLayer(BackgroundWindow::BackgroundLayerMode::dim, true);
    const QRect whole(QPoint(0, 0), window().hostWindow().size());
    EXPECT_EQ(window().lastDisplayRegion(), QRegion(whole));
    pass();
    // What the other panel paints: its layers and its views.
    const double height = window().hostWindow().height();
    const auto other = static_cast<int64_t>(slot(2));
    // Starts with what the panel's container layer paints. The panel's views are not in that
    // container but directly under the content view, so the loop below picks them out by the panel
    // ID in their identifiers and unites their bounds.
    QRect otherPanel =
        platform::LayerRenderer::paintedBounds(*window().panelContainers.at(other), height);
    for (const auto& view : window().contentView().subviews()) {
        if (ViewTag::panelID(view->identifier) == other) {
            otherPanel |= platform::LayerRenderer::paintedBounds(*view->layer(), height);
        }
    }
    ASSERT_FALSE(otherPanel.isEmpty());
    // Qt gives an image a new cache key when its contents are altered or replaced, so an equal key
    // later shows that the dimming was not painted again.
    const qint64 dimming = window().backgroundLayer->contents.cacheKey();

    // Slot 1 still holds the Editor window, so the panel and its cut-out keep their size and only
    // the tray's contents change.
    WinInfo::eraseContainerEntry(closing);
    window().rebuildBackgroundLayer(BackgroundWindow::BackgroundLayerMode::dim, true);
    pass();

    EXPECT_EQ(decisionFor(slot(1)), Decision::full);
    EXPECT_EQ(decisionFor(slot(2)), Decision::nothing);
    EXPECT_EQ(window().backgroundLayer->contents.cacheKey(), dimming);
    const QRegion repainted = window().lastDisplayRegion();
    EXPECT_FALSE(repainted.isEmpty());
    // The region has to lie inside the window, be smaller than it, and miss the middle of what the
    // other panel paints. Without the last check, a region covering both panels but not the whole
    // screen would pass.
    EXPECT_TRUE(whole.contains(repainted.boundingRect()));
    EXPECT_NE(repainted.boundingRect(), whole);
    EXPECT_FALSE(repainted.contains(otherPanel.center()));

    // A pass that changes nothing repaints nothing; cut-outs that move make the dimming again.
    pass();
    EXPECT_TRUE(window().lastDisplayRegion().isEmpty());
    // Setting the rectangle through this object is enough: the rebuild sees the moved cut-out
    // without a separate write back, and so makes a new image and marks the whole window.
    PanInfo moved = PanInfo::getPanInfo(slot(2));
    moved.setWindowRect(Rect(760, 60, 600, 700));
    window().rebuildBackgroundLayer(BackgroundWindow::BackgroundLayerMode::dim, true);
    EXPECT_NE(window().backgroundLayer->contents.cacheKey(), dimming);
    EXPECT_EQ(window().lastDisplayRegion(), QRegion(whole));

    // A panel against the screen's edge asks for nothing outside the window.
    PanInfo edge = PanInfo::getPanInfo(slot(1));
    // The chrome surrounds the window rectangle, so with that rectangle starting at 0, 0 part of
    // the frame would fall at negative coordinates. The region must be cut to the window's bounds.
    edge.setWindowRect(Rect(0, 0, 700, 900));
    pass();
    EXPECT_EQ(decisionFor(slot(1)), Decision::full);
    EXPECT_FALSE(window().lastDisplayRegion().isEmpty());
    EXPECT_TRUE(whole.contains(window().lastDisplayRegion().boundingRect()));
}

// With many windows a panel's tray grows past its window, up to its neighbour. A window closing
// there repaints the panel and its tray, not the band of screen between them with the
// neighbour's chrome, and what it repaints shows the same as a repaint of the whole screen.
TEST_F(RedrawPassTest, AWindowClosingInACrowdedTrayRepaintsThatPanelAndItsTrayOnly) {
    // Forty windows make the tray wide enough to reach the neighbour. The two assertions on the
    // strip's size below check this first, since in a short tray the test would prove nothing.
    standardArrangement(2);
    std::vector<uint32_t> crowded;
    for (int i = 0; i < 40; ++i) {
        crowded.push_back(windowInPanel(slot(1), 700, "Document " + std::to_string(i)));
    }
    windowInPanel(slot(2), 702, "Mail");
    pass();
    const double height = window().hostWindow().height();
    const auto other = static_cast<int64_t>(slot(2));
    const QRect otherFrame = platform::LayerRenderer::paintedBounds(
        *view("panelFrameGlass_" + id(slot(2)))->layer(), height);
    const auto strip = view("trayGlass_" + id(slot(1)));
    ASSERT_TRUE(strip);
    const QRect stripBefore = platform::LayerRenderer::paintedBounds(*strip->layer(), height);
    ASSERT_GT(stripBefore.width(), PanInfo::getPanInfo(slot(1)).getWindowCGRect().width())
        << "the tray stays under its window";
    // QRect::right() is the last column inside the rectangle, so a gap of at most one column is
    // accepted: a strip ending at column 99 passes with a frame starting at 101, but not with one
    // starting at 102.
    ASSERT_GE(stripBefore.right() + 2, otherFrame.left())
        << "the tray stops short of the neighbour";
    const QImage before = window().snapshot();

    WinInfo::eraseContainerEntry(crowded[17]);
    pass();

    EXPECT_EQ(decisionFor(slot(1)), Decision::full);
    EXPECT_EQ(decisionFor(other), Decision::nothing);
    const QRegion repainted = window().lastDisplayRegion();
    // Subtracting the repainted region from the old strip must leave nothing. If the strip gets
    // narrower, its former ends have to be repainted too, or stale pixels would stay there.
    EXPECT_TRUE((QRegion(stripBefore) - repainted).isEmpty());
    EXPECT_FALSE(repainted.contains(otherFrame.center()));
    const QImage after = window().snapshot();
    QImage partial = before;
    {
        // Copies the new picture over the old one, but only inside the repainted region, as the
        // screen would be updated. Source mode replaces pixels together with their alpha; the
        // default mode would blend translucent chrome over the old pixels. Any change outside the
        // region then makes the two images differ.
        QPainter painter(&partial);
        painter.setClipRegion(repainted);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, after);
    }
    EXPECT_EQ(partial, after);
}

// The middle of three panels is pointed at, so a hover change that spread to a neighbour on either
// side would show in the decisions.
TEST_F(RedrawPassTest, HoveringOnePanelsButtonGroupRedrawsOnlyItsHover) {
    standardArrangement(3);
    pass();
    pointAt(slot(2), TrackingAreas::buttonGroup);
    pass(true);
    EXPECT_EQ(decisionFor(slot(1)), Decision::nothing);
    EXPECT_EQ(decisionFor(slot(2)), Decision::hoverOnly);
    EXPECT_EQ(decisionFor(slot(3)), Decision::nothing);
    EXPECT_TRUE(
        window().lastRenderSnapshots.at(static_cast<int64_t>(slot(2))).hover.topButtonsVisible);
    EXPECT_TRUE(
        shows(ViewTag::makeIdentifier(static_cast<int64_t>(slot(2)), ViewTag::ViewType::buttonIcon,
                                      TrackingAreas::restoreButton)));
    EXPECT_FALSE(
        shows(ViewTag::makeIdentifier(static_cast<int64_t>(slot(1)), ViewTag::ViewType::buttonIcon,
                                      TrackingAreas::restoreButton)));
}

TEST_F(RedrawPassTest, TheLeftColumnShowsFlyoutsEverywhereWithOneSound) {
    standardArrangement(3);
    pass();
    // Drops whatever the first pass may have logged, so that the count below starts from the
    // pointer entering the column.
    qvncore::AudioPlayer::clearPlayedSounds();
    pointAt(slot(1), TrackingAreas::leftColumn);
    pass(true);
    for (uint64_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(decisionFor(slot(n)), Decision::hoverOnly) << n;
        const auto& hover = window().lastRenderSnapshots.at(static_cast<int64_t>(slot(n))).hover;
        EXPECT_TRUE(hover.topButtonsVisible) << n;
        // The hover state is set on all three panels, although the add/remove flyout is drawn only
        // on the rightmost one. The left flyout differs: its flag is set for slot 1 alone.
        EXPECT_TRUE(hover.addRemoveVisible) << n;
        EXPECT_EQ(hover.leftFlyoutVisible, n == 1) << n;
    }
    EXPECT_EQ(panelSounds(), 1);
    // Staying there plays nothing more.
    pass(true);
    EXPECT_EQ(panelSounds(), 1);
    EXPECT_TRUE(shows("leftFlyoutGlass_" + id(slot(1))));
    EXPECT_TRUE(window().dimSlider && !window().dimSlider->isHidden());
}

TEST_F(RedrawPassTest, DuringAnEdgeDragNoFlyoutShowsButTheLeftTriggerFollows) {
    standardArrangement(2);
    pointAt(slot(1), TrackingAreas::leftColumn);
    // Setting the dragged panel's ID is all it takes to put the layer in its dragging state. The
    // states are then built directly, without a pass, so nothing is drawn here.
    PanelResizeMonitor::shared().draggedPanelID = slot(2);
    const auto states = window().buildPanelRenderStates(true);
    ASSERT_EQ(states.size(), 2u);
    for (const PanelRenderState& state : states) {
        EXPECT_TRUE(state.hover.leftTriggerActive);
        EXPECT_FALSE(state.hover.leftFlyoutVisible);
        EXPECT_FALSE(state.hover.topButtonsVisible);
        EXPECT_FALSE(state.hover.addRemoveVisible);
        // Whether a button should show follows the trigger and not the flyout: saveButton is
        // reported as shown while leftFlyoutVisible is false.
        EXPECT_TRUE(state.hover.shouldShowButton(TrackingAreas::saveButton));
    }
    EXPECT_TRUE(states[0].hover.isHoveringLeftRegion);
}

TEST_F(RedrawPassTest, WithoutPanelsAllChromeGoes) {
    standardArrangement(2);
    windowInPanel(slot(1), 700, "Editor");
    pass();
    ASSERT_FALSE(window().contentView().subviews().empty());
    // Only the count drops to 0; the entries of the two panels and the window stay in place. The
    // pass must go by the count and remove containers, snapshots, tray items, views and layers.
    PanInfo::setArrangementCount(0);
    pass();
    EXPECT_TRUE(window().panelContainers.empty());
    EXPECT_TRUE(window().lastRenderSnapshots.empty());
    EXPECT_TRUE(window().trayItemWindowIDs.empty());
    EXPECT_TRUE(window().contentView().subviews().empty());
    EXPECT_EQ(window().panelLayer->sublayers().size(), 0u);
}

TEST_F(RedrawPassTest, RemovingTheRightmostPanelMovesTheAddRemoveFlyout) {
    standardArrangement(3);
    pointAt(slot(3), TrackingAreas::addRemoveGroup);
    pass();
    ASSERT_TRUE(shows("rightBottomFlyoutGlass_" + id(slot(3))));
    // The entry is erased and the count lowered before the next pass, so that pass sees two
    // panels. Slot 2 has become the rightmost one, which is a layout change and therefore a full
    // redraw.
    PanInfo::eraseContainerEntry(slot(3));
    PanInfo::setArrangementCount(2);
    pass();
    EXPECT_EQ(decisionFor(slot(2)), Decision::full);
    pointAt(slot(2), TrackingAreas::addRemoveGroup);
    pass(true);
    EXPECT_EQ(window().panelContainers.count(static_cast<int64_t>(slot(3))), 0u);
    EXPECT_EQ(view("panelFrameGlass_" + id(slot(3))), nullptr);
    EXPECT_TRUE(shows("rightBottomFlyoutGlass_" + id(slot(2))));
    EXPECT_TRUE(shows(ViewTag::makeIdentifier(
        static_cast<int64_t>(slot(2)), ViewTag::ViewType::buttonIcon, TrackingAreas::splitButton)));
}

TEST_F(RedrawPassTest, AddingAPanelTakesTheOldRightmostPanelsSeparatorAway) {
    // The separator's identifier ends in the number of the button area it belongs to, after the
    // panel's ID, so this suffix is added to both panels' names below.
    const std::string removeButton =
        "_" + std::to_string(static_cast<int>(TrackingAreas::removePanelButton));
    standardArrangement(2);
    pointAt(slot(2), TrackingAreas::addRemoveGroup);
    pass();
    ASSERT_TRUE(shows("rightSeparator_" + id(slot(2)) + removeButton));
    standardArrangement(3);
    pointAt(slot(3), TrackingAreas::addRemoveGroup);
    pass();
    EXPECT_TRUE(shows("rightSeparator_" + id(slot(3)) + removeButton));
    EXPECT_FALSE(shows("rightSeparator_" + id(slot(2)) + removeButton))
        << "drawn over the new panel";
}

TEST_F(RedrawPassTest, ADetachedWindowLeavesTheTrayAndForcesAFullRedraw) {
    standardArrangement(1);
    windowInPanel(slot(1), 700, "Editor");
    const uint32_t second = windowInPanel(slot(1), 700, "Notes");
    pass();
    // The second pass settles the panel at nothing, so the full redraw that follows can only come
    // from the detachment.
    pass();
    ASSERT_EQ(decisionFor(slot(1)), Decision::nothing);
    // Having the window's ID as a key is what marks it as detached; the null value does not matter
    // here.
    DetachedWindowManager::shared().detachedWindows[second] = nullptr;
    pass();
    EXPECT_EQ(decisionFor(slot(1)), Decision::full);
    EXPECT_EQ(window().lastRenderSnapshots.at(static_cast<int64_t>(slot(1))).tray.windowIDs.size(),
              1u);
}

// One window gives 2, since it is counted once as the panel's main window and once as a tray
// entry. Minimizing it or hiding its application removes both counts, which gives 0 and not 1. The
// optional second argument caps the result.
TEST_F(RedrawPassTest, VisibleWindowsCountTheMainWindowAgainWhenItIsInTheTray) {
    standardArrangement(1);
    const uint32_t main = windowInPanel(slot(1), 700, "Editor");
    EXPECT_EQ(window().countVisibleWindows(PanInfo::getPanInfo(slot(1))), 2);
    // The chrome asks only whether there are none, one or more.
    EXPECT_EQ(window().countVisibleWindows(PanInfo::getPanInfo(slot(1)), 1), 1);
    desktop().setMinimized(main, true);
    EXPECT_EQ(window().countVisibleWindows(PanInfo::getPanInfo(slot(1))), 0);
    desktop().setMinimized(main, false);
    desktop().hideApplication(700);
    EXPECT_EQ(window().countVisibleWindows(PanInfo::getPanInfo(slot(1))), 0);
}

TEST_F(RedrawPassTest, TopmostVisibleWindowSkipsHiddenAndDetachedWindows) {
    standardArrangement(1);
    const uint32_t main = windowInPanel(slot(1), 700, "Editor");
    const uint32_t back = windowInPanel(slot(1), 701, "Notes");
    // The higher number is nearer the front, so main at 5 is chosen before back at 3. Once main is
    // detached back is next, and with its order set to 0 no candidate is left although the window
    // is still visible.
    WinInfo::setZOrder(main, 5);
    WinInfo::setZOrder(back, 3);
    EXPECT_EQ(window().getTopmostVisibleWindow(PanInfo::getPanInfo(slot(1))), main);
    DetachedWindowManager::shared().detachedWindows[main] = nullptr;
    EXPECT_EQ(window().getTopmostVisibleWindow(PanInfo::getPanInfo(slot(1))), back);
    WinInfo::setZOrder(back, 0);
    // Windows never brought to front are never chosen.
    EXPECT_EQ(window().getTopmostVisibleWindow(PanInfo::getPanInfo(slot(1))), std::nullopt);
}

// An identifier is the type's name, the panel's ID and, if given, the area's number, joined by
// underscores. Reading the ID back takes the part between the first underscore and the next one or
// the end, and that whole part must be a number: tray_4x gives none, while x_-3_1 gives -3.
TEST(ViewTagTest, IdentifiersAndTheirPanelIDs) {
    EXPECT_EQ(ViewTag::makeIdentifier(42, ViewTag::ViewType::flyout), "flyout_42");
    EXPECT_EQ(ViewTag::makeIdentifier(42, ViewTag::ViewType::buttonGlass,
                                      TrackingAreas::workspacesButton),
              "buttonGlass_42_25");
    struct Case {
        const char* identifier;
        std::optional<int64_t> panelID;
    };
    for (const Case c :
         {Case{"flyout_42", 42}, Case{"buttonIcon_4_25", 4}, Case{"trayButton_14_3", 14},
          Case{"title_", std::nullopt}, Case{"title", std::nullopt}, Case{"tray_4x", std::nullopt},
          Case{"x_-3_1", -3}, Case{"", std::nullopt}}) {
        EXPECT_EQ(ViewTag::panelID(c.identifier), c.panelID) << c.identifier;
    }
}

// Clearing panel 4 must remove flyout_4 and buttonIcon_4_25 and leave the other three. A search
// for the text _4 would also take flyout_42, and buttonIcon_44_4 would be lost if the trailing
// area number were taken for the panel.
TEST(ViewRegistryTest, PanelCachesAreClearedByTheExactPanelID) {
    auto content = std::make_shared<NSView>(CGRect(0, 0, 100, 100));
    ViewRegistry registry(content);
    for (const char* identifier :
         {"flyout_4", "flyout_42", "flyout_14", "buttonIcon_4_25", "buttonIcon_44_4"}) {
        // The registry gives the new view its identifier but does not attach it; adding it to the
        // content view is the caller's step.
        auto view = registry.view<NSView>(identifier, [] { return std::make_shared<NSView>(); });
        content->addSubview(view);
    }
    registry.clearCacheForPanel(4);
    EXPECT_EQ(registry.cacheSize(), 3u);
    std::vector<std::string> left;
    for (const auto& view : content->subviews()) {
        left.push_back(view->identifier);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"flyout_42", "flyout_14", "buttonIcon_44_4"}));
}

TEST(ViewRegistryTest, ACachedViewTakenOutIsFoundAgain) {
    auto content = std::make_shared<NSView>(CGRect(0, 0, 100, 100));
    ViewRegistry registry(content);
    auto made = registry.view<platform::NSTextField>(
        "title_7", [] { return std::make_shared<platform::NSTextField>(); });
    // The view is found through the cache alone, as it has no superview yet. A lookup that
    // searched only the content view would miss it, and a second view could be made under the same
    // identifier.
    EXPECT_EQ(registry.existing<NSView>("title_7"), made);
    EXPECT_EQ(made->superview(), nullptr);
    // Asked for another class: none.
    EXPECT_EQ(registry.existing<platform::NSImageView>("title_7"), nullptr);
    // The opposite case: this view was not made by the registry, and is found by its identifier
    // among the content view's subviews.
    auto found = std::make_shared<NSView>();
    found->identifier = "flyout_7";
    content->addSubview(found);
    EXPECT_EQ(registry.existing<NSView>("flyout_7"), found);
    registry.removeAll([](NSView& view) { return view.identifier == "flyout_7"; });
    EXPECT_EQ(registry.existing<NSView>("flyout_7"), nullptr);
}

// The lookalike's ID is the second panel's with a 0 appended, so for panel 12 it would be
// flyout_120. Matching by prefix would remove it together with the panel's own views.
TEST_F(RedrawPassTest, RemovingAPanelLeavesPanelsWithSimilarIDsAlone) {
    standardArrangement(2);
    pass();
    const int64_t second = static_cast<int64_t>(slot(2));
    // Views of other panels whose identifiers contain "_<id>" as a prefix of their own id.
    auto lookalike = std::make_shared<NSView>();
    lookalike->identifier = "flyout_" + std::to_string(second) + "0";
    window().contentView().addSubview(lookalike);
    window().cleanupPanelViews(second);
    EXPECT_EQ(lookalike->superview(), &window().contentView());
    EXPECT_EQ(view("panelFrameGlass_" + std::to_string(second)), nullptr);
    EXPECT_TRUE(view("panelFrameGlass_" + id(slot(1))));
}

} // namespace
} // namespace quorvane::layer
