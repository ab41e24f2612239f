// Thumbnail cards on the simulated desktop, driven as a person would: presses on the panel
// buttons, clicks and drags on cards through the event tap, windows dragged by their title bar.

#include "MouseTest.h"

#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/DimmingFocusManager.h"
#include "NativeDesktopLayer/DesktopControl/PopoutButtons.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/WindowFrame.h"
#include "platform/AXConstants.h"
#include "platform/NSScreen.h"
#include "platform/WindowLevels.h"
#include "qvncore/SystemSound.h"
#include "qvncore/WindowPlaces.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

namespace quorvane::mouse {
namespace {

using qvncore::SystemSound;

// Two panels with free desktop beside and below them, outside their chrome.
const Rect kLeft(440, 250, 270, 340);
// The same size as the left panel, so a window docked in either gives a card of the same size.
// Left ends at 440 + 270 = 710, which leaves a 20 point gap between the two.
const Rect kRight(730, 250, 270, 340);
// Process of the application that SetUp starts. The test that needs a second application starts it
// as kPid + 1.
constexpr int32_t kPid = 4100;

// Shared ground for the card tests. Two coordinate spaces meet here: window frames and the panel
// rectangles count from the top left, while card frames and the points given to input() count from
// the bottom left. The helper at() turns a top-left position into an input point, and yFlipped()
// turns a rectangle over, so pass values through them before comparing across the two.
class ThumbnailCardsTest : public MouseTest {
protected:
    // The base fixture goes first, because the application and the shared objects below work on
    // the simulated desktop. The three shared() objects are reached before any test sends input,
    // and the idle run lets work queued during the setup finish, so that it can't be mistaken for
    // a result of the test's first press.
    void SetUp() override {
        MouseTest::SetUp();
        startApp(kPid, "org.example.Editor");
        PanelButtonHandler::shared();
        cards();
        DimmingFocusManager::shared();
        runUntilIdle();
    }

    static DetachedWindowManager& cards() { return DetachedWindowManager::shared(); }

    // A window of the application placed into an arrangement panel the way the puller does.
    static uint32_t windowInPanel(uint64_t panelID, const std::string& title = "Report",
                                  int32_t pid = kPid) {
        // This frame is the window's own place, in top-left coordinates. Docking changes the live
        // frame but the program remembers this one, and PopOutPutsAWindowBackAtItsOwnPlace expects
        // exactly these numbers back, so change both together.
        const uint32_t window = trackWindow(pid, CGRect(300, 200, 640, 400));
        // The title is set on the simulated window and in the program's own record, since no title
        // notification is sent here to carry it from one to the other.
        desktop().setTitle(window, title);
        WinInfo::setTitle(window, title);
        // A window in no panel still has a panel ID, derived from its window ID. That ID is the
        // source of the move, and the arrangement's panel is the target.
        Accessibility::shared().movePanel(PanInfo::panelIDFromWindowID(window), panelID,
                                          std::nullopt, true, true, false);
        // What window tracking records when the window reports its move.
        WinInfo::setRect(window, liveFrame(window));
        // The window added last becomes the front one of its panel. Tests that dock two windows
        // rely on this: the panel buttons act on the front tray window, so the order of the calls
        // decides which one is taken.
        WinInfo::bringToFront(window);
        return window;
    }

