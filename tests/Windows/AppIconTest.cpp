#include "Components/DesignSystem/AppIcon.h"
#include "Windows/AboutWindow.h"
#include "Windows/DialogScreenshot.h"
#include "Windows/StartupDialogWindow.h"
#include "support/QuorvaneTest.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

class AppIconTest : public quorvane::testing::QuorvaneTest {};

// The icon as the windows draw it at a given size.
QImage iconImage(int edge) {
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DesignSystem::AppIcon::icon().paint(&painter, image.rect());
    return image;
}

TEST_F(AppIconTest, TheIconIsThreeLightPanelsSideBySideOnADarkTile) {
    const QImage image = iconImage(256);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << "the tile's corners are round";
    // Across the middle: tile, panel, gap, panel, gap, panel, tile.
    const int y = 150;
    const int columns[] = {24, 66, 97, 128, 159, 190, 232};
    const bool light[] = {false, true, false, true, false, true, false};
    for (size_t i = 0; i < std::size(columns); ++i) {
        SCOPED_TRACE(columns[i]);
        const QColor colour = image.pixelColor(columns[i], y);
        EXPECT_EQ(colour.alpha(), 255);
        EXPECT_EQ(colour.lightness() > 180, light[i]) << colour.name().toStdString();
    }
}

TEST_F(AppIconTest, TheAboutAndWelcomeWindowsShowTheIcon) {
    auto& about = AboutWindow::shared();
    about.show();
    auto* icon = about.window()->findChild<QLabel*>("icon");
    ASSERT_NE(icon, nullptr) << "the About window shows the program's icon";
    EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              iconImage(100));

    auto& welcome = StartupDialogWindow::shared();
    welcome.show();
    advance(3.0); // the logo's entry
    auto* logo = welcome.window()->findChild<QWidget*>("logo");
    ASSERT_NE(logo, nullptr);
    QImage drawn(logo->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    logo->render(&drawn, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(drawn, iconImage(logo->width())) << "the welcome logo is the program's icon";
    quorvane::testing::saveWindowScreenshot(*about.window(), "about-window");
}

} // namespace
