// A long plain text shows as a word-wrapped label with the same text, font and colour would:
// the same height at each width and the same pixels, also where a paint reaches only part of it.

#include "Components/LongPlainTextView.h"
#include "ComponentTest.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/StyledLabel.h"

using quorvane::testing::ComponentTest;

namespace {

class LongPlainTextViewTest : public ComponentTest {};

QString longText() {
    QString text;
    for (int i = 0; i < 60; ++i) {
        text += QStringLiteral("Paragraph %1 of a long message, long enough to wrap over more "
                               "than one line. ")
                    .arg(i);
    }
    return text;
}

TEST_F(LongPlainTextViewTest, LooksAsAWordWrappedLabelWithTheSameTextDoes) {
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Hello")},
        {"line feeds", QStringLiteral("First line\nSecond line\n\nAfter a blank one")},
        {"long", longText()},
    };
    for (const Case& c : cases) {
        for (const int width : {120, 333, 640}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            StyledLabel label(c.text, DesignSystem::Typography::body(),
                              DesignSystem::Colors::secondary());
            label.setWordWrap(true);
            label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            LongPlainTextView view(c.text, DesignSystem::Typography::body(),
                                   DesignSystem::Colors::secondary());
            EXPECT_EQ(view.sizeHint(), label.sizeHint());
            const int height = label.heightForWidth(width);
            ASSERT_EQ(view.heightForWidth(width), height);
            if (height == 0) {
                continue;
            }
            EXPECT_EQ(render(view, {width, height}), render(label, {width, height}));

            // A paint of a band in the middle draws that band as a paint of the whole does, and
            // nothing else.
            const auto drawnOf = [&view, width, height](const QRegion& region) {
                QImage image(width, height, QImage::Format_ARGB32);
                image.fill(Qt::transparent);
                view.render(&image, region.boundingRect().topLeft(), region, {});
                return image;
            };
            const QRect band(0, height / 3, width, std::max(height / 3, 1));
            const QImage whole = drawnOf(QRegion(view.rect()));
            const QImage part = drawnOf(QRegion(band));
            EXPECT_EQ(part.copy(band), whole.copy(band));
            QImage nothing(width, height, QImage::Format_ARGB32);
            nothing.fill(Qt::transparent);
            EXPECT_EQ(part.copy(0, 0, width, band.top()), nothing.copy(0, 0, width, band.top()));
        }
    }
}

TEST_F(LongPlainTextViewTest, AnEmptyTextTakesNoHeight) {
    LongPlainTextView view(QString(), DesignSystem::Typography::body(),
                           DesignSystem::Colors::secondary());
    EXPECT_EQ(view.heightForWidth(300), 0);
    view.setText(QStringLiteral("Now a line"));
    EXPECT_GT(view.heightForWidth(300), 0);
}

} // namespace
