// Windows as people keep them, on a real X server with the tracking chain (accessibility
// observer, puller, fitter) over the X11 desktop: a window full screen, maximised, partly off the
// screen's edge, or on another virtual desktop. The window manager's states are set as a pager
// (or `wmctrl`) sets them, and quitting is the program's restore.

#include "support/QuorvaneTest.h"
#include "support/RecordingBackgroundWindow.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/LogFormat.h"
#include "platform/NSScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowList.h"
#include "platform/x11/X11Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;
using platform::x11::X11Desktop;
using qvnshared::PanInfo;
using qvnshared::WinInfo;
namespace names = qvnshared::notifications;

namespace {

const std::string kFullScreen = "_NET_WM_STATE_FULLSCREEN";
const std::vector<std::string> kMaximized = {"_NET_WM_STATE_MAXIMIZED_VERT",
                                             "_NET_WM_STATE_MAXIMIZED_HORZ"};

class WindowStateX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe_.hasWindowManager());
        layers_ = quorvane::testing::RecordingBackgroundWindow::install();
    }
    // The program's start: the windows open before are those it finds.
    void openDesktop(unsigned parts = X11Backends::kDesktop) {
        x11_ = openDesktopWithPlacement(parts);
        ASSERT_TRUE(x11_);
        desktop_ = x11_->desktop();
        for (const qvnshared::Rect& r : qvnshared::ArrangementRects(qvnshared::Rect()).standard2) {
            row_.push_back(Rect{r.x, r.y, r.width, r.height});
        }
        ASSERT_EQ(row_.size(), 2u);
    }
    void TearDown() override {
        // The session's other tests find one desktop, shown.
        if (desktopsAdded_) {
            probe_.showDesktop(0);
            probe_.setDesktopCount(1);
        }
        clients_.clear();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    bool waitFor(const std::function<bool()>& condition) {
        return waitForDesktop(*desktop_, condition, &probe_);
    }

    void makeArrangement() {
        for (size_t i = 0; i < row_.size(); ++i) {
            const Rect& r = row_[i];
            PanInfo(0, 0, i + 1, true, true, qvnshared::Rect(r.x, r.y, r.width, r.height));
        }
        PanInfo::setArrangementCount(static_cast<int>(row_.size()));
        platform::NotificationCenter::workspaceCenter().post(names::panelArrangementNotification);
    }
    static uint64_t slot(uint64_t n) { return PanInfo::panelIDFromArrangementID(n); }

    // Two desktops, the first shown, and on it a window of the first panel made a card: answers
    // the card's window, minimised. With the window system's compositing part, as the card is a
    // window on every desktop.
    void cardAWindowOnTheFirstOfTwoDesktops(uint32_t& carded) {
        probe_.setDesktopCount(2);
        desktopsAdded_ = true;
        ASSERT_TRUE(waitUntil([&] { return probe_.currentDesktop() == 0u; }, 5s, &probe_));
        ASSERT_NO_FATAL_FAILURE(openDesktop(X11Backends::kDesktop | X11Backends::kCompositing));
        makeArrangement();
        auto& cards = DetachedWindowManager::shared();
        carded = open("Card", 1, "336633");
        ASSERT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(1)) == carded; }));
        cards.detach(carded, WinInfo::getAXUIRect(carded), platform::CGPoint(1500, 300), true);
        ASSERT_TRUE(cards.isDetached(carded));
        ASSERT_TRUE(waitFor([&] { return probe_.wmState(carded) == 3u; })) << "minimised";
    }

    // A client of one colour over the middle of the panel `over` (1 or 2) of the row, in
    // view; answers its window once the model knows it (or the window manager has it, when
    // `registered` is false).
    uint32_t open(const QString& title, int over, const QString& colour, bool registered = true) {
        const Rect& panel = row_[over - 1];
        auto client = std::make_unique<TestClient>(QStringList{"--title", title, "--color", colour,
                                                               "--geometry",
                                                               QString("%1x%2+%3+%4")
                                                                   .arg(panel.width - 200)
                                                                   .arg(panel.height - 200)
                                                                   .arg(panel.x + 100)
                                                                   .arg(panel.y + 100)});
        if (!client->start()) {
            ADD_FAILURE() << title.toStdString() << " did not start";
            return 0;
        }
        const uint32_t window = client->window();
        clients_.push_back(std::move(client));
        if (!waitFor([&] {
                return probe_.frameRect(window).has_value() &&
                       (!registered || WinInfo::doesExist(window));
            })) {
            ADD_FAILURE() << title.toStdString() << " is not known";
        }
        return window;
    }

    Rect frame(uint32_t window) { return probe_.frameRect(window).value_or(Rect{}); }
    static Rect screen() {
        const auto displays = platform::CGGetActiveDisplayList();
        const platform::CGRect bounds =
            displays.empty() ? platform::CGRect() : platform::CGDisplayBounds(displays[0]);
        return Rect{static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                    static_cast<int>(bounds.width()), static_cast<int>(bounds.height())};
    }

    bool hasState(uint32_t window, const std::string& state) {
        const auto states = probe_.netWmState(window);
        return std::find(states.begin(), states.end(), state) != states.end();
    }

    // Whether any panel or tray of the arrangement holds the window, or the model knows it.
    static bool heldByTheProgram(uint32_t window) {
        for (uint64_t key : PanInfo::getAllArrangementKeys()) {
            const auto tray = PanInfo::getTray(key);
            if (PanInfo::getWindowID(key) == window ||
                std::find(tray.begin(), tray.end(), window) != tray.end()) {
                return true;
            }
        }
        return WinInfo::doesExist(window);
    }
    static bool listed(uint32_t window) {
        const auto list = platform::CGWindowListCopyWindowInfo(platform::CGWindowListOption::all,
                                                               platform::kCGNullWindowID);
        return list && std::any_of(list->begin(), list->end(),
                                   [&](const auto& info) { return info.number == window; });
    }

    static void quit() {
        platform::NotificationCenter::workspaceCenter().post(names::restoreOriginalNotification);
    }
    bool logged(const std::string& start) {
        const auto texts = log().texts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return text.starts_with(start); });
    }
    static std::string windowText(uint32_t window) { return platform::formatWindowNumber(window); }

    X11Probe probe_;
    std::unique_ptr<X11Backends> x11_;
    X11Desktop* desktop_ = nullptr;
    std::vector<Rect> row_;
    std::vector<std::unique_ptr<TestClient>> clients_;
    bool desktopsAdded_ = false;
    std::shared_ptr<std::vector<std::shared_ptr<quorvane::testing::RecordingBackgroundWindow>>>
        layers_;
};

