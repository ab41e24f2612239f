#include "DesktopLayerTest.h"

#include "Components/DesignSystem/SystemFont.h"
#include "NativeDesktopLayer/CALayer/TrayFit.h"
#include "NativeDesktopLayer/CALayer/TrayIcons.h"
#include "NativeDesktopLayer/CALayer/TrayTitleWidths.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvane::layer {
namespace {

using qvnshared::TrackingAreas;

TEST(TrayFitTest, NaturalWidthsCentredElseShortOnesWholeAndLongOnesSharingTheRest) {
    const CGRect window(100, 50, 400, 300); // available 380, centred at 300
    const CGRect screen(10, 0, 980, 1);
    struct Case {
        const char* name;
        std::vector<double> natural;
        std::vector<double> minimum;
        CGRect bounds;
        double x0;
        double strip;
        std::vector<double> widths;
    };
    const std::vector<Case> cases = {
        {"three short", {80, 100, 60}, {}, screen, 300 - 120, 240, {80, 100, 60}},
        {"exactly the width", {190, 190}, {}, screen, 110, 380, {190, 190}},
        {"three long", {400, 300, 250}, {}, screen, 110, 380, {380.0 / 3, 380.0 / 3, 380.0 / 3}},
        // The short title keeps all of it; the long one takes the rest.
        {"one long one short", {500, 100}, {}, screen, 110, 380, {280, 100}},
        {"one entry too wide", {500}, {}, screen, 110, 380, {380}},
        {"a short one whole, long ones sharing",
         {60, 300, 300},
         {40, 80, 80},
         screen,
         110,
         380,
         {60, 160, 160}},
        // The first entry's letters need more than an equal share.
        {"a minimum above the share",
         {300, 300, 300},
         {150, 50, 50},
         screen,
         110,
         380,
         {150, 115, 115}},
        // Four entries' letters do not fit under the window: the strip grows past it, centred.
        {"minimums wider than the window",
         {200, 200, 200, 200},
         {120, 120, 120, 120},
         screen,
         300 - 240,
         480,
         {120, 120, 120, 120}},
        // ... but not past the screen, kept inside it, and sharing it when even that is too narrow.
        {"minimums wider than the screen",
         {200, 200, 200, 200},
         {120, 120, 120, 120},
         CGRect(150, 0, 400, 1),
         150,
         400,
         {100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        const TrayFit fit = TrayFit::fit(c.natural, window, 10, c.minimum, c.bounds);
        EXPECT_DOUBLE_EQ(fit.x0, c.x0) << c.name;
        EXPECT_DOUBLE_EQ(fit.stripWidth, c.strip) << c.name;
        ASSERT_EQ(fit.widths.size(), c.widths.size()) << c.name;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_NEAR(fit.widths[i], c.widths[i], 1e-9) << c.name << " " << i;
        }
        EXPECT_NEAR(std::accumulate(fit.widths.begin(), fit.widths.end(), 0.0), fit.stripWidth,
                    1e-9)
            << c.name;
    }
}

// Each picture is fitted to the slot in points, at the pixel ratio asked for: scaled down
// smoothly, never up, its proportions kept; the same picture again is not scaled again, and
// another slot or ratio fits it afresh.
TEST(TrayIconsTest, PicturesAreFittedToTheSlotInPointsAtThePixelRatio) {
    struct Case {
        const char* name;
        QSize picture;
        qreal ratio;
        QSize pixels;
    };
    const Case cases[] = {
        {"large, square", QSize(256, 256), 1.0, QSize(32, 32)},
        {"large, at twice the density", QSize(256, 256), 2.0, QSize(64, 64)},
        {"wide", QSize(96, 48), 1.0, QSize(32, 16)},
        {"small: not scaled up", QSize(16, 16), 1.0, QSize(16, 16)},
        {"small, at twice the density: as large in points", QSize(16, 16), 2.0, QSize(32, 32)},
    };
    TrayIcons icons;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(c.picture, QImage::Format_ARGB32);
        picture.fill(QColor(200, 80, 20));
        const QImage fitted = icons.fitted(picture, platform::CGSize(32, 32), c.ratio);
        EXPECT_EQ(fitted.size(), c.pixels);
        EXPECT_EQ(fitted.devicePixelRatio(), c.ratio);
        EXPECT_EQ(fitted.pixelColor(fitted.width() / 2, fitted.height() / 2), QColor(200, 80, 20));
        EXPECT_EQ(icons.fitted(picture, platform::CGSize(32, 32), c.ratio).cacheKey(),
                  fitted.cacheKey());
        EXPECT_EQ(icons.fitted(picture, platform::CGSize(24, 24), c.ratio)
                      .deviceIndependentSize()
                      .width(),
                  std::min(24.0, c.pixels.width() / c.ratio));
    }
}

class TrayTest : public DesktopLayerTest {
protected:
    static int64_t key(uint64_t panel) { return static_cast<int64_t>(panel); }
    static std::vector<std::shared_ptr<TrayItemView>> entries(uint64_t panel) {
        const auto found = window().trayItemViews.find(key(panel));
        return found == window().trayItemViews.end() ? std::vector<std::shared_ptr<TrayItemView>>{}
                                                     : found->second;
    }
    static double naturalWidth(const std::string& title) {
        const QFontMetricsF metrics(systemFont(14, QFont::Medium));
        return 56 + std::ceil(metrics
                                  .boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft,
                                                QString::fromStdString(title))
                                  .width());
    }
};