    // Looks for a fragment in each logged line, so a test can name the fixed part of a message and
    // leave out the window or panel ID that follows it.
    bool logHas(const std::string& part) {
        for (const std::string& line : log().texts()) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Also false for a window the desktop doesn't know. A test that expects false therefore says
    // nothing about whether the window still exists.
    static bool minimized(uint32_t window) {
        const auto sim = desktop().window(window);
        return sim && sim->minimized;
    }

    // Counts how often the sound was played, so a test can tell one sound from a repeated one and
    // from none.
    static int played(SystemSound sound) { return soundsPlayed(qvncore::toInt(sound)); }

    // A click on a panel button, as the tap hands it to the handlers.
    static void clickButton(uint64_t panelID, TrackingAreas area) {
        // Press and release fall on the same point, so this is a click without travel. The idle
        // run afterwards completes work the handlers put off until after the event, and callers
        // can check the outcome at once.
        const CGPoint point = middleOf(panelID, area);
        input().pressLeft(point);
        input().releaseLeft(point);
        runUntilIdle();
    }

    // The result is in bottom-left coordinates, as the card's frame is, and can go straight to
    // input() without at().
    static CGPoint centreOf(const DetachedWindowView& card) {
        const CGRect frame = card.getWindowFrame();
        return CGPoint(frame.midX(), frame.midY());
    }

    // The widget as it shows over a dimmed desktop, at twice its size.
    static void saveScreenshot(QWidget& widget, const QString& name) {
        QDir().mkpath(QUORVANE_SCREENSHOT_DIR);
        // The 40 extra points are a margin of 20 on each side, and everything is doubled: a widget
        // of 115 x 167 gives an image of (115 + 40) * 2 = 310 by (167 + 40) * 2 = 414 pixels.
        QImage shot((widget.size() + QSize(40, 40)) * 2, QImage::Format_ARGB32_Premultiplied);
        // A QImage made from a size and a format starts with undefined pixels, so the background
        // has to be filled before anything is drawn on it.
        shot.fill(QColor(40, 42, 48));
        QPainter painter(&shot);
        // With the painter scaled, the offset of 20 below is in the widget's own points and lands
        // at pixel 40, which matches the margin added above.
        painter.scale(2, 2);
        painter.drawPixmap(20, 20, widget.grab());
        // Painting has to end before the image is saved, as the painter is still active on it
        // until then.
        painter.end();
        shot.save(QString(QUORVANE_SCREENSHOT_DIR) + "/" + name + ".png");
    }
};

// ---- The card size rule and the placement

TEST(DetachedWindowViewSize, FollowsTheAspectRule) {
    // The expected sizes follow one rule: the screenshot is fitted into 240 x 135, then 8 is added
    // to the width and 32 to the height. For 1920 x 800 the width limits: 240 wide, 100 high, card
    // 248 x 132. For 1280 x 800 the height limits: 135 high, 216 wide, card 224 x 167. A side that
    // is zero or negative has no usable ratio and gives a fixed 200 x 200.
    struct Case {
        CGSize window;
        CGSize card;
    };
    const Case cases[] = {
        {{1600, 900}, {248, 167}},  // exactly 16:9: both branches agree
        {{1920, 800}, {248, 132}},  // wider: 240 wide screenshot
        {{1000, 1000}, {143, 167}}, // square
        {{900, 1800}, {75.5, 167}}, // tall
        {{1280, 800}, {224, 167}},  // 16:10
        {{0, 600}, {200, 200}},     // no width
        {{800, 0}, {200, 200}},     // no height
        {{-40, 300}, {200, 200}},   // negative
    };
    for (const Case& c : cases) {
        const CGSize size = DetachedWindowView::calculateSize(c.window);
        // The rule itself keeps fractions, as the width of 75.5 for the tall window shows.
        // Rounding to whole points comes later, when a card is given its frame.
        EXPECT_DOUBLE_EQ(size.width, c.card.width) << c.window.width << "x" << c.window.height;
        EXPECT_DOUBLE_EQ(size.height, c.card.height) << c.window.width << "x" << c.window.height;
    }
}

TEST_F(ThumbnailCardsTest, ACardIsPlacedAroundItsCentreAndKeptInsideTheVisibleFrame) {
    // Visible frame (bottom-left): 0, 0, 1440, 875; inset by 8 that is 8 ... 1432, 8 ... 867.
    struct Case {
        // Both points are in bottom-left coordinates. The free case works out as 700 - 248 / 2 =
        // 576 and 400 - 167 / 2 = 316.5, which is taken down to 316. In the upper-left case x
        // would be 100 - 124 = -24 and is raised to 8, while y would be 776.5 and is lowered to
        // 867 - 167 = 700.
        CGPoint centre;
        CGPoint origin;
    };
    const QImage image(1600, 900, QImage::Format_RGB32); // a 248 x 167 card
    const Case cases[] = {
        {{700, 400}, {576, 316}},   // free: centred, in whole points
        {{0, 0}, {8, 8}},           // lower-left corner
        {{1440, 900}, {1184, 700}}, // upper-right corner: 1432 - 248, 867 - 167
        {{100, 860}, {8, 700}},     // upper-left
    };
    for (const Case& c : cases) {
        auto card = DetachedWindowView::make(1, image, "Card", c.centre, CGRect(0, 0, 1600, 900));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->getWindowFrame(), CGRect(c.origin, CGSize(248, 167)))
            << c.centre.x << ", " << c.centre.y;
        // A card made directly, without the manager, has no focus and so starts one level below
        // ordinary windows. Raising it is the manager's part.
        EXPECT_EQ(card->windowLevel(), platform::NSWindowLevel::normal - 1);
    }
}

// A null QImage measures 0 x 0. The factory reports that and returns null instead of a card of the
// fallback size, so its callers have to check the result.
TEST_F(ThumbnailCardsTest, AnImageWithoutSizeMakesNoCard) {
    EXPECT_EQ(DetachedWindowView::make(1, QImage(), "Card", CGPoint(), CGRect()), nullptr);
    EXPECT_TRUE(log().contains("Invalid image size for detached window: (0.0, 0.0)"));
}

// ---- The thumbnail button, detach and restore

TEST_F(ThumbnailCardsTest, TheThumbnailButtonTurnsTheFrontTrayWindowIntoACard) {
    // slot() counts from 1 in the order given here: slot(1) is the left panel and slot(2) the
    // right one.
    makeArrangement({kLeft, kRight});
    const uint32_t older = windowInPanel(slot(1), "Older");
    const uint32_t window = windowInPanel(slot(1), "Quarterly report");
    ASSERT_EQ(PanInfo::getWindowID(slot(1)), window);
    // Setting up the arrangement and docking windows may already have asked for redraws. Clearing
    // the record makes the count further down belong to the button alone.
    background().calls.clear();

    clickButton(slot(1), TrackingAreas::thumbnailButton);

    ASSERT_TRUE(cards().isDetached(window));
    EXPECT_FALSE(cards().isDetached(older)) << "only the front window";
    EXPECT_TRUE(minimized(window));
    // Zero stands for no main window. The older window is not moved up to take the place, although
    // it was docked in the same panel.
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), 0u) << "the panel lets go of its main window";
    const auto tray = PanInfo::getTray(slot(1));
    EXPECT_NE(std::find(tray.begin(), tray.end(), window), tray.end()) << "but keeps it listed";
    EXPECT_EQ(played(SystemSound::thumbnailCreated), 1);
    EXPECT_GE(background().count("requestPanelRedraw"), 1);

    DetachedWindowView* card = cards().card(window);
    ASSERT_NE(card, nullptr);
    // The panel's 270 x 340 frame: a = 0.79, card 115.2 x 167 (in whole points), on free space
    // outside the panels and inside the visible frame.
    EXPECT_EQ(card->getWindowFrame().size, CGSize(115, 167));
    // The card's frame counts from the bottom, so each panel is turned over before the comparison.
    // On the 900 point high screen the panels' 250 to 590 from the top becomes 310 to 650 from the
    // bottom.
    const CGRect cardFrame = card->getWindowFrame();
    for (const Rect& panel : {kLeft, kRight}) {
        EXPECT_FALSE(cardFrame.intersects(yFlipped(panel.toCGRect())));
    }
    EXPECT_TRUE(CGRect(0, 0, 1440, 875).contains(cardFrame));
    EXPECT_TRUE(cards().isDetachedWindowNumber(card->windowNumber()));
    // The number and the point are two separate ways to find a card: by its window number and by a
    // hit test in bottom-left coordinates. Both have to know the new card.
    EXPECT_TRUE(cards().isPointOverDetachedWindow(centreOf(*card)));
    EXPECT_EQ(card->windowLevel(), platform::NSWindowLevel::normal + 1) << "the new card has focus";
    EXPECT_TRUE(logHas("[Thumbnail] Calculated thumbnail size=(115.2"));

    // What a person sees: the window's picture under its title.
    QWidget& shown = *card->window();
    EXPECT_TRUE(shown.isVisible());
    const QImage picture = shown.grab().toImage();
    const QRgb middle = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_NE(qAlpha(middle), 0) << "the screenshot is drawn";
    saveScreenshot(shown, "thumbnail-card");
}