// A full-screen window stands apart from the desktop's windows: one that is full screen when the
// program starts is left where it is, out of every panel and tray and of the window list, and
// once its full screen ends it is a window like any other that has just opened, taken into the
// panel it stands over (its application, which had no other window, is observed from then on).
TEST_F(WindowStateX11Test, AFullScreenWindowStaysOutOfThePanelsUntilItLeavesFullScreen) {
    TestClient fullClient(
        {"--title", "Full", "--color", "336699", "--geometry", "378x473+473+262"});
    ASSERT_TRUE(fullClient.start());
    const uint32_t full = fullClient.window();
    probe_.changeWindowState(full, true, {kFullScreen});
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto rect = probe_.clientRect(full);
            return hasState(full, kFullScreen) && rect && rect->x == 0 && rect->y == 0;
        },
        5s, &probe_));
    ASSERT_NO_FATAL_FAILURE(openDesktop());
    const uint32_t plain = open("Plain", 2, "996633");
    const Rect fullScreen = screen();
    ASSERT_TRUE(waitFor([&] { return probe_.clientRect(full) == fullScreen; }));

    makeArrangement();
    ASSERT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(2)) == plain; }));
    EXPECT_FALSE(heldByTheProgram(full)) << "panel 1 holds " << PanInfo::getWindowID(slot(1));
    EXPECT_FALSE(listed(full)) << "the full-screen window is not in the window list";
    EXPECT_TRUE(listed(plain));
    EXPECT_TRUE(hasState(full, kFullScreen));
    EXPECT_EQ(probe_.clientRect(full), fullScreen) << "left where it is";
    saveScreenshot("x11-window-state-full-screen-apart");

    probe_.changeWindowState(full, false, {kFullScreen});
    EXPECT_TRUE(waitFor([&] {
        return PanInfo::getWindowID(slot(1)) == full && nearlyEqual(frame(full), row_[0]);
    })) << "back from full screen, it goes into the panel it stands over: "
        << frame(full);
}

