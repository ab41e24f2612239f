/*
 * Checks that a symbol is drawn in the one colour asked for, whether or not the icon theme has it,
 * and that secondary text follows the appearance. The picture tests convert the image to ARGB32
 * and pass it to inkOf, whose two counts work together: enough painted pixels show that the symbol
 * is not blank, and no off-colour pixels show that it is monochrome.
 */
#include "Components/DesignSystem/SymbolImage.h"
#include "ComponentTest.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"

#include <QVBoxLayout>

using quorvane::testing::ComponentTest;

namespace {

class SymbolImageTest : public ComponentTest {
protected:
    struct Ink {
        int painted = 0;
        int offColour = 0;
    };
    // Counts the painted pixels and those whose hue is not that of `colour`.
    static Ink inkOf(const QImage& image, QColor colour) {
        Ink ink;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Faint edge pixels are skipped because their colour is imprecise. In a
                // premultiplied picture one step at alpha 30 is 255 / 30, about 8 in the plain
                // colour, and the error grows as alpha falls.
                if (pixel.alpha() < 30) {
                    continue;
                }
                ++ink.painted;
                // For a red of 200, values from 192 to 208 pass. One channel outside its range is
                // enough to count the pixel.
                if (std::abs(pixel.red() - colour.red()) > 8 ||
                    std::abs(pixel.green() - colour.green()) > 8 ||
                    std::abs(pixel.blue() - colour.blue()) > 8) {
                    ++ink.offColour;
                }
            }
        }
        return ink;
    }
};

TEST_F(SymbolImageTest, SymbolsOfTheSharedViewsComeFromTheIconTheme) {
    for (const char* name : {"checkmark.circle.fill", "exclamationmark.triangle.fill",
                             "photo.on.rectangle.angled", "arrow.down.circle", "checkmark"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SymbolImage::themeIconName(name).isEmpty());
        EXPECT_TRUE(SymbolImage::isThemed(name));
        const Ink ink = inkOf(SymbolImage::image(name, 24, QColor(200, 30, 30))
                                  .convertToFormat(QImage::Format_ARGB32),
                              QColor(200, 30, 30));
        EXPECT_GT(ink.painted, 20);
        EXPECT_EQ(ink.offColour, 0); // monochrome: the theme's own colours never show
    }
}

TEST_F(SymbolImageTest, UnknownSymbolIsDrawnRatherThanLeftBlank) {
    EXPECT_TRUE(SymbolImage::themeIconName("no.such.symbol").isEmpty());
    EXPECT_FALSE(SymbolImage::isThemed("no.such.symbol"));
    const QImage image = SymbolImage::image("no.such.symbol", 24, QColor(20, 90, 200))
                             .convertToFormat(QImage::Format_ARGB32);
    const Ink ink = inkOf(image, QColor(20, 90, 200));
    EXPECT_GT(ink.painted, 20);
    EXPECT_EQ(ink.offColour, 0);

    SymbolView view("no.such.symbol", 32);
    saveScreenshot(view, "SymbolView-fallback");
}

TEST_F(SymbolImageTest, SecondaryTextFollowsTheAppearance) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new StyledLabel("Hint", DesignSystem::Typography::caption(),
                                  DesignSystem::Colors::secondary());
    layout->addWidget(label);
    // The label exists before either switch, so its palette has to be updated in place. Lightness
    // runs from 0 to 255: dark text is wanted on aqua and light, slightly transparent text on
    // darkAqua.
    useAppearance(Appearance::aqua);
    const QColor light = label->palette().color(QPalette::WindowText);
    useAppearance(Appearance::darkAqua);
    const QColor dark = label->palette().color(QPalette::WindowText);
    EXPECT_LT(light.lightness(), 100);
    EXPECT_GT(dark.lightness(), 150);
    EXPECT_LT(dark.alphaF(), 1.0f);
}

} // namespace