TEST_F(ThumbnailCardsTest, ADoubleClickOnTheCardRestoresTheWindowIntoItsPanel) {
    makeArrangement({kLeft, kRight});
    const uint32_t window = windowInPanel(slot(2));
    clickButton(slot(2), TrackingAreas::thumbnailButton);
    DetachedWindowView* card = cards().card(window);
    ASSERT_NE(card, nullptr);
    const CGPoint point = centreOf(*card);

    // Another application is active: the tap sees both clicks of the double click.
    input().pressLeft(point, 1);
    input().releaseLeft(point);
    input().pressLeft(point, 2);
    input().releaseLeft(point);
    runUntilIdle();

    EXPECT_FALSE(cards().isDetached(window));
    EXPECT_FALSE(minimized(window));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window);
    // The window gets the whole panel frame again, not the frame it had before it was docked.
    EXPECT_EQ(Rect(liveFrame(window)), kRight);
    EXPECT_EQ(played(SystemSound::windowFitted), 1);
    EXPECT_TRUE(logHas("Global double-click detected (clickCount=2)"));
    // The same point is tested after the restore: a closed card must not go on catching clicks on
    // the place where it lay.
    EXPECT_FALSE(cards().isPointOverDetachedWindow(point));
}

TEST_F(ThumbnailCardsTest, RestoreWithoutAnyPanelShowsTheWindowWhereItWas) {
    const uint32_t window = trackWindow(kPid, CGRect(100, 100, 500, 300));
    // A pop-out card (left button up) of a window in no panel.
    cards().detach(window, WinInfo::getRect(window), CGPoint(700, 400), true);
    ASSERT_TRUE(cards().isDetached(window));
    ASSERT_TRUE(minimized(window));

    cards().restore(window);
    EXPECT_FALSE(cards().isDetached(window));
    EXPECT_FALSE(minimized(window));
    // Minimizing doesn't change the window's frame, and with no panel to fit it into, the restore
    // leaves that frame as it was.
    EXPECT_EQ(liveFrame(window), CGRect(100, 100, 500, 300));
    EXPECT_TRUE(logHas("restore: no valid target panel, closing detached window="));
}

TEST_F(ThumbnailCardsTest, AWindowThatCannotBeMinimizedIsNotShownTwice) {
    makeArrangement({kLeft});
    const uint32_t window = windowInPanel(slot(1));
    // From here on the desktop refuses to change this window's minimized state. Detaching depends
    // on it: with the window still on screen, a card would show the same window a second time.
    desktop().setRefusedAttribute(window, platform::kAXMinimizedAttribute);

    clickButton(slot(1), TrackingAreas::thumbnailButton);

    EXPECT_FALSE(cards().isDetached(window));
    // Cards are kept in two maps, by window and by card window number. The check above covers the
    // first and this one the second; an entry left in either would point to a card that must not
    // exist.
    EXPECT_TRUE(cards().detachedWindowsByNumber.empty());
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), window) << "the panel keeps its window";
    EXPECT_EQ(played(SystemSound::thumbnailCreated), 0);
    EXPECT_TRUE(logHas("Could not minimize window="));
}

TEST_F(ThumbnailCardsTest, ADragDetachAfterTheButtonWasReleasedDocksInstead) {
    makeArrangement({kLeft, kRight});
    const uint32_t window = trackWindow(kPid, CGRect(750, 200, 300, 300));
    // The last argument says that this detach belongs to a drag, but no button is down in this
    // test, so the drag counts as finished already. The window spans x 750 to 1050 and y 200 to
    // 500, which overlaps the right panel by 250 x 250 and misses the left one, whose right side
    // is at 710.
    cards().detach(window, WinInfo::getRect(window), CGPoint(900, 500), false);
    EXPECT_FALSE(cards().isDetached(window));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window) << "docked where it overlaps most";

    // This one touches neither panel, so there is nothing to dock into. It gets no card and keeps
    // the panel ID derived from its own window ID, the mark of a free window.
    const uint32_t outside = trackWindow(kPid, CGRect(1200, 700, 100, 100));
    cards().detach(outside, WinInfo::getRect(outside), CGPoint(1250, 150), false);
    EXPECT_FALSE(cards().isDetached(outside));
    EXPECT_EQ(WinInfo::getPanelID(outside), PanInfo::panelIDFromWindowID(outside));
}

TEST_F(ThumbnailCardsTest, RemovingAllCardsShowsEveryWindowAgain) {
    std::vector<uint32_t> windows;
    for (int i = 0; i < 3; ++i) {
        windows.push_back(trackWindow(kPid, CGRect(100 + 50 * i, 100, 400, 300)));
        cards().detach(windows.back(), WinInfo::getRect(windows.back()),
                       CGPoint(200 + 300 * i, 200), true);
    }
    // Hiding the application after the cards exist gives the removal two things to undo. Bringing
    // back the minimized windows alone would leave them unseen inside a hidden application.
    desktop().hideApplication(kPid);
    ASSERT_EQ(cards().detachedWindows.size(), 3u);
    // Stands for a drag still open when the cards go. The removal has to clear it, or the manager
    // would keep following a window whose card is gone.
    cards().windowBeingDragged = windows[0];

    cards().removeAllDetachedWindows();

    EXPECT_TRUE(logHas(
        "[DetachedWindow] removeAllDetachedWindows: closing 3 detached windows before workspace "
        "switch"));
    EXPECT_TRUE(cards().detachedWindows.empty());
    EXPECT_TRUE(cards().detachedWindowsByNumber.empty());
    for (uint32_t window : windows) {
        EXPECT_FALSE(minimized(window));
    }
    EXPECT_FALSE(desktop().isHidden(kPid));
    EXPECT_FALSE(cards().windowBeingDragged.has_value());
}

// Focus is held by one card at a time, and changing it has two halves: the new card goes up and
// the previous one goes down. The test reads all the levels after each step to catch a card left
// raised.
TEST_F(ThumbnailCardsTest, OnlyTheFocusedCardStandsAboveOrdinaryWindows) {
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 3; ++i) {
        const uint32_t window = trackWindow(kPid, CGRect(100, 100, 400, 300));
        cards().detach(window, WinInfo::getRect(window), CGPoint(200 + 300 * i, 200), true);
        numbers.push_back(cards().card(window)->windowNumber());
    }
    // Levels are read in the order the cards were made. The ordinary level is 0, so 1 is above
    // ordinary windows and -1 below them. at() throws if a card has disappeared, which fails the
    // test instead of shifting the list.
    auto levels = [&] {
        std::vector<int> out;
        for (uint32_t number : numbers) {
            out.push_back(cards().detachedWindowsByNumber.at(number)->windowLevel());
        }
        return out;
    };
    EXPECT_EQ(levels(), (std::vector<int>{-1, -1, 1})) << "the newest card has focus";
    cards().setFocusedDetachedWindowNumber(numbers[0]);
    EXPECT_EQ(levels(), (std::vector<int>{1, -1, -1}));
    cards().setFocusedDetachedWindowNumber(std::nullopt);
    EXPECT_EQ(levels(), (std::vector<int>{-1, -1, -1}));
    // A number may belong to a window that is no card. It must raise nothing, and must not be
    // taken for the first or the last card.
    cards().setFocusedDetachedWindowNumber(123456u);
    EXPECT_EQ(levels(), (std::vector<int>{-1, -1, -1})) << "no card's number";
}

