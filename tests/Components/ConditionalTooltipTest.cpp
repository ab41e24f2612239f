#include "Components/ConditionalTooltip.h"
#include "ComponentTest.h"

#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

using quorvane::testing::ComponentTest;

namespace {

class ConditionalTooltipTest : public ComponentTest {
protected:
    // Rests the pointer on the widget, as the user would, and answers the tooltip shown.
    static std::optional<QString> hover(QWidget& widget) {
        dismissTooltip();
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&widget, &event);
        if (!QToolTip::isVisible()) {
            return std::nullopt;
        }
        const QString text = QToolTip::text();
        dismissTooltip();
        return text;
    }

    // Hiding a tooltip lets it fade on a timer; remove it at once so the next hover starts clean.
    static void dismissTooltip() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("QTipLabel")) {
                delete window;
            }
        }
    }
};

TEST_F(ConditionalTooltipTest, ShowsATooltipOnlyForNonEmptyText) {
    QLabel view("Header");
    view.show();
    const struct {
        QString text;
        std::optional<QString> shown;
    } cases[] = {
        {"Enable or disable tooltips.", QString("Enable or disable tooltips.")},
        {"", std::nullopt},
        {"   ", QString("   ")},
        {"", std::nullopt}, // back from a text to none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(conditionalHelp(&view, c.text), &view);
        EXPECT_EQ(view.toolTip(), c.shown.value_or(QString()));
        EXPECT_EQ(hover(view), c.shown);
    }
}

} // namespace