// Widths are kept per title for the font they were measured in: a title is measured again in
// another font, and a title whose first letters are one character of several code points keeps
// them whole.
TEST(TrayTitleWidthsTest, WidthsAreThoseOfTheFontAskedFor) {
    auto measured = [](const QFont& font, const QString& text) {
        return std::ceil(
            QFontMetricsF(font).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, text).width());
    };
    const QFont small = systemFont(14, QFont::Medium);
    const QFont large = systemFont(22, QFont::Medium);
    const std::string flags = "🇩🇪🇫🇷ab flags";
    TrayTitleWidths widths;
    for (const QFont& font : {small, large, small}) {
        for (const std::string& title : {std::string("Terminal"), flags}) {
            SCOPED_TRACE(title + " at " + std::to_string(font.pointSizeF()));
            const TrayTitleWidths::Widths got = widths.of(title, font);
            const QString text = QString::fromStdString(title);
            EXPECT_EQ(got.natural, measured(font, text));
            EXPECT_EQ(got.minimum, measured(font, text.left(title == flags ? 9 : 3) + "\u2026"));
        }
    }
}

TEST_F(TrayTest, ShortTitlesGiveACentredStripOfTheirNaturalWidths) {
    standardArrangement(1);
    windowInPanel(slot(1), 700, "Mail");
    windowInPanel(slot(1), 701, "Notes");
    windowInPanel(slot(1), 702, "Terminal");
    pass();
    const double expected = naturalWidth("Mail") + naturalWidth("Notes") + naturalWidth("Terminal");
    const auto glass = view("trayGlass_" + id(slot(1)));
    ASSERT_TRUE(glass);
    EXPECT_FALSE(glass->isHidden());
    EXPECT_EQ(glass->toolTip, BackgroundWindow::trayTooltipText());
    const CGRect windowRect = flipped(PanInfo::getPanInfo(slot(1)).getWindowCGRect());
    EXPECT_DOUBLE_EQ(glass->frame().width(), expected);
    EXPECT_DOUBLE_EQ(glass->frame().midX(), windowRect.midX());
    EXPECT_EQ(glass->frame().height(), 52);
    // The title is measured in the medium font it is drawn in.
    const auto views = entries(slot(1));
    ASSERT_EQ(views.size(), 3u);
    EXPECT_DOUBLE_EQ(views[2]->frame().width(), naturalWidth("Terminal"));
    EXPECT_EQ(views[2]->titleField()->font().weight(), QFont::Medium);
    EXPECT_EQ(views[2]->titleField()->stringValue(), "Terminal");
    EXPECT_FALSE(views[2]->titleField()->isHidden());
    EXPECT_EQ(views[0]->iconView()->frame(), CGRect(10, 10, 32, 32));
    EXPECT_EQ(views[0]->titleField()->frame().minX(), 46);
    EXPECT_TRUE(containerLayer(slot(1), "trayStroke_" + id(slot(1))));
}

// Wide enough for the first letters of every title (narrower panels: below).
TEST_F(TrayTest, ManyLongTitlesFillTheStripExactly) {
    standardArrangement(1);
    for (int i = 0; i < 5; ++i) {
        windowInPanel(slot(1), 700 + i, "A rather long window title number " + std::to_string(i));
    }
    pass();
    const CGRect windowRect = flipped(PanInfo::getPanInfo(slot(1)).getWindowCGRect());
    const auto glass = view("trayGlass_" + id(slot(1)));
    ASSERT_TRUE(glass);
    EXPECT_DOUBLE_EQ(glass->frame().minX(), windowRect.minX() + 10);
    EXPECT_DOUBLE_EQ(glass->frame().maxX(), windowRect.maxX() - 10);
    const auto views = entries(slot(1));
    ASSERT_EQ(views.size(), 5u);
    EXPECT_DOUBLE_EQ(views.front()->frame().minX(), glass->frame().minX());
    EXPECT_NEAR(views.back()->frame().maxX(), glass->frame().maxX(), 1e-9);
}