TEST_F(ThumbnailCardsTest, AWindowUnminimizedFromTheDockClosesItsCard) {
    makeArrangement({kLeft});
    const uint32_t window = windowInPanel(slot(1));
    clickButton(slot(1), TrackingAreas::thumbnailButton);
    ASSERT_TRUE(cards().isDetached(window));

    // This changes only the simulated window. The notification posted next is what tells the
    // manager, so the state has to be changed first for the manager to find the window already
    // open.
    desktop().setMinimized(window, false);
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::windowUnminimizedNotification, {},
        {{qvnshared::notifications::keys::window, QVariant::fromValue(window)}});
    runUntilIdle();

    EXPECT_FALSE(cards().isDetached(window));
    // The panel can take the window back because detaching left it listed in the tray.
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), window) << "back in its tray owner";
}

// An application that ends takes its windows with it, and their cards, without a window scan.
TEST_F(ThumbnailCardsTest, AnApplicationThatEndsClosesTheCardsOfItsWindows) {
    makeArrangement({kLeft});
    const uint32_t window = windowInPanel(slot(1));
    clickButton(slot(1), TrackingAreas::thumbnailButton);
    ASSERT_TRUE(cards().isDetached(window));

    ASSERT_TRUE(desktop().terminateApplication(kPid));
    runUntilIdle();

    EXPECT_FALSE(cards().isDetached(window));
    EXPECT_TRUE(logHas("has closed; closing its card"));
}

// ---- Dragging cards

class CardDragTest : public ThumbnailCardsTest {
protected:
    // A card of a window from the left panel, lying on the desktop.
    uint32_t cardFromLeftPanel() {
        makeArrangement({kLeft, kRight});
        const uint32_t window = windowInPanel(slot(1));
        clickButton(slot(1), TrackingAreas::thumbnailButton);
        // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros return without a value and
        // can't be used in a function that returns one.
        EXPECT_TRUE(cards().isDetached(window));
        // The drag tests compare the recorded background calls exactly, so the redraws caused by
        // making the card have to be gone before the first press.
        background().calls.clear();
        return window;
    }
};

TEST_F(CardDragTest, APressWithoutTravellingFourteenPointsLeavesTheCardInPlace) {
    const uint32_t window = cardFromLeftPanel();
    DetachedWindowView* card = cards().card(window);
    const CGRect before = card->getWindowFrame();
    const CGPoint start = centreOf(*card);

    // pressLeft() returns whether the event goes on to the windows below. False means that a
    // handler kept it.
    EXPECT_FALSE(input().pressLeft(start)) << "the press on the card is taken";
    // The distance is the straight line from the press: the root of 8 * 8 + 11 * 11 = 185 is 13.6,
    // just short of the 14 points at which the card starts to move.
    input().dragLeft(CGPoint(start.x + 8, start.y + 11)); // 13.6 points
    EXPECT_EQ(card->getWindowFrame(), before);
    input().releaseLeft(CGPoint(start.x + 8, start.y + 11));
    runUntilIdle();

    EXPECT_TRUE(cards().isDetached(window));
    EXPECT_EQ(card->getWindowFrame(), before);
    // The place is remembered even though the card never moved, so a plain press is enough to fix
    // the card's preferred origin.
    EXPECT_EQ(cards().preferredThumbnailOrigin(window), before.origin);
    EXPECT_FALSE(cards().windowBeingDragged.has_value());
    // The background feedback is switched on by the press and off by the release, once each,
    // whether or not a drag came of it. An unpaired call would leave it on.
    EXPECT_EQ(background().count("backgroundFeedback(true)"), 1);
    EXPECT_EQ(background().count("backgroundFeedback(false)"), 1);
}

TEST_F(CardDragTest, DraggingOverPanelsHighlightsTheDropTargetAndDocksOnRelease) {
    const uint32_t window = cardFromLeftPanel();
    DetachedWindowView* card = cards().card(window);
    const CGPoint start = centreOf(*card);

    input().pressLeft(start);
    // 20 points straight up passes the limit of 14. The card then moves by the full 20, not by the
    // 6 beyond the limit, because its place is worked out from the original press.
    input().dragLeft(CGPoint(start.x, start.y + 20));
    EXPECT_EQ(card->getWindowFrame().origin.y, start.y + 20 - 167 / 2.0)
        << "past 14 points the card follows, keeping its grab offset";
    EXPECT_EQ(input().activationRequests, 1) << "this program comes forward as the card moves";

    // Over the right panel, then within it, then over the left one.
    const CGPoint right = at(kRight.x + 200, kRight.y + 270);
    input().dragLeft(right);
    // Still inside the right panel. The target doesn't change, so this move must not ask for
    // another redraw; the list checked below has one entry for each change of target.
    input().dragLeft(CGPoint(right.x + 10, right.y + 10));
    const CGPoint left = at(kLeft.x + 200, kLeft.y + 270);
    input().dragLeft(left);
    // The whole list is compared, so an extra call fails as well as a missing one. The first move,
    // over free desktop, adds nothing, and going from one panel straight to the other asks for the
    // new target's panel only.
    EXPECT_EQ(background().calls,
              (std::vector<std::string>{"backgroundFeedback(true)",
                                        "requestFeedbackRedraw(" + std::to_string(slot(2)) + ")",
                                        "requestFeedbackRedraw(" + std::to_string(slot(1)) + ")"}));

    input().releaseLeft(left);
    runUntilIdle();
    EXPECT_FALSE(cards().isDetached(window));
    // The drop goes to the panel highlighted last. That it is also the panel the window came from
    // makes no difference.
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), window);
    EXPECT_FALSE(minimized(window));
    EXPECT_EQ(played(SystemSound::windowFitted), 1);
    EXPECT_TRUE(logHas("restoreFromDrag: docking into highlighted panelID="));
    EXPECT_EQ(background().count("backgroundFeedback(false)"), 1);
}

