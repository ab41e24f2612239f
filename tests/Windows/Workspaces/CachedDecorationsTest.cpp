// The still decorations of the Explorer's views (the current-workspace panel with its preview's
// shadow, the search box with its focus ring, the sidebar's tinted background) are drawn once
// into a picture and copied on each paint: a paint of an unchanged view draws nothing anew, a
// change of size, appearance, focus or tab draws the picture again, and what the view shows is
// what drawing it directly shows (but for the rounding of a blend at an antialiased edge).

#include "Components/DecorationCache.h"
#include "Components/DesignSystem/Appearance.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "Windows/SidebarView.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/WorkspacesScreenTest.h"
#include "Windows/Workspaces/WorkspacesSearchView.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "support/ImageDifference.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::workspaces_screen {
namespace {

using quorvane::testing::largestDifference;

class CachedDecorationsTest : public WorkspacesScreenTest {
protected:
    void SetUp() override {
        WorkspacesScreenTest::SetUp();
        savedPalette_ = QApplication::palette();
    }
    void TearDown() override {
        screen_.reset();
        sidebar_.reset();
        QApplication::setPalette(savedPalette_);
        WorkspacesScreenTest::TearDown();
    }

    static void useAppearance(Appearance appearance) {
        QApplication::setPalette(paletteFor(appearance));
        QApplication::processEvents();
    }

    WorkspacesTabView& screen() {
        if (!screen_) {
            qvncore::Screenshot desktop;
            desktop.grab();
            screen_ = std::make_unique<WorkspacesTabView>(desktop);
            screen_->resize(900, 700);
            screen_->show();
            runUntilIdle();
        }
        return *screen_;
    }
    CurrentWorkspaceView& panel() { return *screen().currentWorkspaceView(); }
    WorkspacesSearchView& search() { return *screen().savedWorkspacesSection()->searchView(); }
    SidebarView& sidebar() {
        if (!sidebar_) {
            sidebar_ = std::make_unique<SidebarView>();
            sidebar_->resize(220, 600);
            sidebar_->show();
            runUntilIdle();
        }
        return *sidebar_;
    }

    // Over the window's colour and over nothing: a picture copied onto what lies beneath it must
    // blend as the drawing itself would, and hold the same translucent pixels.
    static std::vector<QColor> backdrops() {
        return {QApplication::palette().color(QPalette::Window), QColor(Qt::transparent)};
    }

    // The view's own paint alone, as a window's repaint runs it: no background, no children.
    static QImage paintAlone(QWidget& view, const QColor& backdrop) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(backdrop);
        QPainter painter(&image);
        view.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
        painter.end();
        return image;
    }
    template <class View> static QImage drawnDirectly(const View& view, const QColor& backdrop) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(backdrop);
        QPainter painter(&image);
        view.paintDecoration(painter);
        painter.end();
        return image;
    }

    // A stale picture (another colour, size or state) differs by far more than one step.
    template <class View> static void expectShowsItsDrawing(View& view, const std::string& what) {
        for (const QColor& backdrop : backdrops()) {
            EXPECT_LE(largestDifference(paintAlone(view, backdrop), drawnDirectly(view, backdrop)),
                      1)
                << what << " over " << backdrop.name(QColor::HexArgb).toStdString();
        }
    }

    // How often the view's picture is drawn during `change` followed by a paint.
    template <class View> static int rebuildsFor(View& view, const std::function<void()>& change) {
        const int before = view.decorationCache().rebuilds();
        change();
        QApplication::processEvents();
        paintAlone(view, Qt::transparent);
        return view.decorationCache().rebuilds() - before;
    }

private:
    QPalette savedPalette_;
    std::unique_ptr<WorkspacesTabView> screen_;
    std::unique_ptr<SidebarView> sidebar_;
};

TEST_F(CachedDecorationsTest, EachViewShowsWhatDrawingItsDecorationDirectlyShows) {
    for (const Appearance appearance : {Appearance::aqua, Appearance::darkAqua}) {
        const std::string look = appearance == Appearance::aqua ? "light" : "dark";
        useAppearance(appearance);
        expectShowsItsDrawing(panel(), "the current-workspace panel, " + look);
        expectShowsItsDrawing(search(), "the search box, " + look);
        expectShowsItsDrawing(sidebar(), "the sidebar, " + look);
    }
    QApplication::setActiveWindow(&screen());
    search().field()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(search().field()->hasFocus());
    expectShowsItsDrawing(search(), "the focused search box");
}

