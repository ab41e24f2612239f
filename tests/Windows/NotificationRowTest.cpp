#include "Components/ComponentTest.h"

#include "Windows/Notifications/ActionButton.h"
#include "Windows/Notifications/NotificationRow.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

struct Calls {
    int tap = 0;
    int dismiss = 0;
    int pin = 0;
    int read = 0;
};

class NotificationRowTest : public ComponentTest {
protected:
    std::unique_ptr<NotificationRow> makeRow(bool pinned = false, bool read = false) {
        qvncore::Message message;
        message.id = "m";
        message.type = qvncore::MessageType::systemAnnouncement;
        message.body = "<p>Body</p>";
        message.pinned = pinned;
        message.read = read;
        message.setCreatedAt("2023-11-14T20:00:00Z");
        auto row = std::make_unique<NotificationRow>(
            message, [this] { ++calls.tap; }, [this] { ++calls.dismiss; }, [this] { ++calls.pin; },
            [this] { ++calls.read; });
        row->resize(520, 72);
        return row;
    }
    Calls calls;
};

TEST_F(NotificationRowTest, ReleasesBeyondFortyActAndEveryReleaseSnapsBack) {
    struct Case {
        std::vector<double> drag;
        int dismiss;
        int pin;
        double offsetWhileDragging;
    };
    const Case cases[] = {
        {{-100}, 1, 0, -80}, {{-40}, 0, 0, -40}, {{-41}, 1, 0, -41},     {{40}, 0, 0, 40},
        {{41}, 0, 1, 41},    {{120}, 0, 1, 80},  {{60, -50}, 1, 0, -50},
    };
    for (const auto& c : cases) {
        calls = {};
        auto row = makeRow();
        for (double t : c.drag) {
            row->dragChanged(t);
        }
        EXPECT_EQ(row->swipeOffset(), c.offsetWhileDragging);
        EXPECT_EQ(row->card()->x(), static_cast<int>(c.offsetWhileDragging));
        row->dragEnded(c.drag.back());
        EXPECT_EQ(calls.dismiss, c.dismiss) << c.drag.back();
        EXPECT_EQ(calls.pin, c.pin) << c.drag.back();
        advance(1.0);
        EXPECT_EQ(row->swipeOffset(), 0) << "back at rest";
    }
}

TEST_F(NotificationRowTest, AMouseDragStartsOnlyAfterTenPoints) {
    auto row = makeRow();
    row->show();
    QWidget* card = row->card();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, card->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(card, &event);
    };
    send(QEvent::MouseButtonPress, {200, 30}, Qt::LeftButton);
    send(QEvent::MouseMove, {192, 30}, Qt::LeftButton);
    EXPECT_EQ(row->swipeOffset(), 0);
    send(QEvent::MouseMove, {150, 30}, Qt::LeftButton);
    EXPECT_EQ(row->swipeOffset(), -50);
    send(QEvent::MouseButtonRelease, {150, 30}, Qt::NoButton);
    EXPECT_EQ(calls.dismiss, 1);
    EXPECT_EQ(calls.tap, 0) << "a drag is not a click";
}

TEST_F(NotificationRowTest, AClickPressesTheCardAndTapsATenthOfASecondLater) {
    auto row = makeRow();
    row->handleRowTap();
    row->handleRowTap();
    EXPECT_TRUE(row->isPressed());
    advance(0.09);
    EXPECT_EQ(calls.tap, 0);
    EXPECT_TRUE(row->isPressed());
    advance(0.02);
    EXPECT_FALSE(row->isPressed());
    EXPECT_EQ(calls.tap, 2) << "each click has its own tap";
}

TEST_F(NotificationRowTest, PinnedUnreadAndReadMessagesOfferTheirActions) {
    auto pinned = makeRow(true, false);
    EXPECT_EQ(pinned->pinButton()->icon(), "pin.slash.fill");
    EXPECT_EQ(pinned->pinButton()->help(), "Unpin");
    EXPECT_EQ(pinned->pinButton()->color().role(), SystemColor::Role::systemOrange);
    QStringList entries;
    for (QAction* action : pinned->buildContextMenu()->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(entries, (QStringList{"Unpin", "Mark as Read", "-", "Dismiss"}));

    auto read = makeRow(false, true);
    EXPECT_EQ(read->pinButton()->icon(), "pin.fill");
    EXPECT_EQ(read->pinButton()->help(), "Pin");
    QStringList readEntries;
    for (QAction* action : read->buildContextMenu()->actions()) {
        readEntries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(readEntries, (QStringList{"Pin", "-", "Dismiss"}));
    read->buildContextMenu()->actions().front()->trigger();
    EXPECT_EQ(calls.pin, 1);

    pinned->dismissButton()->click();
    EXPECT_EQ(calls.dismiss, 1);
}

} // namespace
} // namespace quorvane::testing