TEST_F(CardDragTest, ACardDroppedOffThePanelsStaysWhereItWasDroppedInsideTheScreen) {
    const uint32_t window = cardFromLeftPanel();
    DetachedWindowView* card = cards().card(window);
    const CGPoint start = centreOf(*card);

    input().pressLeft(start);
    input().dragLeft(CGPoint(start.x + 5000, start.y + 5000)); // far past the corner
    const CGRect pinned = card->getWindowFrame();
    // The card stops 8 points inside the visible frame: for a card of 115 x 167 that is x 1432 -
    // 115 = 1317 and y 867 - 167 = 700. The limit holds during the drag, so the release has
    // nothing left to correct.
    EXPECT_EQ(pinned.origin, CGPoint(1432 - pinned.width(), 867 - pinned.height()));
    input().releaseLeft(CGPoint(start.x + 5000, start.y + 5000));
    runUntilIdle();

    EXPECT_TRUE(cards().isDetached(window));
    EXPECT_EQ(card->getWindowFrame(), pinned);
    EXPECT_EQ(cards().preferredThumbnailOrigin(window), pinned.origin);
    EXPECT_TRUE(logHas("dropped outside panels, leaving detached window="));
}

TEST_F(CardDragTest, ALostReleaseCancelsTheTapsCardDragWithoutADrop) {
    const uint32_t window = cardFromLeftPanel();
    DetachedWindowView* card = cards().card(window);
    const CGPoint start = centreOf(*card);
    input().pressLeft(start);
    const CGPoint right = at(kRight.x + 200, kRight.y + 270);
    input().dragLeft(CGPoint(start.x, start.y + 20));
    input().dragLeft(right);
    const CGRect dragged = card->getWindowFrame();
    // The release is dropped while the card lies over the right panel. That is the telling
    // position: if the drag were ended as a normal drop, the window would dock in slot(2).
    input().loseRelease();

    // An unrelated click somewhere else.
    input().pressLeft(at(1400, 880));
    input().releaseLeft(at(1400, 880));
    runUntilIdle();
    EXPECT_TRUE(cards().isDetached(window)) << "nothing docks";
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), 0u);
    EXPECT_EQ(card->getWindowFrame(), dragged) << "the card stays where it was dragged";
    EXPECT_FALSE(cards().hasActiveDetachedDrag());
    // Cancelling also switches the feedback off, and the release that follows the unrelated click
    // must not do so a second time.
    EXPECT_EQ(background().count("backgroundFeedback(false)"), 1);
}

// With a screen left of the primary one, Qt's space starts at that screen's corner while the
// model's starts at the primary's: a card opens where the model puts it, and a press over it is
// found over it.
TEST_F(CardDragTest, WithAScreenLeftOfThePrimaryACardOpensOnThePrimaryAndIsFoundThere) {
    const platform::NSScreen primary = platform::NSScreen::screens().front();
    // The second screen covers x -1920 to 0 and y -100 to 980 in top-left coordinates. The primary
    // keeps its visible frame, so the limits for placing cards are the same as in the other tests.
    desktop().setDisplays(
        {platform::sim::SimDisplay{1, CGRect(0, 0, 1440, 900), primary.visibleFrame},
         platform::sim::SimDisplay{2, CGRect(-1920, -100, 1920, 1080), {}}});
    // The change of displays has to be worked through before the panels and the card are made, so
    // that they are placed by the new layout.
    runUntilIdle();
    const uint32_t window = cardFromLeftPanel();
    DetachedWindowView* card = cards().card(window);
    const CGRect frame = card->getWindowFrame();
    EXPECT_TRUE(primary.frame.contains(frame)) << "on the primary screen";
    const QWindow* shown = nullptr;
    // The card is looked up among Qt's own windows by its native number, because the position has
    // to be read from Qt and not from the model that is being tested.
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
        if (candidate->isVisible() && candidate->winId() == card->windowNumber()) {
            shown = candidate;
        }
    }
    ASSERT_NE(shown, nullptr);
    // The left screen reaches 100 points higher than the primary: Qt's space starts there.
    EXPECT_EQ(shown->geometry().topLeft(),
              QPoint(int(frame.minX()) + 1920, int(900 - frame.maxY()) + 100));
    const CGPoint centre = centreOf(*card);
    // The point is given in the model's space, so the lookup has to make the same shift of 1920
    // and 100 points to find the Qt window under it.
    EXPECT_TRUE(DesktopOcclusion::isOverOwnWindow(centre));
}

TEST_F(CardDragTest, TheCardsOwnGestureDragsItWhileThisProgramIsActive) {
    const uint32_t window = cardFromLeftPanel();
    // The card is made while another application is active, and the switch comes afterwards. From
    // here on the tap leaves clicks on the card to the card window.
    input().setApplicationActive(true);
    DetachedWindowView* card = cards().card(window);
    const CGRect before = card->getWindowFrame();
    EXPECT_FALSE(cards().canHandle(centreOf(*card))) << "the card window takes its own clicks";

    // Only the distance from this starting point counts, so it needn't lie on the card. (18, 18)
    // is 11.3 points away and moves nothing; (40, 10) is 30 points away and moves the card 30 to
    // the right.
    cards().beginDetachedDrag(window, CGPoint(10, 10), false, false);
    EXPECT_TRUE(cards().updateDetachedDrag(CGPoint(18, 18)));
    EXPECT_EQ(card->getWindowFrame(), before) << "under 14 points";
    EXPECT_TRUE(cards().updateDetachedDrag(CGPoint(40, 10)));
    EXPECT_EQ(card->getWindowFrame().origin, CGPoint(before.origin.x + 30, before.origin.y));
    cards().cancelDetachedDrag();
    EXPECT_FALSE(cards().hasActiveDetachedDrag());
    EXPECT_TRUE(cards().isDetached(window)) << "a cancelled drag drops nothing";
    // This program is active already, so the moving card doesn't ask for it to come forward,
    // unlike a drag seen by the tap.
    EXPECT_EQ(input().activationRequests, 0);
}

