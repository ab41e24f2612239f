/*
 * Drives single NotificationRow widgets outside the list that normally holds them, covering
 * swipes, click timing, the body preview, the row's actions and its eased colours. Rows come from
 * makeRow, whose callbacks add to the fixture's counters, so a gesture is judged by what reached
 * the row's owner. Animations and delays are moved on with advance(), in seconds, and the row's
 * state is read between the steps. Expected values are therefore tied to running totals: each
 * advance() adds to the ones before it in the same test.
 */
#include "Components/ComponentTest.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/StyledLabel.h"
#include "ViewModels/MessageDisplay.h"
#include "Windows/Notifications/ActionButton.h"
#include "Windows/Notifications/NotificationRow.h"

#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvane::testing {
namespace {

// Counts rather than flags, so a callback that runs twice, or runs beside the expected one, fails
// a test too.
struct Calls {
    int tap = 0;
    int dismiss = 0;
    int pin = 0;
    int read = 0;
};

class NotificationRowTest : public ComponentTest {
protected:
    // The callbacks capture the fixture, so two rows made in one test add to the same counters,
    // and a row must not outlive its test.
    std::unique_ptr<NotificationRow> makeRow(bool pinned = false, bool read = false,
                                             std::string body = "<p>Body</p>") {
        qvncore::Message message;
        message.id = "m";
        message.type = qvncore::MessageType::systemAnnouncement;
        message.body = std::move(body);
        message.pinned = pinned;
        message.read = read;
        message.setCreatedAt("2023-11-14T20:00:00Z");
        // The order is tap, dismiss, pin, read. All four callbacks have the same shape, so
        // swapping two would still compile and merely count under the wrong name.
        auto row = std::make_unique<NotificationRow>(
            message, [this] { ++calls.tap; }, [this] { ++calls.dismiss; }, [this] { ++calls.pin; },
            [this] { ++calls.read; });
        // No layout sizes the row here, so it gets a size by hand; the mouse test's points, such
        // as (200, 30), are chosen to fall within it.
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
        // The offset is held to 80 either way, so a drag of -100 stands at -80, while the release
        // is still judged by the drag itself.
        double offsetWhileDragging;
    };
    // The limit is strict: 40 does nothing and 41 acts, to the left for dismiss and to the right
    // for pin. In {60, -50} each value is the whole distance from the start, not a step, so the
    // row ends at -50 and dismisses; having passed 40 on the right earlier does not pin.
    const Case cases[] = {
        {{-100}, 1, 0, -80}, {{-40}, 0, 0, -40}, {{-41}, 1, 0, -41},     {{40}, 0, 0, 40},
        {{41}, 0, 1, 41},    {{120}, 0, 1, 80},  {{60, -50}, 1, 0, -50},
    };
    for (const auto& c : cases) {
        // The cases share the fixture's counters, so each starts from zero.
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
        // Long enough for the snap back to finish, which is why the offset must then be exactly 0
        // and not just near it.
        advance(1.0);
        EXPECT_EQ(row->swipeOffset(), 0) << "back at rest";
    }
}

TEST_F(NotificationRowTest, AMouseDragStartsOnlyAfterTenPoints) {
    auto row = makeRow();
    row->show();
    QWidget* card = row->card();
    // sendEvent delivers the event before it returns, so the row can be checked straight after
    // each call. The last argument holds the buttons still down, which is none on release.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, card->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(card, &event);
    };
    send(QEvent::MouseButtonPress, {200, 30}, Qt::LeftButton);
    // 8 points from the press at x 200, still short of the ten that start a drag.
    send(QEvent::MouseMove, {192, 30}, Qt::LeftButton);
    EXPECT_EQ(row->swipeOffset(), 0);
    send(QEvent::MouseMove, {150, 30}, Qt::LeftButton);
    // 150 - 200 = -50: once started, the drag counts from the press, and the first ten points are
    // not taken off.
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
    // Just short of the tenth of a second; the next step brings the total to 0.11, when both taps
    // have fallen due.
    advance(0.09);
    EXPECT_EQ(calls.tap, 0);
    EXPECT_TRUE(row->isPressed());
    advance(0.02);
    EXPECT_FALSE(row->isPressed());
    EXPECT_EQ(calls.tap, 2) << "each click has its own tap";
}

TEST_F(NotificationRowTest, ALongBodyShowsOnlyTheStartOfItsPreview) {
    // Half a million characters, far more than a row can show.
    const QString words = QStringLiteral("word ").repeated(100000);
    auto row = makeRow(false, false, ("<p>" + words + "</p>").toStdString());
    const StyledLabel* preview = nullptr;
    // The row has several labels, so the preview is recognised by how its text begins.
    for (const auto* label : row->findChildren<StyledLabel*>()) {
        if (label->text().startsWith("word")) {
            preview = label;
        }
    }
    ASSERT_NE(preview, nullptr);
    // The extra character is the ellipsis that marks the cut.
    EXPECT_EQ(preview->text().size(), MessageDisplay::kShortPreviewLength + 1);
    EXPECT_TRUE(preview->text().endsWith(QStringLiteral("\u2026")));
    saveScreenshot(*row, "message-row-long-body", QSize(520, 72));
}