// Terminals of one application look alike but for their titles: each label has room for its
// first three letters and the ellipsis, the tray growing past its window for them, as far as its
// own panel reaches; past that it would cover the next panel's tray, so there the entries share
// what the panel has.
TEST_F(TrayTest, EveryLabelKeepsItsFirstLettersAsFarAsItsPanelReaches) {
    const QFontMetricsF metrics(systemFont(14, QFont::Medium));
    const double letters =
        std::ceil(metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, "roo\u2026").width());
    for (const int count : {4, 6, 9}) {
        SCOPED_TRACE(std::to_string(count) + " windows");
        standardArrangement(2);
        std::vector<uint32_t> windows;
        for (int i = 0; i < count; ++i) {
            windows.push_back(
                windowInPanel(slot(1), 700 + i, "root@host: ~/work/project-" + std::to_string(i)));
        }
        const uint32_t other = windowInPanel(slot(2), 690, "Mail");
        pass();
        const auto views = entries(slot(1));
        ASSERT_GE(views.size(), size_t(count));
        const CGRect glass = view("trayGlass_" + id(slot(1)))->frame();
        // The first panel's tray may reach from the screen's edge (less the tracking size) to
        // the next panel.
        const CGRect panelRect = flipped(PanInfo::getPanInfo(slot(1)).getPanelCGRect());
        const double reach = panelRect.maxX() - 10;
        const bool lettersFit = count * (56 + letters) <= reach;
        for (int i = 0; i < count; ++i) {
            EXPECT_FALSE(views[size_t(i)]->isHidden());
            if (lettersFit) {
                EXPECT_GE(views[size_t(i)]->titleField()->frame().width(), letters)
                    << "entry " << i;
            }
        }
        if (!lettersFit) {
            EXPECT_DOUBLE_EQ(glass.width(), reach) << "the whole of its panel's reach, shared";
        }
        EXPECT_GE(glass.minX(), 0);
        EXPECT_LE(glass.maxX(), panelRect.maxX());
        const auto neighbour = view("trayGlass_" + id(slot(2)));
        ASSERT_TRUE(neighbour);
        EXPECT_LE(glass.maxX(), neighbour->frame().minX());
        const CGRect windowRect = flipped(PanInfo::getPanInfo(slot(1)).getWindowCGRect());
        if (glass.width() > windowRect.width() - 20 &&
            windowRect.midX() + glass.width() / 2 <= panelRect.maxX()) {
            EXPECT_DOUBLE_EQ(glass.midX(), windowRect.midX()) << "grown past the window, centred";
        }
        for (const uint32_t window : windows) {
            WinInfo::eraseContainerEntry(window);
        }
        WinInfo::eraseContainerEntry(other);
    }
}

// Thirty windows in one of two panels: each entry is narrower than its icon. Nothing of an entry
// reaches into its neighbour or past the tray's end, and no letters are drawn over the icon.
TEST_F(TrayTest, EntriesNarrowerThanTheirIconKeepTheirIconInsideAndShowNoLetters) {
    standardArrangement(2);
    for (int i = 0; i < 30; ++i) {
        windowInPanel(slot(1), 700 + i, "root@host: ~/work/project-" + std::to_string(i));
    }
    windowInPanel(slot(2), 690, "Mail");
    pass();
    const CGRect glass = view("trayGlass_" + id(slot(1)))->frame();
    const auto views = entries(slot(1));
    ASSERT_GE(views.size(), 30u);
    for (size_t i = 0; i < 30; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const TrayItemView& entry = *views[i];
        ASSERT_LT(entry.frame().width(), 52) << "the case needs entries narrower than the icon";
        EXPECT_GE(entry.frame().minX(), glass.minX() - 1e-9);
        EXPECT_LE(entry.frame().maxX(), glass.maxX() + 1e-9);
        EXPECT_TRUE(entry.layer()->masksToBounds);
        EXPECT_NEAR(entry.iconView()->frame().midX(), entry.frame().width() / 2, 1e-9);
        EXPECT_TRUE(entry.titleField()->isHidden());
    }
}

