#include "Utilities/WindowFrame.h"

#include "platform/QtScreenSpace.h"
#include "support/QuorvaneTest.h"

#include <QWidget>

#include <memory>

namespace {

using platform::CGRect;

class WindowFrameTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        WindowFrame::setFrame(*window_, CGRect(100, 100, 200, 150));
        window_->show();
    }

    // What Qt does when the window system reports a geometry: the widget takes it, whoever
    // asked for it and however late it comes.
    void windowSystemReports(const CGRect& frame) {
        window_->setGeometry(platform::QtScreenSpace::toQt(frame));
    }

    std::unique_ptr<QWidget> window_;
};

// A card dragged in quick moves: the window system reports the earlier moves after the last
// one was asked for. The frame is where the window was last put, not where the reports say it
// was on the way.
TEST_F(WindowFrameTest, LateReportsOfEarlierMovesDoNotTakeTheFrameBack) {
    for (int step = 1; step <= 5; ++step) {
        WindowFrame::setFrame(*window_, CGRect(100 + step * 40, 100 - step * 10, 200, 150));
    }
    const CGRect last(300, 50, 200, 150);
    ASSERT_EQ(WindowFrame::frame(*window_), last);

    for (int step = 1; step <= 5; ++step) {
        windowSystemReports(CGRect(100 + step * 40, 100 - step * 10, 200, 150));
        EXPECT_EQ(WindowFrame::frame(*window_), last) << "after the report of move " << step;
    }
    windowSystemReports(CGRect(100, 100, 200, 150));
    EXPECT_EQ(WindowFrame::frame(*window_), last) << "the first frame reported again";
}

// A geometry this program never asked for comes from the window manager or the user: the
// frame follows it, and the program's next move starts from there.
TEST_F(WindowFrameTest, AMoveByAnyoneElseIsTheFrame) {
    WindowFrame::setFrame(*window_, CGRect(140, 90, 200, 150));
    const CGRect elsewhere(700, 400, 200, 150);
    windowSystemReports(elsewhere);
    EXPECT_EQ(WindowFrame::frame(*window_), elsewhere);

    const CGRect resized(700, 400, 240, 180);
    windowSystemReports(resized);
    EXPECT_EQ(WindowFrame::frame(*window_), resized) << "a size it was given";

    const CGRect next(720, 380, 240, 180);
    WindowFrame::setFrame(*window_, next);
    EXPECT_EQ(WindowFrame::frame(*window_), next);
    windowSystemReports(CGRect(140, 90, 200, 150));
    EXPECT_EQ(WindowFrame::frame(*window_), CGRect(140, 90, 200, 150))
        << "a frame asked for before the window was moved elsewhere is no answer to this program";
}

} // namespace
