#include "Components/PlainText.h"
#include "ComponentTest.h"
#include "support/ShownText.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QRect>

namespace quorvane::testing {
namespace {

class PlainTextTest : public ComponentTest {};

// The part of a label's picture that the text inks: where in the label Qt puts a line differs
// between rich and plain text by a rounding of the font's line height (a pixel at some sizes),
// which no person sees as a different text.
QImage ink(const QImage& picture) {
    const QRgb background = picture.pixel(0, 0);
    QRect inked;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != background) {
                inked |= QRect(x, y, 1, 1);
            }
        }
    }
    return picture.copy(inked);
}

TEST_F(PlainTextTest, AGuessingWidgetShowsEveryTextLiterally) {
    // Both labels in a font the project installs (fonts-dejavu-core), whatever the machine's
    // default: the fonts of many desktops have a line gap, which Qt counts into the spacing of
    // rich-text lines and not of plain ones.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    ASSERT_EQ(QFontInfo(font).family(), "DejaVu Sans");
    for (const QString& text : textsThatLookLikeHTML()) {
        SCOPED_TRACE(text.toStdString());
        QLabel label;
        label.setFont(font);
        label.setTextFormat(Qt::AutoText);
        label.setText(PlainText::forAutoText(text));
        const ShownText shown = shownText(label);
        EXPECT_EQ(shown.text.toStdString(), text.toStdString());
        EXPECT_FALSE(shown.markup);
        // What a person sees: the same text in the same look as the label told to show plain
        // text.
        QLabel plain(text);
        plain.setFont(font);
        plain.setTextFormat(Qt::PlainText);
        const QImage inked = ink(render(label, QSize(400, 60)));
        EXPECT_FALSE(inked.isNull());
        EXPECT_EQ(inked, ink(render(plain, QSize(400, 60))));
    }
    EXPECT_EQ(PlainText::forAutoText("Plain name"), "Plain name") << "plain text stays as it is";
}

} // namespace
} // namespace quorvane::testing
