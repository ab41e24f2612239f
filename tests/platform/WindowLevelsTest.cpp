#include "platform/WindowLevels.h"

#include "support/QuorvaneTest.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using platform::WindowLevels;
using platform::NSWindowLevel::normal;
using platform::NSWindowLevel::statusBar;

namespace {

class WindowLevelsTest : public quorvane::testing::QuorvaneTest {
protected:
    QWindow* make(const std::string& name, int level) {
        auto window = std::make_unique<QWindow>();
        window->setObjectName(QString::fromStdString(name));
        WindowLevels::shared().setLevel(window.get(), level);
        windows_[name] = std::move(window);
        return windows_[name].get();
    }

    void orderFront(const std::string& name) {
        windows_.at(name)->show();
        WindowLevels::shared().orderFront(windows_.at(name).get());
    }

    static std::vector<std::string> stacking() {
        std::vector<std::string> out;
        for (QWindow* window : WindowLevels::shared().orderedWindows()) {
            out.push_back(window->objectName().toStdString());
        }
        return out;
    }

    std::map<std::string, std::unique_ptr<QWindow>> windows_;
};

TEST_F(WindowLevelsTest, HigherLevelsStayInFrontWhateverTheOrderOfShowing) {
    make("explorer", statusBar + 1);
    make("blur", statusBar);
    make("about", 3);
    make("plain", normal);
    make("error", statusBar + 2);

    // Shown front-most level first: each later one still lands behind the higher levels.
    for (const char* name : {"error", "explorer", "blur", "about", "plain"}) {
        orderFront(name);
    }
    EXPECT_EQ(stacking(),
              (std::vector<std::string>{"plain", "about", "blur", "explorer", "error"}));
}

TEST_F(WindowLevelsTest, WithinALevelTheLastOrderedFrontIsInFront) {
    make("first", 26);
    make("second", 26);
    make("low", 25);
    orderFront("first");
    orderFront("second");
    orderFront("low");
    EXPECT_EQ(stacking(), (std::vector<std::string>{"low", "first", "second"}));

    orderFront("first");
    EXPECT_EQ(stacking(), (std::vector<std::string>{"low", "second", "first"}));
}

TEST_F(WindowLevelsTest, HiddenAndDestroyedWindowsLeaveTheOrder) {
    make("a", 3);
    make("b", 3);
    make("c", 3);
    orderFront("a");
    orderFront("b");
    orderFront("c");

    windows_.at("b")->hide();
    WindowLevels::shared().orderOut(windows_.at("b").get());
    windows_.erase("c");
    EXPECT_EQ(stacking(), (std::vector<std::string>{"a"}));
}

TEST_F(WindowLevelsTest, ChangingTheLevelOfAShownWindowRestacksIt) {
    make("dialog", 26);
    make("blur", 25);
    orderFront("dialog");
    orderFront("blur");
    ASSERT_EQ(stacking(), (std::vector<std::string>{"blur", "dialog"}));

    WindowLevels::shared().setLevel(windows_.at("blur").get(), 27);
    EXPECT_EQ(stacking(), (std::vector<std::string>{"dialog", "blur"}));
}

TEST_F(WindowLevelsTest, OnlyLevelsAboveNormalAskToStayAboveOtherPrograms) {
    struct Case {
        int level;
        bool above;
    };
    for (const Case c : {Case{-1, false}, Case{normal, false}, Case{3, true}, Case{26, true}}) {
        QWindow* window = make("w", c.level);
        EXPECT_EQ(WindowLevels::shared().level(window), c.level);
        EXPECT_EQ(window->flags().testFlag(Qt::WindowStaysOnTopHint), c.above) << c.level;
    }
    // Lowering a level takes the wish back.
    QWindow* window = make("w", 3);
    WindowLevels::shared().setLevel(window, normal);
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowStaysOnTopHint));

    QWindow unknown;
    EXPECT_EQ(WindowLevels::shared().level(&unknown), normal);
}

TEST_F(WindowLevelsTest, EveryOrderFrontAndActivationRaisesOurWindowsInLevelOrder) {
    std::vector<std::string> raised;
    WindowLevels::shared().setRaise(
        [&](QWindow& window) { raised.push_back(window.objectName().toStdString()); });
    make("dialog", 26);
    make("blur", 25);
    orderFront("dialog");
    raised.clear();
    orderFront("blur");
    EXPECT_EQ(raised, (std::vector<std::string>{"blur", "dialog"}));

    // The window manager raises the window it activates; the next focus-in puts our order back.
    raised.clear();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(windows_.at("blur").get(), &focusIn);
    EXPECT_EQ(raised, (std::vector<std::string>{"blur", "dialog"}));

    raised.clear();
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(windows_.at("blur").get(), &focusOut);
    EXPECT_TRUE(raised.empty());
}

// The window system's stack (back to front) as raises to the top change it: when a window of
// ours is activated (and the window manager raises it), the raises that follow never stand a
// window that belongs behind it in front of it, even for a moment, and end in the order. Raising
// every window back to front did: the Explorer focused again after an alert closed had its blur
// backdrop raised in front of it until it was raised itself, and a press in between reached the
// backdrop, which hides the Explorer.
TEST_F(WindowLevelsTest, AnActivatedWindowNeverHasOneThatBelongsBehindItRaisedInFront) {
    std::vector<std::string> stack;
    const auto raiseToTop = [&](const std::string& name) {
        std::erase(stack, name);
        stack.push_back(name);
    };
    const auto position = [&](const std::string& name) {
        return std::find(stack.begin(), stack.end(), name) - stack.begin();
    };
    const std::vector<std::string> order = {"about", "blur", "explorer", "error"};
    std::string activated;
    std::vector<std::string> inFront;
    WindowLevels::shared().setRaise([&](QWindow& window) {
        raiseToTop(window.objectName().toStdString());
        if (activated.empty()) {
            return;
        }
        for (auto behind = order.begin(); *behind != activated; ++behind) {
            if (position(*behind) > position(activated)) {
                inFront.push_back(*behind);
            }
        }
    });
    make("explorer", statusBar + 1);
    make("blur", statusBar);
    make("about", 3);
    make("error", statusBar + 2);
    for (const std::string& name : order) {
        orderFront(name);
    }
    ASSERT_EQ(stack, order);

    for (const char* name : {"explorer", "error", "blur", "explorer", "about"}) {
        SCOPED_TRACE(name);
        activated = name;
        inFront.clear();
        raiseToTop(activated);
        QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(windows_.at(activated).get(), &focusIn);
        EXPECT_EQ(stack, order);
        EXPECT_TRUE(inFront.empty()) << ::testing::PrintToString(inFront);
    }
}

} // namespace