// The window manager keeps a full-screen window with the keyboard in front of every window, and
// when another program's window takes the keyboard lets it down only just behind that one, over
// all the others: it goes behind them all, keeping its full screen, and comes in front again
// once it has the keyboard again.
TEST_F(WindowStateX11Test, AFullScreenWindowThatGivesUpTheKeyboardGoesBehindTheOthers) {
    ASSERT_NO_FATAL_FAILURE(openDesktop());
    const uint32_t left = open("Left", 1, "2e7d32");
    const uint32_t right = open("Right", 2, "1565c0");
    const uint32_t full = open("Full", 1, "6a1b9a");
    probe_.changeWindowState(full, true, {kFullScreen});
    const Rect fullScreen = screen();
    const auto activate = [&](uint32_t window) {
        runCommand("xdotool", {"windowactivate", QString::number(window)});
        return waitFor([&] { return probe_.activeWindow() == window; });
    };
    ASSERT_TRUE(activate(full));
    ASSERT_TRUE(waitFor([&] { return probe_.clientRect(full) == fullScreen; }));
    const auto fullTop = [&] {
        return probe_.topLevel(full);
    };
    ASSERT_TRUE(probe_.isInFront(fullTop(), probe_.topLevel(left)));

    // A person switches to the window on the left.
    ASSERT_TRUE(activate(left));
    EXPECT_TRUE(waitFor([&] {
        return probe_.isInFront(probe_.topLevel(left), fullTop()) &&
               probe_.isInFront(probe_.topLevel(right), fullTop());
    })) << probe_.describeStacking();
    EXPECT_TRUE(hasState(full, kFullScreen));
    EXPECT_EQ(probe_.clientRect(full), fullScreen);

    // And back to the full-screen window.
    ASSERT_TRUE(activate(full));
    EXPECT_TRUE(waitFor([&] {
        return probe_.isInFront(fullTop(), probe_.topLevel(left)) &&
               probe_.isInFront(fullTop(), probe_.topLevel(right));
    })) << probe_.describeStacking();
}

// A window made full screen while it sits in a panel leaves the panels' handling at once; the
// quit does not pretend to have put it back, and says where its place is kept.
TEST_F(WindowStateX11Test, AWindowMadeFullScreenInAPanelLeavesThePanelsAndTheQuitSaysSo) {
    ASSERT_NO_FATAL_FAILURE(openDesktop());
    makeArrangement();
    const uint32_t window = open("Movie", 1, "663399");
    ASSERT_TRUE(waitFor([&] {
        return PanInfo::getWindowID(slot(1)) == window && nearlyEqual(frame(window), row_[0]);
    }));

    probe_.changeWindowState(window, true, {kFullScreen});
    ASSERT_TRUE(waitFor([&] { return hasState(window, kFullScreen); }));
    EXPECT_TRUE(waitFor([&] { return !heldByTheProgram(window); }));
    const Rect fullScreen = screen();
    ASSERT_TRUE(waitFor([&] { return probe_.clientRect(window) == fullScreen; }));

    quit();
    waitFor([&] { return logged("[AX] Window " + windowText(window)); });
    EXPECT_TRUE(logged("[AX] Window " + windowText(window) + " is not back at its own place"))
        << ::testing::PrintToString(log().texts());
    EXPECT_FALSE(logged("[AX] Window " + windowText(window) + " is back at its own place"));
    EXPECT_TRUE(hasState(window, kFullScreen));
    EXPECT_EQ(probe_.clientRect(window), fullScreen);
}

