// A view drawn through ScaleOpacityEffect inside a scroll area: what the area shows of it is
// drawn, scaled and faded, where it belongs, and nothing else of it is drawn at all (a long
// message body fades in a page that shows a screenful of it).

#include "Components/ScaleOpacityEffect.h"
#include "ComponentTest.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using quorvane::testing::ComponentTest;

namespace {

class ScaleOpacityEffectTest : public ComponentTest {};

// A block of one colour that counts its paints.
class Block : public QWidget {
public:
    Block(QColor color, QRect frame, QWidget* parent)
        : QWidget(parent)
        , color_(color) {
        setGeometry(frame);
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), color_);
    }

private:
    QColor color_;
};

TEST_F(ScaleOpacityEffectTest, AFadingViewInAScrollAreaDrawsOnlyWhatTheAreaShows) {
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(200, 150);
    area.viewport()->setAutoFillBackground(false);
    auto* tall = new QWidget;
    tall->resize(200, 3000);
    // At the top, about the middle (where a picture scaled about the centre stays) and the end.
    auto* top = new Block(Qt::blue, {0, 0, 200, 100}, tall);
    auto* aboveMiddle = new Block(Qt::blue, {0, 1300, 200, 200}, tall);
    auto* belowMiddle = new Block(Qt::red, {0, 1500, 200, 200}, tall);
    auto* end = new Block(Qt::red, {0, 2900, 200, 100}, tall);
    const std::vector<Block*> blocks{top, aboveMiddle, belowMiddle, end};
    area.setWidget(tall);
    // Only the blocks draw, over white.
    tall->setAutoFillBackground(false);
    auto* effect = new ScaleOpacityEffect(tall);
    tall->setGraphicsEffect(effect);
    area.show();
    QApplication::processEvents();

    struct Case {
        const char* name;
        int scrolledTo;
        double scale;
        std::vector<Block*> drawn;
        // Colours at y = 30 and y = 120 of the area.
        QColor upper;
        QColor lower;
    };
    const Case cases[] = {
        {"at the top", 0, 1.0, {top}, Qt::blue, Qt::white},
        {"at the end", 2850, 1.0, {end}, Qt::white, Qt::red},
        // Half size about the view's centre (y 1500): the area's y 0..150 shows 1350..1650.
        {"about the middle, half size", 1425, 0.5, {aboveMiddle, belowMiddle}, Qt::blue, Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.verticalScrollBar()->setValue(c.scrolledTo);
        effect->set(c.scale, 0.5);
        QApplication::processEvents();
        for (Block* block : blocks) {
            block->paints = 0;
        }
        QPixmap canvas(area.size());
        canvas.fill(Qt::white);
        area.render(&canvas, {}, {}, QWidget::DrawChildren);
        const QImage picture = canvas.toImage();
        for (Block* block : blocks) {
            const bool shown = std::find(c.drawn.begin(), c.drawn.end(), block) != c.drawn.end();
            EXPECT_EQ(block->paints > 0, shown) << "block at " << block->y();
        }
        for (const auto& [y, wanted] : {std::pair{30, c.upper}, std::pair{120, c.lower}}) {
            const QColor seen = picture.pixelColor(100, y);
            // Half of the block's colour over the white underneath.
            const QColor expected =
                wanted == Qt::white ? wanted
                                    : QColor((wanted.red() + 255) / 2, (wanted.green() + 255) / 2,
                                             (wanted.blue() + 255) / 2);
            EXPECT_NEAR(seen.red(), expected.red(), 3) << "y " << y;
            EXPECT_NEAR(seen.green(), expected.green(), 3) << "y " << y;
            EXPECT_NEAR(seen.blue(), expected.blue(), 3) << "y " << y;
        }
    }
}

} // namespace