// The card window's own mouse events, as Qt hands them to it while this program is active.
class CardGestureTest : public CardDragTest {
protected:
    void send(DetachedWindowView& card, QEvent::Type type, CGPoint point) {
        // Qt's global positions are top-left based.
        const QPointF global(point.x, Screen::full().height() - point.y);
        QWidget& window = *card.window();
        // Follows Qt's rules for mouse events: buttons() on a release no longer holds the button
        // that came up, and button() on a move is NoButton. A widget that checks either one would
        // misread an event built otherwise.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        // The local position is worked out from where the widget is now. The card moves between
        // events, so a position computed once in advance would be wrong after the first move.
        QMouseEvent event(type, window.mapFromGlobal(global), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        // sendEvent() delivers before it returns, which is why the tests can check the drag state
        // without an idle run in between.
        QCoreApplication::sendEvent(&window, &event);
    }
};

TEST_F(CardGestureTest, APanDragsTheCardAndAPressAfterALostReleaseEndsItWithoutADrop) {
    const uint32_t window = cardFromLeftPanel();
    input().setApplicationActive(true);
    DetachedWindowView* card = cards().card(window);
    const CGRect before = card->getWindowFrame();
    const CGPoint start = centreOf(*card);

    send(*card, QEvent::MouseButtonPress, start);
    // 2 points are too few for the gesture to count as a pan, and 10 points are enough. Until then
    // the manager knows of no drag.
    send(*card, QEvent::MouseMove, CGPoint(start.x + 2, start.y)); // not yet a pan
    EXPECT_FALSE(cards().hasActiveDetachedDrag());
    send(*card, QEvent::MouseMove, CGPoint(start.x + 10, start.y)); // the pan begins here
    ASSERT_TRUE(cards().hasActiveDetachedDrag());
    send(*card, QEvent::MouseMove, CGPoint(start.x + 60, start.y + 30));
    const CGRect moved = card->getWindowFrame();
    // The card has moved by 60 and 30, the whole way from the press. Counting from the point where
    // the pan was recognised would give only 50 to the right.
    EXPECT_EQ(moved.origin, CGPoint(before.minX() + 60, before.minY() + 30))
        << "with the pointer from the press: the movement before the pan began counts too";

    // The release is lost; the next press on the card ends the open pan where the card is.
    send(*card, QEvent::MouseButtonPress, CGPoint(start.x + 60, start.y + 30));
    EXPECT_FALSE(cards().hasActiveDetachedDrag());
    EXPECT_FALSE(cards().windowBeingDragged.has_value());
    EXPECT_EQ(cards().preferredThumbnailOrigin(window), moved.origin);
    EXPECT_EQ(background().count("backgroundFeedback(false)"), 1);
    // This release belongs to the press that closed the pan. With no drag open it must neither
    // drop the card nor move it.
    send(*card, QEvent::MouseButtonRelease, CGPoint(start.x + 60, start.y + 30));
    runUntilIdle();
    EXPECT_TRUE(cards().isDetached(window)) << "nothing was dropped";
    EXPECT_EQ(card->getWindowFrame(), moved);

    // A pan that ends with its release over a panel docks the window there.
    const CGPoint from = centreOf(*card);
    send(*card, QEvent::MouseButtonPress, from);
    send(*card, QEvent::MouseMove, CGPoint(from.x + 10, from.y));
    const CGPoint right = at(kRight.x + 200, kRight.y + 270);
    send(*card, QEvent::MouseMove, right);
    send(*card, QEvent::MouseButtonRelease, right);
    runUntilIdle();
    EXPECT_FALSE(cards().isDetached(window));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window);
}

// ---- Dragging windows

class WindowDragTest : public ThumbnailCardsTest {
protected:
    // The window moved by the user, as window tracking reports it.
    static void userMoves(uint32_t window, CGPoint origin) {
        desktop().moveWindow(window, origin);
        WinInfo::setPosition(window, origin);
        platform::NotificationCenter::workspaceCenter().post(
            qvnshared::notifications::windowMovedNotification, {},
            {{qvnshared::notifications::keys::window, QVariant::fromValue(window)}});
        runUntilIdle();
    }
};

TEST_F(WindowDragTest, ATrayWindowDraggedOutBecomesACardUnderThePointer) {
    makeArrangement({kLeft, kRight});
    const uint32_t window = windowInPanel(slot(1));
    // The press on the title bar goes on to the window.
    const CGPoint grab = at(kLeft.x + 100, kLeft.y + 10);
    // True means that the press goes on to the window. This is what makes the move below a drag by
    // the user; a press kept by one of the program's handlers would rule that out.
    EXPECT_TRUE(input().pressLeft(grab));
    // The pointer moves before the window reports its move, and by the same 20 points each way.
    // The card is then centred on the pointer, not on the window.
    input().dragLeft(at(kLeft.x + 120, kLeft.y + 30));
    userMoves(window, CGPoint(kLeft.x + 20, kLeft.y + 20));

    ASSERT_TRUE(cards().isDetached(window));
    DetachedWindowView* card = cards().card(window);
    EXPECT_TRUE(minimized(window));
    // Centred under the pointer, in whole points.
    const CGPoint pointer = at(kLeft.x + 120, kLeft.y + 30);
    EXPECT_NEAR(centreOf(*card).x, pointer.x, 1);
    EXPECT_NEAR(centreOf(*card).y, pointer.y, 1);

    // It follows the pointer into the right panel and docks there on release.
    const CGPoint drop = at(kRight.x + 200, kRight.y + 200);
    // The drag that made the card carries on without a new press: the card follows from here on,
    // and the same release that would have ended the window drag drops the card.
    input().dragLeft(drop);
    EXPECT_NEAR(centreOf(*card).x, drop.x, 1);
    EXPECT_NEAR(centreOf(*card).y, drop.y, 1);
    input().releaseLeft(drop);
    runUntilIdle();

    EXPECT_FALSE(cards().isDetached(window));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window);
    EXPECT_EQ(Rect(liveFrame(window)), kRight);
    EXPECT_FALSE(minimized(window));
    EXPECT_EQ(played(SystemSound::windowFitted), 1);
}

TEST_F(WindowDragTest, AFreeWindowIsPulledIntoThePanelItIsReleasedOver) {
    makeArrangement({kLeft, kRight});
    const uint32_t window = trackWindow(kPid, CGRect(40, 40, 200, 150));
    // The press lies 60 to the right of the window's corner and 10 below it. The release further
    // down keeps that offset: 800 + 60 = 860 and 300 + 10 = 310, which is inside the right panel.
    input().pressLeft(at(100, 50));
    userMoves(window, CGPoint(800, 300));
    EXPECT_FALSE(cards().isDetached(window)) << "a free window is followed, not carded";
    EXPECT_EQ(cards().windowBeingDragged, window);
    input().releaseLeft(at(860, 310));
    runUntilIdle();

    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window);
    // Docking a card plays the fitted sound; pulling in a free window goes without it.
    EXPECT_EQ(played(SystemSound::windowFitted), 0) << "without the sound";
    EXPECT_FALSE(cards().windowBeingDragged.has_value());
}