// The window manager keeps a maximised window at the size of the screen: taken into a panel it
// gives up that state and fits the panel, and the quit maximises it again where it was.
TEST_F(WindowStateX11Test, AMaximisedWindowFitsItsPanelAndIsMaximisedAgainAtQuit) {
    ASSERT_NO_FATAL_FAILURE(openDesktop());
    const uint32_t window = open("Big", 1, "339966");
    probe_.changeWindowState(window, true, kMaximized);
    const Rect whole = screen();
    // Once the window manager has moved and sized it: as wide as the screen, from its left edge.
    ASSERT_TRUE(waitFor([&] {
        const auto rect = probe_.clientRect(window);
        return hasState(window, kMaximized[1]) && rect && rect->x == whole.x &&
               rect->width == whole.width;
    }));
    const Rect maximized = *probe_.clientRect(window);

    // It covers both panels alike: either may take it.
    makeArrangement();
    const auto fitsItsPanel = [&] {
        for (uint64_t n = 1; n <= row_.size(); ++n) {
            if (PanInfo::getWindowID(slot(n)) == window) {
                return nearlyEqual(frame(window), row_[n - 1]);
            }
        }
        return false;
    };
    EXPECT_TRUE(waitFor(fitsItsPanel)) << frame(window);
    EXPECT_FALSE(hasState(window, kMaximized[0]));
    EXPECT_FALSE(hasState(window, kMaximized[1]));
    saveScreenshot("x11-window-state-maximised-in-panel");

    quit();
    EXPECT_TRUE(waitFor([&] {
        return hasState(window, kMaximized[0]) && hasState(window, kMaximized[1]) &&
               probe_.clientRect(window) == maximized;
    })) << *probe_.clientRect(window)
        << " instead of " << maximized;
    EXPECT_TRUE(waitFor([&] { return logged("[AX] Window " + windowText(window) + " is back"); }));
    EXPECT_TRUE(logged("[AX] Window " + windowText(window) + " is back at its own place"))
        << ::testing::PrintToString(log().texts());
}

// A window a person keeps partly beyond the screen's right edge: the screen is as it was at the
// quit, so the window goes back exactly where it stood, not pulled onto the screen.
TEST_F(WindowStateX11Test, AWindowPartlyOffTheScreenComesBackExactlyWhereItStood) {
    ASSERT_NO_FATAL_FAILURE(openDesktop());
    const int screenWidth = screen().width;
    const Rect& panel = row_[1];
    // Over the right panel's right part and 150 pixels past the screen's edge.
    const int x = panel.x + panel.width - 100;
    const int width = screenWidth - x + 150;
    TestClient client({"--title", "Edge", "--color", "999933", "--geometry",
                       QString("%1x300+%2+%3").arg(width).arg(x).arg(panel.y + 100)});
    ASSERT_TRUE(client.start());
    const uint32_t window = client.window();
    ASSERT_TRUE(waitFor([&] { return WinInfo::doesExist(window); }));
    const Rect own = frame(window);
    ASSERT_GT(own.x + own.width, screenWidth + 100) << own << " stands past the screen's edge";

    makeArrangement();
    ASSERT_TRUE(waitFor([&] {
        return PanInfo::getWindowID(slot(2)) == window && nearlyEqual(frame(window), panel);
    })) << frame(window);

    quit();
    EXPECT_TRUE(waitFor([&] { return nearlyEqual(frame(window), own); }))
        << frame(window) << " instead of " << own;
}

