#include "Components/PlainText.h"
#include "ComponentTest.h"
#include "support/ShownText.h"

#include <QLabel>

namespace quorvane::testing {
namespace {

class PlainTextTest : public ComponentTest {};

TEST_F(PlainTextTest, AGuessingWidgetShowsEveryTextLiterally) {
    for (const QString& text : textsThatLookLikeHTML()) {
        SCOPED_TRACE(text.toStdString());
        QLabel label;
        label.setTextFormat(Qt::AutoText);
        label.setText(PlainText::forAutoText(text));
        const ShownText shown = shownText(label);
        EXPECT_EQ(shown.text.toStdString(), text.toStdString());
        EXPECT_FALSE(shown.markup);
        // What a person sees: the same picture as the label told to show plain text.
        QLabel plain(text);
        plain.setTextFormat(Qt::PlainText);
        EXPECT_EQ(render(label, QSize(400, 60)), render(plain, QSize(400, 60)));
    }
    EXPECT_EQ(PlainText::forAutoText("Plain name"), "Plain name") << "plain text stays as it is";
}

} // namespace
} // namespace quorvane::testing