TEST_F(CachedDecorationsTest, APaintOfAnUnchangedViewDrawsNothingAnew) {
    for (const int paints : {1, 5}) {
        // The first paint after the views were shown may still draw their pictures.
        paintAlone(panel(), Qt::transparent);
        paintAlone(search(), Qt::transparent);
        paintAlone(sidebar(), Qt::transparent);
        // Each view paints through its picture.
        EXPECT_GE(panel().decorationCache().rebuilds(), 1);
        EXPECT_GE(search().decorationCache().rebuilds(), 1);
        EXPECT_GE(sidebar().decorationCache().rebuilds(), 1);
        const auto repaint = [paints](QWidget& view) {
            return [&view, paints] {
                for (int i = 0; i < paints; ++i) {
                    paintAlone(view, Qt::transparent);
                }
            };
        };
        EXPECT_EQ(rebuildsFor(panel(), repaint(panel())), 0) << paints;
        EXPECT_EQ(rebuildsFor(search(), repaint(search())), 0) << paints;
        EXPECT_EQ(rebuildsFor(sidebar(), repaint(sidebar())), 0) << paints;
    }
}

// A picture kept across a change of what it shows would show the old size, colour or ring: each
// change draws it once more, and the view then shows the new look.
TEST_F(CachedDecorationsTest, AChangeOfSizeAppearanceFocusOrTabDrawsThePictureAgain) {
    useAppearance(Appearance::aqua);
    paintAlone(panel(), Qt::transparent);
    paintAlone(search(), Qt::transparent);
    paintAlone(sidebar(), Qt::transparent);
    const QImage lightPanel = paintAlone(panel(), Qt::transparent);
    const QImage lightSearch = paintAlone(search(), Qt::transparent);
    const QImage lightSidebar = paintAlone(sidebar(), Qt::transparent);

    // Resized.
    EXPECT_EQ(rebuildsFor(panel(), [&] { screen().resize(1000, 700); }), 1);
    expectShowsItsDrawing(panel(), "the resized panel");
    EXPECT_EQ(rebuildsFor(sidebar(), [&] { sidebar().resize(240, 640); }), 1);
    expectShowsItsDrawing(sidebar(), "the resized sidebar");
    sidebar().resize(220, 600);

    // Dark.
    screen().resize(900, 700);
    QApplication::processEvents();
    paintAlone(panel(), Qt::transparent);
    const int panelBefore = panel().decorationCache().rebuilds();
    const int searchBefore = search().decorationCache().rebuilds();
    const int sidebarBefore = sidebar().decorationCache().rebuilds();
    useAppearance(Appearance::darkAqua);
    // The window's own repaint after the change may have come first; either way once.
    const QImage darkPanel = paintAlone(panel(), Qt::transparent);
    const QImage darkSearch = paintAlone(search(), Qt::transparent);
    const QImage darkSidebar = paintAlone(sidebar(), Qt::transparent);
    EXPECT_EQ(panel().decorationCache().rebuilds() - panelBefore, 1);
    EXPECT_EQ(search().decorationCache().rebuilds() - searchBefore, 1);
    EXPECT_EQ(sidebar().decorationCache().rebuilds() - sidebarBefore, 1);
    expectShowsItsDrawing(panel(), "the dark panel");
    expectShowsItsDrawing(search(), "the dark search box");
    expectShowsItsDrawing(sidebar(), "the dark sidebar");
    EXPECT_NE(darkPanel, lightPanel);
    EXPECT_NE(darkSearch, lightSearch);
    EXPECT_NE(darkSidebar, lightSidebar);

    // Focused, then not.
    QApplication::setActiveWindow(&screen());
    const QImage unfocused = paintAlone(search(), Qt::transparent);
    EXPECT_EQ(rebuildsFor(search(), [&] { search().field()->setFocus(Qt::TabFocusReason); }), 1);
    ASSERT_TRUE(search().field()->hasFocus());
    expectShowsItsDrawing(search(), "the focused search box");
    EXPECT_NE(paintAlone(search(), Qt::transparent), unfocused);
    EXPECT_EQ(rebuildsFor(search(), [&] { search().field()->clearFocus(); }), 1);
    EXPECT_EQ(paintAlone(search(), Qt::transparent), unfocused);

    // Another tab tints the sidebar with its own accent.
    ExplorerViewModel::shared().setSelectedTab(SidebarItem::workspaces());
    const QImage workspacesTint = paintAlone(sidebar(), Qt::transparent);
    EXPECT_EQ(rebuildsFor(
                  sidebar(),
                  [] { ExplorerViewModel::shared().setSelectedTab(SidebarItem::notifications()); }),
              1);
    expectShowsItsDrawing(sidebar(), "the sidebar on another tab");
    EXPECT_NE(paintAlone(sidebar(), Qt::transparent), workspacesTint);
}

} // namespace
} // namespace quorvane::workspaces_screen