// Virtual desktops: the model holds the windows of the desktop shown (and those on every
// desktop). A window on another desktop stays where it is and out of every panel; a switch
// takes the left desktop's windows out of the panels without moving them, and brings the new
// desktop's windows in as windows that have just opened.
TEST_F(WindowStateX11Test, TheProgramSeesTheWindowsOfTheDesktopShownOnly) {
    probe_.setDesktopCount(2);
    desktopsAdded_ = true;
    ASSERT_TRUE(waitUntil([&] { return probe_.currentDesktop() == 0u; }, 5s, &probe_));
    // On the second desktop before the start: the only window of its application.
    TestClient early({"--title", "Early", "--color", "336666", "--geometry", "300x200+40+40"});
    ASSERT_TRUE(early.start());
    probe_.moveToDesktop(early.window(), 1);
    ASSERT_TRUE(waitUntil([&] { return probe_.desktopOf(early.window()) == 1u; }, 5s, &probe_));
    ASSERT_NO_FATAL_FAILURE(openDesktop());
    EXPECT_FALSE(listed(early.window()));
    EXPECT_FALSE(WinInfo::doesExist(early.window()));
    makeArrangement();
    const uint32_t first = open("First", 1, "336633");
    ASSERT_TRUE(waitFor([&] {
        return PanInfo::getWindowID(slot(1)) == first && nearlyEqual(frame(first), row_[0]);
    }));
    const uint32_t elsewhere = open("Elsewhere", 2, "663333");
    probe_.moveToDesktop(elsewhere, 1);
    ASSERT_TRUE(waitFor([&] { return probe_.desktopOf(elsewhere) == 1u; }));
    EXPECT_TRUE(waitFor([&] { return !heldByTheProgram(elsewhere); }))
        << "a window sent to another desktop leaves the panels";
    EXPECT_FALSE(listed(elsewhere));
    const Rect elsewhereFrame = frame(elsewhere);

    probe_.showDesktop(1);
    ASSERT_TRUE(waitUntil([&] { return probe_.currentDesktop() == 1u; }, 5s, &probe_));
    EXPECT_TRUE(waitFor([&] { return !heldByTheProgram(first); }))
        << "the left desktop's window is out of the panels";
    EXPECT_FALSE(listed(first));
    EXPECT_TRUE(nearlyEqual(frame(first), row_[0])) << "and not moved: " << frame(first);
    EXPECT_EQ(probe_.desktopOf(first), 0u) << "nor pulled along to the desktop shown";
    // The desktop shown now: its window is taken in as one that has just opened, and a new one
    // goes into the panel left free.
    EXPECT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(2)) == elsewhere; }))
        << "panel 2 holds " << PanInfo::getWindowID(slot(2)) << ", the window stood at "
        << elsewhereFrame;
    EXPECT_TRUE(waitFor([&] { return WinInfo::doesExist(early.window()); }))
        << "the window there since before the start is known on its desktop";
    EXPECT_TRUE(listed(early.window()));
    const uint32_t second = open("Second", 1, "333366");
    EXPECT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(1)) == second; }));
    saveScreenshot("x11-window-state-second-desktop");

    probe_.showDesktop(0);
    ASSERT_TRUE(waitUntil([&] { return probe_.currentDesktop() == 0u; }, 5s, &probe_));
    EXPECT_TRUE(waitFor([&] {
        return !heldByTheProgram(second) && !heldByTheProgram(elsewhere) &&
               PanInfo::getWindowID(slot(1)) == first;
    })) << "panel 1 holds "
        << PanInfo::getWindowID(slot(1)) << ", panel 2 " << PanInfo::getWindowID(slot(2));
    EXPECT_EQ(probe_.desktopOf(second), 1u);
    EXPECT_EQ(probe_.desktopOf(elsewhere), 1u);
}