TEST_F(WindowDragTest, AFreeWindowReleasedOffThePanelsRemembersItsPlaceForThePopOut) {
    makeArrangement({kLeft});
    const uint32_t window = trackWindow(kPid, CGRect(40, 40, 200, 150));
    input().pressLeft(at(100, 50));
    // Partly above the menu bar: the remembered place is kept 8 points inside the visible
    // frame, in the model's top-left space (the visible frame starts at y 25 there).
    userMoves(window, CGPoint(1000, 10));
    input().releaseLeft(at(1050, 20));
    runUntilIdle();

    // y is raised from 10 to 25 + 8 = 33, while x and the size already fit and stay. Only the
    // remembered frame is corrected in this way.
    EXPECT_EQ(cards().popoutRects.at(window), CGRect(1000, 33, 200, 150));
    EXPECT_EQ(WinInfo::getPanelID(window), PanInfo::panelIDFromWindowID(window));
}

TEST_F(WindowDragTest, MovesWithoutTheButtonOrDuringAnEdgeDragAreNotFollowed) {
    makeArrangement({kLeft, kRight});
    const uint32_t window = windowInPanel(slot(1));
    // No button is down, so the move can't come from the user's hand and must not start a drag.
    userMoves(window, CGPoint(300, 300));
    EXPECT_FALSE(cards().windowBeingDragged.has_value());
    EXPECT_FALSE(cards().isDetached(window));

    // The shared edge dragged: the fitted windows move with the button held.
    const CGPoint edge = middleOf(slot(1), TrackingAreas::rightEdge);
    // The edge takes the press and a resize begins. Fitted windows then report moves while the
    // button is down, just as a dragged window does, so the running resize has to be checked
    // before a move is taken for a drag.
    ASSERT_FALSE(input().pressLeft(edge));
    ASSERT_TRUE(monitor().isResizeDragActive());
    input().dragLeft(CGPoint(edge.x + 40, edge.y));
    userMoves(window, CGPoint(320, 300));
    EXPECT_FALSE(cards().windowBeingDragged.has_value());
    EXPECT_FALSE(cards().isDetached(window));
    input().releaseLeft(CGPoint(edge.x + 40, edge.y));
    runUntilIdle();
    EXPECT_FALSE(cards().isDetached(window));
}

// A press that one of the program's handlers took reached no window: a window that moves
// while it is held (the program moving it, as a panel's remove button does) is no drag.
TEST_F(WindowDragTest, AMoveWhileAButtonPressIsHeldIsTheProgramsOwn) {
    makeArrangement({kLeft, kRight});
    const uint32_t window = windowInPanel(slot(2));
    const CGPoint button = middleOf(slot(2), TrackingAreas::removePanelButton);
    // What decides is who took the press, not whether the button is down: here it is down for the
    // whole move, and the move still doesn't count as a drag.
    EXPECT_FALSE(input().pressLeft(button)) << "the button takes the press";
    runUntilIdle();
    userMoves(window, CGPoint(kLeft.x, kLeft.y));
    advance(0.1);
    input().releaseLeft(button);
    runUntilIdle();

    EXPECT_FALSE(cards().isDetached(window)) << "no card";
    EXPECT_FALSE(minimized(window));
    EXPECT_FALSE(cards().windowBeingDragged.has_value());
}

// Runs the window drag with no event tap, to check that the manager asks for one before it starts
// to follow a window.
class WindowDragWithoutTapTest : public WindowDragTest {
protected:
    // Set in the constructor because GoogleTest runs that before SetUp(), so the flag holds for
    // the whole of the setup.
    WindowDragWithoutTapTest() { withoutTap_ = true; }
};

// Without a tap no release would reach the card manager: a window drag starts nothing, and
// leaves nothing behind for the next one.
TEST_F(WindowDragWithoutTapTest, NoDragStartsAndNoneIsLeftOver) {
    // Guards the test itself: with a tap present the checks below would be about something else.
    ASSERT_FALSE(MouseEventTapManager::shared().hasTap());
    makeArrangement({kLeft, kRight});
    const uint32_t window = windowInPanel(slot(1));
    input().pressLeft(at(kLeft.x + 100, kLeft.y + 10));
    userMoves(window, CGPoint(kLeft.x + 20, kLeft.y + 20));
    input().releaseLeft(at(kLeft.x + 120, kLeft.y + 30));
    runUntilIdle();
    EXPECT_FALSE(cards().isDetached(window));
    EXPECT_FALSE(minimized(window));
    EXPECT_FALSE(cards().windowBeingDragged.has_value());
}

// ---- The pop-out button

// A window whose own place the program does not know (it was found in a panel after a crash
// that took the kept places with it) pops out to free space.
TEST_F(ThumbnailCardsTest, PopOutMovesAWindowWithoutAPlaceToFreeSpaceAndRemembersIt) {
    makeArrangement({kLeft, kRight});
    const uint32_t window = windowInPanel(slot(1));
    // Docking recorded the place the window had before. With that record in place the pop-out
    // would go back there and never search for free space.
    qvncore::WindowPlaces::forget({window});
    ASSERT_FALSE(WinInfo::hasOwnPlace(window));
    // Makes the window smaller than its panel, in the simulation and in the program's record
    // alike, so that keeping its own size can be told apart from keeping the panel's size.
    desktop().resizeWindow(window, CGSize(200, 150));
    WinInfo::setRect(window, CGRect(kLeft.x, kLeft.y, 200, 150));
    background().calls.clear();

    clickButton(slot(1), TrackingAreas::restoreButton);

    const CGRect placed = liveFrame(window);
    EXPECT_EQ(placed.size, CGSize(200, 150)) << "keeps its own size";
    // Both rectangles are turned over, so they are compared in the same space.
    EXPECT_FALSE(yFlipped(placed).intersects(yFlipped(kLeft.toCGRect())));
    EXPECT_FALSE(yFlipped(placed).intersects(yFlipped(kRight.toCGRect())));
    // Popping out takes the window out of the tray altogether, whereas making a thumbnail leaves
    // it listed there.
    EXPECT_TRUE(PanInfo::getTray(slot(1)).empty());
    // A popped-out window is recorded with panel 0. A window that was never docked has the ID
    // derived from its own window ID instead, so code that asks whether a window is free has to
    // allow for both.
    EXPECT_EQ(WinInfo::getPanelID(window), 0u);
    EXPECT_EQ(cards().popoutRects.at(window), placed);
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 1);
    EXPECT_EQ(played(SystemSound::windowPoppedOut), 1);

    // Back into the panel and out again: the same place.
    Accessibility::shared().movePanel(
        PanInfo(window, 0, 0, false, false, Rect(WinInfo::getRect(window))).getPanelID(), slot(1),
        std::nullopt, true, true, false);
    // Docking again recorded an own place once more. It is forgotten a second time so that the
    // matching position can only come from the remembered pop-out frame.
    qvncore::WindowPlaces::forget({window});
    WinInfo::setRect(window, CGRect(kLeft.x, kLeft.y, 200, 150));
    clickButton(slot(1), TrackingAreas::restoreButton);
    EXPECT_EQ(liveFrame(window), placed);
}