TEST_F(TrayTest, EntryRectanglesAndWindowNumbersStayIndexForIndex) {
    standardArrangement(1);
    const uint32_t first = windowInPanel(slot(1), 700, "Mail");
    // A window whose application is gone: pid 0 in the model.
    const uint32_t orphan = windowInPanel(slot(1), 701, "Orphan");
    WinInfo(orphan, "Orphan", 0, 0, "", "", WinInfo::getRect(orphan));
    const uint32_t last = windowInPanel(slot(1), 702, "");
    pass();

    const std::vector<CGRect> rects = PanInfo::getWindowsInTray(slot(1));
    ASSERT_EQ(rects.size(), 3u);
    const std::vector<uint32_t> expected = {first, orphan, last};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window().getTrayWindowID(slot(1), i), expected[static_cast<size_t>(i)]);
        // The registered rectangle is the entry's frame, flipped back to the model's space.
        EXPECT_EQ(rects[static_cast<size_t>(i)],
                  entries(slot(1))[static_cast<size_t>(i)]->frame().yFlipped(900));
    }
    // The orphan keeps its place, with a generic icon.
    EXPECT_FALSE(entries(slot(1))[1]->iconView()->image().isNull());
    EXPECT_FALSE(entries(slot(1))[1]->isHidden());
    // A window without a title shows its application's name.
    EXPECT_EQ(entries(slot(1))[2]->titleField()->stringValue(), "App 702");
    EXPECT_EQ(window().getTrayWindowID(slot(1), -1), std::nullopt);
    EXPECT_EQ(window().getTrayWindowID(slot(1), 3), std::nullopt);
    EXPECT_EQ(window().getTrayWindowID(slot(2), 0), std::nullopt);
    const CGRect strip = view("trayGlass_" + id(slot(1)))->frame();
    EXPECT_EQ(PanInfo::getPanInfo(slot(1)).trayRect, Rect(strip.yFlipped(900).integral()));
}

TEST_F(TrayTest, ShrinkingHidesSurplusEntriesAndGrowingReusesThem) {
    standardArrangement(1);
    std::vector<uint32_t> windows;
    for (int i = 0; i < 4; ++i) {
        windows.push_back(windowInPanel(slot(1), 700 + i, "Window " + std::to_string(i)));
    }
    pass();
    const auto before = entries(slot(1));
    ASSERT_EQ(before.size(), 4u);
    PanInfo::delWindowID(slot(1), windows[2]);
    PanInfo::delWindowID(slot(1), windows[3]);
    pass();
    const auto after = entries(slot(1));
    ASSERT_EQ(after.size(), 4u);
    EXPECT_FALSE(after[1]->isHidden());
    EXPECT_TRUE(after[2]->isHidden());
    EXPECT_TRUE(after[3]->isHidden());
    EXPECT_EQ(after[2]->superview(), &window().contentView());
    EXPECT_EQ(PanInfo::getWindowsInTray(slot(1)).size(), 2u);
    PanInfo::addWindowID(slot(1), windows[2]);
    pass();
    EXPECT_EQ(entries(slot(1))[2], before[2]);
    EXPECT_FALSE(before[2]->isHidden());
}

TEST_F(TrayTest, AnOnlyWindowThatIsDetachedLeavesNoTray) {
    standardArrangement(1);
    const uint32_t only = windowInPanel(slot(1), 700, "Mail");
    pass();
    ASSERT_EQ(PanInfo::getWindowsInTray(slot(1)).size(), 1u);
    DetachedWindowManager::shared().detachedWindows[only] = nullptr;
    pass();
    EXPECT_TRUE(PanInfo::getWindowsInTray(slot(1)).empty());
    EXPECT_TRUE(window().trayItemWindowIDs.at(key(slot(1))).empty());
    EXPECT_FALSE(shows("trayGlass_" + id(slot(1))));
    EXPECT_TRUE(entries(slot(1)).front()->isHidden());
    const auto stroke = containerLayer(slot(1), "trayStroke_" + id(slot(1)));
    EXPECT_TRUE(!stroke || stroke->isHidden);
}

TEST_F(TrayTest, HoverChangesOnlyTheHighlight) {
    standardArrangement(1);
    windowInPanel(slot(1), 700, "Mail");
    windowInPanel(slot(1), 701, "Notes");
    pass();
    const auto views = entries(slot(1));
    const CGRect frame = views[1]->frame();
    hover().trayItem = PanelTrayItemRef{key(slot(1)), 1};
    pass(true);
    EXPECT_EQ(window().lastPassDecisions().at(key(slot(1))), PanelRedrawDecision::hoverOnly);
    EXPECT_FALSE(views[1]->highlightView()->isHidden());
    EXPECT_DOUBLE_EQ(views[1]->iconView()->alphaValue(), 1.0);
    EXPECT_TRUE(views[0]->highlightView()->isHidden());
    EXPECT_FLOAT_EQ(static_cast<float>(views[0]->iconView()->alphaValue()), 0.85f);
    EXPECT_EQ(views[1]->frame(), frame);
}