// A switch to another desktop and back. A window made a card before it only stands, minimised,
// on a desktop not shown: its card waits, hidden, and shows again with it, still on every desktop
// and out of the taskbar; it was taken for a window that had closed, and stayed minimised without
// a card. A window the program sized into a panel on the other desktop goes back to its own size
// at a quit made from the first desktop, where the program does not see it: it kept the panel's
// size for good.
TEST_F(WindowStateX11Test, ACardAndAWindowSizedOnAnotherDesktopAreKeptAcrossASwitchAndBack) {
    uint32_t carded = 0;
    ASSERT_NO_FATAL_FAILURE(cardAWindowOnTheFirstOfTwoDesktops(carded));
    auto& cards = DetachedWindowManager::shared();
    const uint32_t card = cards.card(carded)->windowNumber();
    ASSERT_TRUE(waitFor([&] { return probe_.isViewable(card); }));

    probe_.showDesktop(1);
    ASSERT_TRUE(waitUntil([&] { return probe_.currentDesktop() == 1u; }, 5s, &probe_));
    const uint32_t there = open("There", 2, "663333");
    const Rect& panel = row_[1];
    ASSERT_TRUE(waitFor([&] {
        return PanInfo::getWindowID(slot(2)) == there && nearlyEqual(frame(there), panel);
    })) << frame(there);
    EXPECT_TRUE(waitFor([&] { return !probe_.isViewable(card); }))
        << "the card of a window on a desktop not shown shows on this one";

    probe_.showDesktop(0);
    ASSERT_TRUE(waitUntil([&] { return probe_.currentDesktop() == 0u; }, 5s, &probe_));
    EXPECT_TRUE(waitFor([&] { return WinInfo::doesExist(carded) && probe_.isViewable(card); }))
        << "the card shows again with its window\n"
        << ::testing::PrintToString(log().texts());
    EXPECT_TRUE(cards.isDetached(carded));
    EXPECT_EQ(probe_.wmState(carded), 3u) << "the card's window stays minimised";
    EXPECT_FALSE(logged("[DetachedWindow] window=" + windowText(carded) + " has closed"));
    // Still a card: the window manager forgot what the card was when it was hidden, and mapped
    // it again as an ordinary window of this desktop, with a button in the taskbar.
    ASSERT_TRUE(cards.card(carded));
    const uint32_t shown = cards.card(carded)->windowNumber();
    EXPECT_TRUE(waitFor([&] {
        const std::vector<std::string> states = probe_.netWmState(shown);
        return probe_.desktopOf(shown) == 0xFFFFFFFFu &&
               std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR") !=
                   states.end();
    })) << "the card stands on desktop "
        << probe_.desktopOf(shown).value_or(0) << " with states "
        << ::testing::PrintToString(probe_.netWmState(shown));
    saveScreenshot("x11-window-state-card-after-a-desktop-switch");

    quit();
    // Its own size: the client's as it was started (open() puts it 200 points inside the panel).
    EXPECT_TRUE(waitFor([&] {
        const auto client = probe_.clientRect(there);
        return client && client->width == panel.width - 200 && client->height == panel.height - 200;
    })) << "the window on the other desktop stands at "
        << probe_.clientRect(there).value_or(Rect{}) << "\n"
        << ::testing::PrintToString(log().texts());
    EXPECT_EQ(probe_.desktopOf(there), 1u) << "where it was, on its own desktop";
    EXPECT_TRUE(waitFor([&] { return probe_.wmState(carded) == 1u; }))
        << "the quit shows the card's window again";
}

// A card's window whose desktop is not shown at the quit goes back to its own place there and is
// shown again there, while the person stays on the desktop they are on: it stayed minimised, found
// only in the taskbar or a pager.
TEST_F(WindowStateX11Test, ACardsWindowOnAnotherDesktopAtTheQuitIsShownAgainWithoutASwitch) {
    uint32_t carded = 0;
    ASSERT_NO_FATAL_FAILURE(cardAWindowOnTheFirstOfTwoDesktops(carded));
    auto& cards = DetachedWindowManager::shared();

    probe_.showDesktop(1);
    ASSERT_TRUE(waitUntil([&] { return probe_.currentDesktop() == 1u; }, 5s, &probe_));
    ASSERT_TRUE(waitFor([&] { return cards.isAway(carded); }))
        << ::testing::PrintToString(log().texts());

    quit();
    EXPECT_TRUE(waitFor([&] { return !hasState(carded, "_NET_WM_STATE_HIDDEN"); }))
        << "the card's window stays minimised\n"
        << ::testing::PrintToString(log().texts());
    EXPECT_EQ(probe_.currentDesktop(), 1u) << "the quit took the person to another desktop";
    EXPECT_EQ(probe_.desktopOf(carded), 0u) << "the window left its own desktop";
    // Its own size: the client's as it was started (open() puts it 200 points inside the panel).
    const Rect& panel = row_[0];
    const auto client = probe_.clientRect(carded);
    EXPECT_TRUE(client && client->width == panel.width - 200 &&
                client->height == panel.height - 200)
        << "the card's window stands at " << client.value_or(Rect{});

    // The program (which would have ended) takes it into a panel again once it is in view: only
    // whether the window manager shows it counts here.
    probe_.showDesktop(0);
    ASSERT_TRUE(waitUntil([&] { return probe_.currentDesktop() == 0u; }, 5s, &probe_));
    EXPECT_TRUE(waitFor([&] { return probe_.wmState(carded) == 1u && probe_.isViewable(carded); }))
        << "the card's window is not shown with its desktop";
}

} // namespace