// A window the program took into a panel pops out where it stood before, at its own size.
TEST_F(ThumbnailCardsTest, PopOutPutsAWindowBackAtItsOwnPlace) {
    makeArrangement({kLeft, kRight});
    const uint32_t window = windowInPanel(slot(1));
    // Makes sure that docking really moved the window; otherwise the check after the pop-out would
    // pass without anything having happened.
    ASSERT_NE(liveFrame(window), CGRect(300, 200, 640, 400));

    clickButton(slot(1), TrackingAreas::restoreButton);

    EXPECT_EQ(liveFrame(window), CGRect(300, 200, 640, 400));
    EXPECT_EQ(WinInfo::getPanelID(window), 0u);
    EXPECT_TRUE(PanInfo::getTray(slot(1)).empty());
    EXPECT_EQ(played(SystemSound::windowPoppedOut), 1);
}

TEST_F(ThumbnailCardsTest, APopOutThatCannotMoveTheWindowChangesNothing) {
    makeArrangement({kLeft});
    const uint32_t window = windowInPanel(slot(1));
    // The window refuses to be moved. The pop-out has to try the move first and change its records
    // only after it succeeds, or the panel would lose a window that still lies in it.
    desktop().setRefusedAttribute(window, platform::kAXPositionAttribute);

    clickButton(slot(1), TrackingAreas::restoreButton);

    EXPECT_EQ(PanInfo::getWindowID(slot(1)), window);
    EXPECT_EQ(PanInfo::getTray(slot(1)), std::vector<unsigned int>{window});
    // Nothing may be remembered for a failed pop-out, since a later one would use that frame.
    EXPECT_EQ(cards().popoutRects.count(window), 0u);
    EXPECT_EQ(played(SystemSound::windowPoppedOut), 0);
    EXPECT_TRUE(logHas("[Popout] Could not move window="));
}

TEST_F(ThumbnailCardsTest, WithoutFreeSpaceTheAlertComesAfterThePressAndCanBeSilenced) {
    // One panel covering the whole visible frame leaves no room, and the window has no own
    // place to go back to.
    makeArrangement({Rect(0, 0, 1440, 900)});
    const uint32_t window = windowInPanel(slot(1));
    qvncore::WindowPlaces::forget({window});

    const CGPoint point = middleOf(slot(1), TrackingAreas::thumbnailButton);
    input().pressLeft(point);
    // Checked between press and release. A message box opened during the press would hold up the
    // event being delivered, so it waits for the idle run.
    EXPECT_EQ(PopoutButtons::openAlert(), nullptr) << "never inside the tap's callback";
    input().releaseLeft(point);
    runUntilIdle();

    QMessageBox* alert = PopoutButtons::openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Insufficient Space");
    EXPECT_EQ(alert->informativeText(),
              "There is not enough space on the desktop to create a thumbnail. Please resize or "
              "rearrange panels to free up space.");
    EXPECT_FALSE(cards().isDetached(window));
    EXPECT_EQ(played(SystemSound::insufficientSpace), 0) << "no sound with the alert";
    saveScreenshot(*alert, "insufficient-space-alert");

    ASSERT_NE(alert->checkBox(), nullptr);
    EXPECT_EQ(alert->checkBox()->text(), "Don't show this again");
    alert->checkBox()->setChecked(true);
    // The choice takes effect through closing the alert: the box is ticked first, then the button
    // is clicked, and the idle run lets the result be stored.
    alert->buttons().front()->click();
    runUntilIdle();
    EXPECT_TRUE(PopoutButtons::isSpaceWarningSuppressed());

    // The other button is used on purpose: the alert came from the thumbnail button, and silencing
    // it covers the pop-out button too. The sound now takes the place of the alert, and the window
    // stays in its panel.
    clickButton(slot(1), TrackingAreas::restoreButton);
    EXPECT_EQ(PopoutButtons::openAlert(), nullptr);
    EXPECT_EQ(played(SystemSound::insufficientSpace), 1);
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), window);
}

TEST_F(ThumbnailCardsTest, WithEveryTrayWindowHiddenOrCardedTheButtonsDoNothing) {
    makeArrangement({kLeft});
    const uint32_t window = windowInPanel(slot(1));
    // A separate application is needed because hiding works on a whole application; with one
    // alone, both tray windows would vanish together.
    startApp(kPid + 1, "org.example.Notes");
    const uint32_t hidden = windowInPanel(slot(1), "Notes", kPid + 1);
    ASSERT_EQ(PopoutButtons::frontTrayWindow(slot(1)), hidden);
    desktop().hideApplication(kPid + 1);
    // The program learns of the hiding only after pending work has run, and the front window is
    // chosen from its own record.
    runUntilIdle();
    ASSERT_TRUE(WinInfo::isHidden(hidden));
    EXPECT_EQ(PopoutButtons::frontTrayWindow(slot(1)), window) << "a hidden window is skipped";
    cards().detach(window, WinInfo::getRect(window), CGPoint(100, 100), true);
    ASSERT_TRUE(cards().isDetached(window));
    EXPECT_EQ(PopoutButtons::frontTrayWindow(slot(1)), std::nullopt);
    // Called directly, not through the buttons, so that the functions themselves have to cope with
    // a panel that has no usable window.
    PopoutButtons::popOut(slot(1));
    PopoutButtons::makeThumbnail(slot(1));
    EXPECT_EQ(played(SystemSound::windowPoppedOut), 0);
    // Still zero although a card was made above: the sound belongs to the thumbnail button's path
    // and not to detach() itself.
    EXPECT_EQ(played(SystemSound::thumbnailCreated), 0);
}

} // namespace
} // namespace quorvane::mouse
