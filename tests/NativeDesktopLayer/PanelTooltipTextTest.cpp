// The panel chrome's help texts as they show: long ones wrap at a readable width.

#include "MouseTest.h"

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"

#include <QApplication>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>

namespace quorvane::mouse {
namespace {

const Rect kTipLeft(277, 135, 432, 540);
const Rect kTipRight(731, 135, 432, 540);

class PanelTooltipTextTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        PanelButtonHandler::shared();
        runUntilIdle();
    }
    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("QTipLabel")) {
                delete window;
            }
        }
        MouseTest::TearDown();
    }
};

// The frame's help text, several sentences long, shows as a paragraph a quarter of the screen
// or so wide, not as one line across the screen and beyond; its words are those of the text.
TEST_F(PanelTooltipTextTest, TheFramesLongHelpTextWrapsAtAReadableWidth) {
    makeArrangement({kTipLeft, kTipRight});
    input().movePointer(middleOf(slot(1), TrackingAreas::rightEdge));
    advance(0.05);
    advance(0.7);
    ASSERT_EQ(PanelButtonHandler::shared().shownTooltip(),
              BackgroundWindow::panelFrameTooltipText());
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText().toStdString(), BackgroundWindow::panelFrameTooltipText());
    QWidget* tip = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("QTipLabel") && window->isVisible()) {
            tip = window;
        }
    }
    ASSERT_NE(tip, nullptr);
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    EXPECT_LE(tip->width(), screenWidth / 2) << tip->width() << " of " << screenWidth;
    EXPECT_GT(tip->height(), 3 * tip->fontMetrics().height()) << "several lines";
}

} // namespace
} // namespace quorvane::mouse