TEST_F(NotificationRowTest, PinnedUnreadAndReadMessagesOfferTheirActions) {
    auto pinned = makeRow(true, false);
    EXPECT_EQ(pinned->pinButton()->icon(), "pin.slash.fill");
    EXPECT_EQ(pinned->pinButton()->help(), "Unpin");
    EXPECT_EQ(pinned->pinButton()->color().role(), SystemColor::Role::systemOrange);
    QStringList entries;
    for (QAction* action : pinned->buildContextMenu()->actions()) {
        // Separators are written as "-", so the comparison checks their place among the entries as
        // well.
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
    // The first entry is "Pin". Nothing has pressed a pin button in this test, so the count of 1
    // comes from the menu.
    read->buildContextMenu()->actions().front()->trigger();
    EXPECT_EQ(calls.pin, 1);

    pinned->dismissButton()->click();
    EXPECT_EQ(calls.dismiss, 1);
}

TEST_F(NotificationRowTest, TheCardEasesIntoItsHoveredPressedAndPinnedLooks) {
    auto row = makeRow();
    const QPalette palette = row->palette();
    // The card's opacities of the moment, against the colours they are made of.
    auto fill = [&](const SystemColor& base) {
        // A system colour may be translucent itself; dividing by its own alpha leaves just the
        // factor the row applied. A base alpha of 0.5 drawn at 0.3 gives 0.6.
        return row->backgroundColor().alphaF() / base.resolve(palette).alphaF();
    };
    auto border = [&](const SystemColor& base) {
        return row->borderColor().alphaF() / base.resolve(palette).alphaF();
    };
    const SystemColor& plain = DesignSystem::Colors::controlBackground();
    const SystemColor& rule = DesignSystem::Colors::separator();
    EXPECT_NEAR(fill(plain), 0.6, 1e-3);
    EXPECT_NEAR(border(rule), 0.1, 1e-3);
    EXPECT_EQ(row->cardScale(), 1.0);

    // The pointer over the card: 0.6 to 0.95 and 0.1 to 0.35 over 0.12 s.
    row->setHovered(true);
    // Half of the 0.12 s. The bounds are loose so that the test does not depend on the exact
    // easing curve.
    advance(0.06);
    EXPECT_GT(fill(plain), 0.65);
    EXPECT_LT(fill(plain), 0.9);
    EXPECT_GT(border(rule), 0.12);
    EXPECT_LT(border(rule), 0.33);
    advance(0.07);
    EXPECT_NEAR(fill(plain), 0.95, 1e-3);
    EXPECT_NEAR(border(rule), 0.35, 1e-3);

    // A click springs the card towards 98.5 % and the pressed colours, and back once released.
    row->handleRowTap();
    advance(0.05);
    EXPECT_LT(row->cardScale(), 1.0);
    EXPECT_GT(row->cardScale(), 0.98);
    EXPECT_GT(fill(plain), 0.95);
    EXPECT_LT(fill(plain), 1.0);
    // 0.1 s since the click: the delayed tap is due and the press ends with it.
    advance(0.05);
    EXPECT_FALSE(row->isPressed());
    EXPECT_LT(row->cardScale(), 1.0) << "the release springs back, it does not jump";
    advance(1.0);
    EXPECT_EQ(row->cardScale(), 1.0);
    EXPECT_NEAR(fill(plain), 0.95, 1e-3) << "still hovered";

    // Pinned: the tint eases from the hovered grey to the hovered orange (0.1 and 0.35).
    const QColor grey = row->backgroundColor();
    qvncore::Message pinned = row->message();
    pinned.pinned = true;
    row->setMessage(pinned);
    advance(0.06);
    const QColor between = row->backgroundColor();
    const QColor orange = [&] {
        QColor color = SystemColor(SystemColor::Role::systemOrange).resolve(palette);
        // Pinned fill is a tenth of the orange's own alpha, so that alpha has to be multiplied,
        // not replaced.
        color.setAlphaF(color.alphaF() * 0.1);
        return color;
    }();
    EXPECT_NE(between, grey);
    EXPECT_NE(between, orange);
    // Taking min and max keeps the check valid whichever of the two colours has more red.
    EXPECT_GT(between.redF(), std::min(grey.redF(), orange.redF()));
    EXPECT_LT(between.redF(), std::max(grey.redF(), orange.redF()));
    advance(0.07);
    EXPECT_NEAR(row->backgroundColor().redF(), orange.redF(), 1e-3);
    EXPECT_NEAR(row->backgroundColor().alphaF(), orange.alphaF(), 1e-3);
    EXPECT_NEAR(border(SystemColor(SystemColor::Role::systemOrange)), 0.35, 1e-3);

    // An icon button's circle fades in under the pointer over 0.15 s and out again.
    ActionButton* button = row->dismissButton();
    // The event is made by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(14, 14), QPointF(14, 14), QPointF(14, 14));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovered());
    advance(0.075);
    EXPECT_GT(button->hoverAmount(), 0.2);
    EXPECT_LT(button->hoverAmount(), 0.8);
    // 0.175 s in all, past the end of the fade, so the amount is exactly 1.
    advance(0.1);
    EXPECT_EQ(button->hoverAmount(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    advance(0.075);
    EXPECT_GT(button->hoverAmount(), 0.0);
    advance(0.1);
    EXPECT_EQ(button->hoverAmount(), 0.0);
}

} // namespace
} // namespace quorvane::testing
