#include "Components/CustomProgressView.h"
#include "ComponentTest.h"

#include <QHBoxLayout>

#include <cstdlib>

using quorvane::testing::ComponentTest;

namespace {

class CustomProgressViewTest : public ComponentTest {};

TEST_F(CustomProgressViewTest, SizeClassesFollowTheRequestedEdge) {
    const struct {
        double size;
        ControlSize expected;
    } cases[] = {
        {0, ControlSize::small},      {14, ControlSize::small},   {16, ControlSize::small},
        {16.5, ControlSize::regular}, {20, ControlSize::regular}, {24, ControlSize::regular},
        {24.5, ControlSize::large},   {32, ControlSize::large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(CustomProgressView::controlSizeFor(c.size), c.expected);
        EXPECT_EQ(CustomProgressView(c.size).controlSize(), c.expected);
    }
}

TEST_F(CustomProgressViewTest, ClaimsExactlyItsEdgeWhateverItIsOffered) {
    QWidget container;
    auto* layout = new QHBoxLayout(&container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new CustomProgressView(20);
    layout->addWidget(spinner);
    container.resize(300, 200);
    container.show();
    layout->activate();
    EXPECT_EQ(spinner->size(), 20);
    EXPECT_EQ(spinner->QWidget::size(), QSize(20, 20));
    container.resize(5, 5);
    layout->activate();
    EXPECT_EQ(spinner->QWidget::size(), QSize(20, 20));
}

TEST_F(CustomProgressViewTest, WithoutColourKeepsTheInheritedLook) {
    useAppearance(Appearance::darkAqua);
    CustomProgressView spinner(16);
    EXPECT_TRUE(spinner.contentFilters().empty());
    EXPECT_FALSE(spinner.appearance().has_value());
    EXPECT_EQ(appearanceOf(spinner.palette()), Appearance::darkAqua);
}

TEST_F(CustomProgressViewTest, WithColourIsPinnedToLightAndRecolouredAtFullIntensity) {
    useAppearance(Appearance::darkAqua);
    CustomProgressView spinner(20, QColor(Qt::white));
    EXPECT_EQ(spinner.appearance(), Appearance::aqua);
    ASSERT_EQ(spinner.contentFilters().size(), 1u);
    const auto& filter = spinner.contentFilters().front();
    EXPECT_EQ(filter.name, "CIColorMonochrome");
    EXPECT_EQ(filter.inputColor, QColor(Qt::white));
    EXPECT_DOUBLE_EQ(filter.inputIntensity, 1.0);

    // A colour that cannot be used as one falls back to white rather than to nothing.
    CustomProgressView unusable(20, QColor());
    ASSERT_EQ(unusable.contentFilters().size(), 1u);
    EXPECT_EQ(unusable.contentFilters().front().inputColor, QColor(Qt::white));
}

// It spins on the dispatch clock while it is shown, and only then: one in a window that is
// kept hidden (a preloaded dialog) must not wake the program a dozen times a second.
TEST_F(CustomProgressViewTest, SpinsOnTheDispatchClockWhileShownOnly) {
    QWidget window;
    auto* spinner = new CustomProgressView(14, std::nullopt, &window);
    EXPECT_FALSE(spinner->isAnimating()) << "never shown";
    const int start = spinner->phase();
    advance(CustomProgressView::kFrameInterval * 3);
    EXPECT_EQ(spinner->phase(), start);

    window.show();
    EXPECT_TRUE(spinner->isAnimating());
    advance(CustomProgressView::kFrameInterval * 3);
    EXPECT_EQ(spinner->phase(), (start + 3) % CustomProgressView::kSpokeCount);

    // Its window hidden, and the spinner itself hidden in a shown window.
    window.hide();
    EXPECT_FALSE(spinner->isAnimating());
    advance(CustomProgressView::kFrameInterval * 3);
    EXPECT_EQ(spinner->phase(), (start + 3) % CustomProgressView::kSpokeCount);
    window.show();
    EXPECT_TRUE(spinner->isAnimating());
    spinner->hide();
    EXPECT_FALSE(spinner->isAnimating());
}

TEST_F(CustomProgressViewTest, DrawsInItsColour) {
    CustomProgressView red(32, QColor(255, 0, 0));
    const QImage image = saveScreenshot(red, "CustomProgressView-red-32");
    const QColor background = image.pixelColor(0, 0);
    int reddish = 0;
    int other = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == background) {
                continue;
            }
            // Red blended over the grey background: green and blue stay together, red leads.
            if (std::abs(pixel.green() - pixel.blue()) > 6 || pixel.red() < pixel.green()) {
                ++other;
            } else if (pixel.red() > pixel.green() + 60) {
                ++reddish;
            }
        }
    }
    EXPECT_GT(reddish, 20);
    EXPECT_EQ(other, 0);

    CustomProgressView plain(24);
    saveScreenshot(plain, "CustomProgressView-default-24");
}

} // namespace