// An application's full picture: fine stripes, which a scale that skips pixels shows as other
// stripes, and a smooth one as their average.
QImage stripedPicture(int edge, QColor first, QColor second) {
    QImage picture(edge, edge, QImage::Format_ARGB32);
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            picture.setPixelColor(x, y, ((x / 2 + y / 3) % 2) ? first : second);
        }
    }
    return picture;
}

// The tray shows an application's picture as a smooth scale of it to the icon's slot would, and
// scales it once: for every entry of the application, and for every pass after.
TEST_F(TrayTest, AnApplicationsPictureIsScaledSmoothlyToItsSlotOnceForAllItsEntries) {
    standardArrangement(1);
    const QImage picture = stripedPicture(256, QColor(230, 40, 40), QColor(20, 20, 160));
    windowInPanel(slot(1), 700, "Editor");
    desktop().setIcon(700, picture);
    windowInPanel(slot(1), 700, "Notes");
    hover().trayItem = PanelTrayItemRef{key(slot(1)), 0};
    pass();
    const auto views = entries(slot(1));
    ASSERT_GE(views.size(), 2u);
    const QImage drawn = views[0]->iconView()->image();
    EXPECT_EQ(drawn.size(), QSize(32, 32));
    EXPECT_EQ(views[1]->iconView()->image().cacheKey(), drawn.cacheKey());
    windowInPanel(slot(1), 700, "Terminal");
    pass();
    ASSERT_EQ(window().lastPassDecisions().at(key(slot(1))), PanelRedrawDecision::full);
    for (const auto& entry : entries(slot(1))) {
        if (!entry->isHidden()) {
            EXPECT_EQ(entry->iconView()->image().cacheKey(), drawn.cacheKey());
        }
    }

    // What a person sees of the hovered (opaque) entry's icon.
    const QImage screen = window().snapshot();
    const TrayItemView& entry = *entries(slot(1))[0];
    const CGRect icon = entry.iconView()->frame();
    const QPoint topLeft(
        static_cast<int>(std::lround(entry.frame().minX() + icon.minX())),
        static_cast<int>(std::lround(screen.height() - entry.frame().minY() - icon.maxY())));
    const QImage shown = screen.copy(QRect(topLeft, QSize(32, 32)))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    }
    EXPECT_LE(worst, 2) << "the icon differs from a smooth scale of the application's picture";
    saveScreenshot(screen.copy(QRect(topLeft - QPoint(20, 20), QSize(200, 72))),
                   "tray-icon-scaled-to-its-slot");
}

// A crowded tray of three applications' pictures: each application's picture is fitted once,
// at the slot's size, whatever its own size and shape, and every entry shows it.
TEST_F(TrayTest, ACrowdedTrayShowsEachApplicationsPictureFittedOnce) {
    standardArrangement(2);
    struct App {
        int32_t pid;
        QImage picture;
        QSize fitted;
    };
    QImage wide(96, 48, QImage::Format_ARGB32);
    wide.fill(QColor(250, 200, 40));
    const std::vector<App> apps = {
        {700, stripedPicture(128, QColor(230, 40, 40), QColor(250, 250, 250)), QSize(32, 32)},
        {701, stripedPicture(256, QColor(30, 160, 60), QColor(20, 20, 60)), QSize(32, 32)},
        {702, wide, QSize(32, 16)},
    };
    for (int i = 0; i < 40; ++i) {
        const App& app = apps[static_cast<size_t>(i) % apps.size()];
        windowInPanel(slot(1), app.pid, "Window " + std::to_string(i));
        desktop().setIcon(app.pid, app.picture);
    }
    windowInPanel(slot(2), 690, "Mail");
    pass();
    saveScreenshot(composedScreen(), "tray-crowded-with-application-icons");
    const auto views = entries(slot(1));
    ASSERT_GE(views.size(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const QImage& shown = views[i]->iconView()->image();
        EXPECT_EQ(shown.size(), apps[i % apps.size()].fitted);
        EXPECT_EQ(shown.cacheKey(), views[i % apps.size()]->iconView()->image().cacheKey());
    }
}

} // namespace
} // namespace quorvane::layer
