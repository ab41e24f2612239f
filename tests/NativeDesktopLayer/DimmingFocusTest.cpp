// Which thumbnail card is the focused one: from the system's focused window, refreshed when the
// windows change or an application is activated, and from the cards' own key events; held back
// while a panel edge is dragged.

#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/DimmingFocusManager.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/Workspace.h"

#include "MouseTest.h"

#include <QCoreApplication>

namespace quorvane::mouse {
namespace {

const Rect kLeft(277, 135, 432, 540);
const Rect kRight(729, 135, 432, 540);
constexpr int32_t kEditor = 7100;

class DimmingFocusTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        ownPID = static_cast<int32_t>(QCoreApplication::applicationPid());
        startApp(kEditor, "com.example.editor");
        editor = trackWindow(kEditor, CGRect(300, 200, 400, 300));
        first = makeCard(0);
        second = makeCard(1);
        // The cards as the system lists them: windows of this program under their own numbers.
        desktop().addApplication(platform::sim::SimApplication{ownPID, "app.quorvane", "Quorvane"});
        for (const uint32_t card : {first, second}) {
            desktop().addWindow(ownPID,
                                platform::sim::SimWindow(card, "Card", CGRect(20, 700, 200, 160)));
        }
        focus();
        runUntilIdle();
    }

    static DetachedWindowManager& cards() { return DetachedWindowManager::shared(); }
    static DimmingFocusManager& focus() { return DimmingFocusManager::shared(); }

    static uint32_t makeCard(int index) {
        const uint32_t window = trackWindow(kEditor, CGRect(100, 100, 400, 300));
        cards().detach(window, WinInfo::getRect(window), CGPoint(200 + 300 * index, 200), true);
        return cards().card(window)->windowNumber();
    }

    // The level the card manager gave each card: above ordinary windows only when focused.
    std::vector<int> levels() const {
        std::vector<int> out;
        for (const uint32_t card : {first, second}) {
            out.push_back(cards().detachedWindowsByNumber.at(card)->windowLevel());
        }
        return out;
    }

    // The system focuses the window: its application becomes the active one, the window its
    // front window. Nothing is refreshed until a notification says so.
    static void systemFocuses(int32_t pid, uint32_t window) {
        desktop().bringToFront(window);
        desktop().activateApplication(pid);
    }
    static void windowsChanged() {
        platform::NotificationCenter::workspaceCenter().post(
            qvnshared::notifications::windowsHaveChangedNotification);
        runUntilIdle();
    }

    void closeCard(uint32_t card) {
        for (const auto& [window, view] : cards().detachedWindows) {
            if (view->windowNumber() == card) {
                cards().restore(window);
                runUntilIdle();
                return;
            }
        }
        FAIL() << "no card " << card;
    }

    int32_t ownPID = 0;
    uint32_t editor = 0;
    uint32_t first = 0;
    uint32_t second = 0;
};

TEST_F(DimmingFocusTest, FollowsTheSystemsFocusedWindow) {
    systemFocuses(ownPID, first);
    windowsChanged();
    EXPECT_EQ(focus().focusedDetachedWindowNumber, first);
    EXPECT_EQ(levels(), (std::vector<int>{1, -1}));

    systemFocuses(kEditor, editor);
    platform::NotificationCenter::workspaceCenter().post(
        platform::NSWorkspaceDidActivateApplicationNotification);
    runUntilIdle();
    EXPECT_EQ(focus().focusedDetachedWindowNumber, std::nullopt) << "another program's window";
    EXPECT_EQ(levels(), (std::vector<int>{-1, -1}));

    systemFocuses(ownPID, second);
    EXPECT_EQ(focus().focusedDetachedWindowNumber, std::nullopt) << "until a notification";
    windowsChanged();
    EXPECT_EQ(focus().focusedDetachedWindowNumber, second);
    EXPECT_EQ(levels(), (std::vector<int>{-1, 1}));
}

TEST_F(DimmingFocusTest, CardKeyEventsFocusTheCard) {
    systemFocuses(kEditor, editor);
    windowsChanged();
    focus().userFocusedDetachedWindow(first);
    EXPECT_EQ(focus().focusedDetachedWindowNumber, first);
    EXPECT_EQ(levels(), (std::vector<int>{1, -1}));
    // A repeated decision is passed on too: a level changed behind its back is put right.
    cards().detachedWindowsByNumber.at(first)->setWindowLevel(-1);
    focus().userFocusedDetachedWindow(first);
    EXPECT_EQ(levels(), (std::vector<int>{1, -1}));
}

TEST_F(DimmingFocusTest, APanelEdgeDragHoldsTheFocusBack) {
    makeArrangement({kLeft, kRight});
    systemFocuses(ownPID, first);
    windowsChanged();
    ASSERT_EQ(focus().focusedDetachedWindowNumber, first);

    const CGPoint edge = middleOf(slot(1), TrackingAreas::rightEdge);
    ASSERT_FALSE(input().pressLeft(edge));
    ASSERT_TRUE(monitor().isResizeDragActive());
    focus().userFocusedDetachedWindow(second);
    EXPECT_EQ(focus().focusedDetachedWindowNumber, first) << "a card's key event is ignored";
    // The drag brings this program forward; its own window taking the focus clears it.
    systemFocuses(ownPID, second);
    windowsChanged();
    EXPECT_EQ(focus().focusedDetachedWindowNumber, std::nullopt);
    EXPECT_EQ(levels(), (std::vector<int>{-1, -1}));

    input().releaseLeft(edge);
    ASSERT_FALSE(monitor().isResizeDragActive());
    windowsChanged();
    EXPECT_EQ(focus().focusedDetachedWindowNumber, second) << "after the drag";
}

TEST_F(DimmingFocusTest, ClosingTheFocusedCardTakesTheSystemsFocusAfresh) {
    systemFocuses(ownPID, second);
    windowsChanged();
    focus().userFocusedDetachedWindow(first);
    ASSERT_EQ(focus().focusedDetachedWindowNumber, first);

    closeCard(first);
    EXPECT_EQ(focus().focusedDetachedWindowNumber, second) << "the system's focused card";
    EXPECT_EQ(cards().detachedWindowsByNumber.at(second)->windowLevel(), 1);
}

TEST_F(DimmingFocusTest, ClosingAnotherCardChangesNothing) {
    systemFocuses(kEditor, editor);
    windowsChanged();
    focus().userFocusedDetachedWindow(first);

    closeCard(second);
    EXPECT_EQ(focus().focusedDetachedWindowNumber, first) << "no refresh either";
    EXPECT_EQ(cards().detachedWindowsByNumber.at(first)->windowLevel(), 1);
}

TEST_F(DimmingFocusTest, WithoutAccessibilityEveryRefreshClearsTheFocus) {
    systemFocuses(ownPID, first);
    windowsChanged();
    ASSERT_EQ(focus().focusedDetachedWindowNumber, first);

    desktop().setAccessibilityTrusted(false);
    windowsChanged();
    EXPECT_EQ(focus().focusedDetachedWindowNumber, std::nullopt);
    EXPECT_EQ(levels(), (std::vector<int>{-1, -1}));
    focus().userFocusedDetachedWindow(second);
    EXPECT_EQ(focus().focusedDetachedWindowNumber, second) << "the cards' own events still count";
}

} // namespace
} // namespace quorvane::mouse
