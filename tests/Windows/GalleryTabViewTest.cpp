/*
 * Drives the wallpaper gallery as a person would and checks what it shows, stores, plays and
 * animates. A test writes pictures into the core's wallpaper directory, opens the gallery, then
 * alternates between running queued work with settle() or runUntilIdle() and moving time on with
 * advance(). Pictures must therefore be on disk before the load runs, and a look at a
 * half-finished animation sits between two advances. The fixture swaps the process-wide
 * environment variables and process runner for its own and puts them back afterwards, so no
 * desktop tool is really run. Saved frames go to the screenshot directory beside the checks.
 */
#include "Windows/WallpaperGallery/GalleryTabView.h"
#include "../Components/ComponentTest.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "ExplorerTabs/WallpaperGalleryTestSupport.h"
#include "Managers/ExplorerPresenter.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/WallpaperGallery/AddWallpaperCard.h"
#include "Windows/WallpaperGallery/CategoryPill.h"
#include "Windows/WallpaperGallery/DesktopToggleButton.h"
#include "Windows/WallpaperGallery/FadingPicture.h"
#include "Windows/WallpaperGallery/RestoreWallpaperButton.h"
#include "Windows/WallpaperGallery/SearchAndFilterSection.h"
#include "Windows/WallpaperGallery/SuccessBanner.h"
#include "Windows/WallpaperGallery/WallpaperCard.h"
#include "Windows/WallpaperGallery/WallpaperPreview.h"
#include "Windows/WallpaperGallery/WallpaperSection.h"
#include "platform/Dispatch.h"
#include "platform/ProcessRunner.h"
#include "platform/URLOpener.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/WorkspaceManager.h"
#include "support/BusRecorder.h"
#include "support/FakeProcessRunner.h"
#include "support/PrivateSessionBus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <vector>

using quorvane::testing::BusRecorder;
using quorvane::testing::writeFile;
using quorvane::testing::writeImage;
using qvncore::AudioPlayer;

namespace {

// Keeps at most one gallery in screen. Section and card pointers taken from it are borrowed: they
// can go when the category, the search or the screen changes, so look them up again after such a
// step.
class GalleryTabViewTest : public quorvane::testing::ComponentTest {
protected:
    // The base is set up first because the home path and the core's wallpaper path are read right
    // after it.
    void SetUp() override {
        ComponentTest::SetUp();
        const char* dataDirs = std::getenv("XDG_DATA_DIRS");
        // The value is copied before setenv() can overwrite what getenv() points to. An empty
        // optional means the variable was unset, which is different from being set to an empty
        // string.
        previousDataDirs_ = dataDirs ? std::optional<std::string>(dataDirs) : std::nullopt;
        // XDG_DATA_DIRS names the system-wide data directories. Pointing it below the test's home
        // keeps whatever this machine has installed there from changing the expected sections.
        setenv("XDG_DATA_DIRS", (homePath() + "/nothing").toUtf8().constData(), 1);
        root = QString::fromStdString(qvncore::Core::wallPaperPath());
        // A desktop whose wallpaper setting we know, with its tool "installed" (never run).
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        previousDesktop_ = desktop ? std::optional<std::string>(desktop) : std::nullopt;
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        // The address of the runner in use is kept so that TearDown() can put the same object
        // back.
        previousRunner_ = &platform::ProcessRunner::current();
        platform::ProcessRunner::setCurrent(&desktopTools);
    }
    // The screen goes first, and the work it leaves behind runs while the fake runner and the
    // changed environment are still in place. The old runner must be back before the fixture's
    // members are destroyed, or the current runner would point at a dead desktopTools.
    void TearDown() override {
        screen.reset();
        runUntilIdle();
        ComponentTest::TearDown();
        platform::ProcessRunner::setCurrent(previousRunner_);
        // A variable that was unset before has to be unset again; writing an empty string would
        // leave it defined for later tests.
        if (previousDesktop_) {
            setenv("XDG_CURRENT_DESKTOP", previousDesktop_->c_str(), 1);
        } else {
            unsetenv("XDG_CURRENT_DESKTOP");
        }
        if (previousDataDirs_) {
            setenv("XDG_DATA_DIRS", previousDataDirs_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_DIRS");
        }
    }

    // Writes a 640 by 400 picture and a half-size thumbnail beside it, so "Nature/lake.jpg" also
    // gets "Nature/lake.thumb". The directory part becomes the section's title.
    void synced(const QString& relative, QColor color = QColor(60, 130, 190)) {
        writeImage(root + "/" + relative, {640, 400}, color);
        const QString base = relative.left(relative.lastIndexOf('.'));
        // The format is given by name because the .thumb suffix does not tell which image format
        // to write.
        writeImage(root + "/" + base + ".thumb", {320, 200}, color, "jpeg");
    }

    // Shows a fresh gallery with its load finished and its grid fully faded in. Assigning to
    // screen builds the new gallery before the old one is destroyed, so a test that needs the old
    // one gone first resets screen itself. The returned reference is good until screen is next
    // replaced or reset.
    GalleryTabView& open(QSize size = {820, 640}) {
        screen = std::make_unique<GalleryTabView>();
        screen->resize(size);
        screen->show();
        // The load has to end here, since the grid's fade starts with it; advancing the time any
        // earlier would not carry the fade to its end.
        settle();
        // Past the grid's fade-in: cards draw (and start loading) once they are seen.
        advance(GalleryTabView::kLoadFadeSeconds);
        settle();
        return *screen;
    }

    // A frame as the screen shows it, fading and moving views included.
    static QImage saveFrame(QWidget& view, const QString& name) {
        // A new QImage holds undefined pixels, so it is filled with the window's background before
        // the view is drawn over it. Without that, translucent parts would blend with garbage.
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(view.palette().color(QPalette::Window));
        view.render(&image);
        const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        // An EXPECT rather than an ASSERT, because googletest's ASSERT macros return without a
        // value and cannot be used in a function that returns an image.
        EXPECT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
        return image;
    }

    QStringList sectionTitles() const {
        QStringList titles;
        for (auto* section : screen->sections()) {
            titles << section->title();
        }
        return titles;
    }

    // Finds a section by its exact title. The answer is null when the current category or search
    // leaves that section out, or when its turn to be made has not come yet.
    WallpaperSection* section(const QString& title) const {
        for (auto* s : screen->sections()) {
            if (s->title() == title) {
                return s;
            }
        }
        return nullptr;
    }

    // The title must belong to a section that is present, since the lookup's result is used
    // unchecked. A cell holding another kind of widget, such as the add card, gives null.
    WallpaperCard* card(const QString& title, int index) const {
        return qobject_cast<WallpaperCard*>(section(title)->cardAt(index));
    }

    // Loads, draws, and lets the cards that were drawn load their thumbnails.
    static void settle() {
        // Running the queue ends a load, and processing events draws the cards, which queues their
        // thumbnails. The second round does the same for whatever the first brought into view, and
        // the last runUntilIdle() finishes loads queued by the final drawing.
        for (int i = 0; i < 2; ++i) {
            runUntilIdle();
            QApplication::processEvents();
        }
        runUntilIdle();
    }

    // Counts the requests for sound 58 among the recorded ones. The tally runs across a whole
    // test, so cases that need to start from zero call clearPlayedSounds() first.
    int appliedSounds() const {
        int count = 0;
        for (const auto& request : AudioPlayer::playedSounds()) {
            // The comparison adds 1 for a match and 0 otherwise.
            count += request.sound == 58;
        }
        return count;
    }

    // The core's wallpaper directory; each test puts its pictures into category directories below
    // it.
    QString root;
    // Owns the gallery under test. It is empty until a test opens one, and TearDown() resets it
    // before the base is torn down.
    std::unique_ptr<GalleryTabView> screen;
    // Stands in for the desktop's command-line tools: installed says which ones can be found, and
    // calls records what would have been run.
    quorvane::testing::FakeProcessRunner desktopTools;

private:
    std::optional<std::string> previousDataDirs_;
    std::optional<std::string> previousDesktop_;
    // Borrowed, not owned; it is handed back to ProcessRunner in TearDown().
    platform::ProcessRunner* previousRunner_ = nullptr;
};

TEST_F(GalleryTabViewTest, LoadsOnShowWithSectionsPerCategory) {
    synced("Nature/lake.jpg");
    synced("City/night.jpg");
    // Built by hand instead of through open(), which would run the load to its end before the
    // loading view could be looked at.
    screen = std::make_unique<GalleryTabView>();
    screen->resize(800, 600);
    EXPECT_TRUE(screen->isShowingLoadingView());
    screen->show();
    // Showing the widget starts the load but does not finish it: the loading view stays, with both
    // buttons hidden, until the queue has run.
    EXPECT_TRUE(screen->isShowingLoadingView());
    EXPECT_TRUE(screen->desktopToggle()->isHidden());
    EXPECT_TRUE(screen->restoreButton()->isHidden());
    runUntilIdle();
    EXPECT_FALSE(screen->isShowingLoadingView());
    // No images of the user's own: the add-only section comes first.
    EXPECT_EQ(sectionTitles(), (QStringList{"My Wallpapers", "City", "Nature"}));
    EXPECT_TRUE(qobject_cast<AddWallpaperCard*>(section("My Wallpapers")->cardAt(0)));
    EXPECT_FALSE(screen->desktopToggle()->isHidden());
    // The three pills are All, City and Nature. "My Wallpapers" has a section but no pill here,
    // though it can still be chosen through setSelectedCategory().
    EXPECT_EQ(screen->searchAndFilter()->pills().size(), 3u);

    screen->setSelectedCategory("My Wallpapers");
    EXPECT_EQ(sectionTitles(), QStringList{"My Wallpapers"});
    screen->setSelectedCategory("City");
    EXPECT_EQ(sectionTitles(), QStringList{"City"});
    EXPECT_FALSE(section("City")->isExpandable());
    // A category that does not exist gives an empty grid; it does not fall back to showing
    // everything.
    screen->setSelectedCategory("Gone");
    EXPECT_TRUE(sectionTitles().isEmpty());

    screen->setSelectedCategory("All");
    screen->searchAndFilter()->searchField()->setText("lake");
    // QLineEdit::setText() does not emit textEdited, which is kept for a person's typing, so the
    // test emits it to set off the search.
    emit screen->searchAndFilter()->searchField()->textEdited("lake");
    // "My Wallpapers" stays through a search it has no match for, while City, which has none
    // either, drops out.
    EXPECT_EQ(sectionTitles(), (QStringList{"My Wallpapers", "Nature"}));
    EXPECT_FALSE(screen->searchAndFilter()->clearButton()->isHidden());
    screen->searchAndFilter()->clearButton()->click();
    EXPECT_EQ(screen->searchText(), "");
    EXPECT_TRUE(screen->searchAndFilter()->clearButton()->isHidden());
    EXPECT_EQ(sectionTitles().size(), 3);
}

// Nine pictures put Nature one past the fold limit, and eight put City exactly on it, so both
// sides of the boundary are covered.
TEST_F(GalleryTabViewTest, LongCategoriesFoldToEightWithShowAll) {
    for (int i = 0; i < 9; ++i) {
        synced(QString("Nature/n%1.jpg").arg(i), QColor::fromHsv(i * 36, 160, 200));
    }
    for (int i = 0; i < 8; ++i) {
        synced(QString("City/c%1.jpg").arg(i), QColor::fromHsv(200 + i * 5, 120, 160));
    }
    open({820, 900});
    WallpaperSection* nature = section("Nature");
    ASSERT_TRUE(nature);
    EXPECT_EQ(nature->cardCount(), 8);
    ASSERT_TRUE(nature->foldButton());
    EXPECT_EQ(nature->foldButton()->text(), "Show All (9)");
    EXPECT_EQ(nature->foldButton()->toolTip(), "View all wallpapers in Nature");
    EXPECT_FALSE(section("City")->foldButton()); // exactly eight: no fold button
    saveScreenshot(*screen, "wallpaper-gallery-folded", {820, 900});

    nature->foldButton()->click();
    // The click changes the number of cells and the button's text at once, so these checks need no
    // advance().
    EXPECT_EQ(nature->cardCount(), 9);
    EXPECT_EQ(nature->foldButton()->text(), "Show Less");
    EXPECT_EQ(nature->foldButton()->toolTip(), "Collapse category");
    nature->foldButton()->click();
    EXPECT_EQ(nature->cardCount(), 8);

    // A single category shows everything, without a fold button.
    screen->setSelectedCategory("Nature");
    // The section is looked up again because choosing a category can replace the sections, and the
    // earlier pointer may no longer be good.
    EXPECT_EQ(section("Nature")->cardCount(), 9);
    EXPECT_FALSE(section("Nature")->foldButton());
}

TEST_F(GalleryTabViewTest, ALongCategoryMakesOnlyTheCardsThatComeIntoView) {
    constexpr int kCount = 120;
    for (int i = 0; i < kCount; ++i) {
        // Padding the number to three digits makes name order match number order. Without it
        // "n119" would sort before "n2", and the last cell would not be the picture checked below.
        synced(QString("Nature/n%1.jpg").arg(i, 3, 10, QChar('0')),
               QColor::fromHsv(i * 3, 150, 200));
    }
    open({820, 640});
    screen->setSelectedCategory("Nature");
    settle();
    WallpaperSection* nature = section("Nature");
    ASSERT_TRUE(nature);
    // cardCount() counts cells, made or not, so it is already 120 while most of them are still
    // empty.
    ASSERT_EQ(nature->cardCount(), kCount);
    // Counts the cells that really have a card, using createdCardAt(), which gives null for an
    // empty cell.
    auto made = [nature] {
        int count = 0;
        for (int i = 0; i < nature->cardCount(); ++i) {
            count += nature->createdCardAt(i) != nullptr;
        }
        return count;
    };
    // Four columns; the view and half a view below it hold a few rows.
    EXPECT_TRUE(nature->createdCardAt(0));
    // With four columns, 8 cards are two rows and 40 are ten, out of 30 rows in all. The range
    // leaves room for differences in row height while still ruling out a grid built whole.
    EXPECT_GE(made(), 8);
    EXPECT_LE(made(), 40);
    EXPECT_FALSE(nature->createdCardAt(kCount - 1));

    auto* scroller = screen->findChild<QScrollArea*>();
    ASSERT_TRUE(scroller);
    // Jumping to the end in one step means the rows in between never rest in view, which is what
    // the last check of this test relies on.
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    settle();
    auto* last = qobject_cast<WallpaperCard*>(nature->createdCardAt(kCount - 1));
    ASSERT_TRUE(last) << "the last row came into view";
    EXPECT_EQ(last->wallpaper().fullImagePath, root + "/Nature/n119.jpg");
    EXPECT_FALSE(last->isLoading()) << "a card that came into view loads its thumbnail";
    EXPECT_LT(made(), kCount) << "the rows scrolled past without a stop stay empty";
}

// Inside the Explorer the screen is one widget of a laid-out window already on screen: its
// sections are built before their column has placed them.
TEST_F(GalleryTabViewTest, EveryCardOfAFoldedSectionInViewIsMadeInsideAWindow) {
    // Twelve pictures per category put each one over the limit of eight, so each section starts
    // folded, and together they reach well below the window.
    for (const char* category : {"Abstract", "Beaches", "Cities", "Deserts", "Forests"}) {
        for (int i = 0; i < 12; ++i) {
            synced(QString("%1/%2.jpg").arg(category).arg(i), QColor::fromHsv(i * 25, 150, 200));
        }
    }
    // The window is shown and its events are processed before the gallery joins it, so the gallery
    // meets a layout already at work. The gallery is owned by this window and not by screen, and
    // goes with it at the end of the test.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(820, 540);
    window.show();
    QApplication::processEvents();
    auto* gallery = new GalleryTabView(&window);
    layout->addWidget(gallery);
    gallery->show();
    settle();
    advance(GalleryTabView::kLoadFadeSeconds);
    settle();
    ASSERT_GE(gallery->sections().size(), 2u);
    // Index 0 is "My Wallpapers", which comes first when the user has no pictures of their own.
    WallpaperSection* abstract = gallery->sections().at(1);
    ASSERT_EQ(abstract->title(), "Abstract");
    ASSERT_EQ(abstract->cardCount(), 8);
    // Four columns at this width: two rows, both in view.
    for (int i = 0; i < abstract->cardCount(); ++i) {
        QWidget* made = abstract->createdCardAt(i);
        ASSERT_NE(made, nullptr) << "card " << i;
        // Cards 0 to 3 must share the first card's height on the screen and cards 4 to 7 the
        // fifth's. Each of those two has passed the null check by the time it is used here.
        EXPECT_EQ(made->y(),
                  i < 4 ? abstract->createdCardAt(0)->y() : abstract->createdCardAt(4)->y());
    }
    // The sections far below the view have no cards yet.
    WallpaperSection* last = gallery->sections().back();
    EXPECT_EQ(last->createdCardAt(0), nullptr);
}

// A gallery of many categories: the load's end makes the sections down to a little below the
// view, and the rest in order over the turns that follow; a new choice while they come drops
// what the old one had left.
TEST_F(GalleryTabViewTest, SectionsBelowTheViewComeOverTheFollowingTurns) {
    // Twelve categories, C00 to C11, plus "My Wallpapers" make 13 expected titles. The two-digit
    // numbers keep the name order equal to the order they are added to the list.
    constexpr int kCategories = 12;
    QStringList all{"My Wallpapers"};
    for (int c = 0; c < kCategories; ++c) {
        const QString name = QString("C%1").arg(c, 2, 10, QChar('0'));
        synced(name + "/w.jpg", QColor::fromHsv(c * 30, 150, 200));
        all << name;
    }
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "a category chosen half-way" : "left to finish");
        screen = std::make_unique<GalleryTabView>();
        screen->resize(820, 640);
        screen->show();
        // The number of sections at each turn of the main queue, taken between the queue's
        // other work until every section is there.
        std::vector<size_t> counts;
        // Queues itself again after each look, so its samples fall between the gallery's own
        // turns. It refers to locals of this loop body, which is why settle() has to drain the
        // queue before the body ends.
        std::function<void()> count = [&] {
            const size_t made = screen->sections().size();
            counts.push_back(made);
            // Half-way means that some sections are there but not all 13. The choice is made once,
            // because the category is C03 from then on.
            if (interrupt && made > 0 && made < static_cast<size_t>(all.size()) &&
                screen->selectedCategory() != "C03") {
                screen->setSelectedCategory("C03");
            }
            const bool done = interrupt ? screen->selectedCategory() == "C03"
                                        : made == static_cast<size_t>(all.size());
            // The limit of 500 looks lets a load that stalls fail the checks below; without it the
            // queue would never become idle and the test would hang.
            if (!done && counts.size() < 500) {
                platform::dispatch::MainQueue::async(count);
            }
        };
        platform::dispatch::MainQueue::async(count);
        settle();
        if (interrupt) {
            // Sections still waiting from the first choice must not turn up after the new one, so
            // C03 has to stand alone once everything has settled.
            EXPECT_EQ(sectionTitles(), QStringList{"C03"});
            continue;
        }
        EXPECT_EQ(sectionTitles(), all);
        // Skips the looks taken before the load ended, when there were no sections yet.
        const auto first = std::find_if(counts.begin(), counts.end(), [](size_t c) { return c; });
        ASSERT_NE(first, counts.end());
        EXPECT_GT(*first, 1u) << "the sections in view come with the load's end";
        EXPECT_LT(*first, static_cast<size_t>(all.size())) << "not all of them in one turn";
        for (auto it = first + 1; it != counts.end(); ++it) {
            // The counts are unsigned, so this also catches a number that shrinks: going from 6 to
            // 5 would wrap round to a huge value and exceed the limit.
            EXPECT_LE(*it - *(it - 1), static_cast<size_t>(GalleryTabView::kSectionsPerTurn));
        }
    }
}

// Follows the current and the previous wallpaper through a chain: applying A and then B leaves B
// with A behind it, restoring gives A with B behind it, and restoring again returns to B.
TEST_F(GalleryTabViewTest, ApplyingAndRestoringSwapTheTwoLatestWallpapers) {
    synced("Nature/a.jpg");
    synced("Nature/b.jpg");
    open();
    WallpaperCard* a = card("Nature", 0);
    WallpaperCard* b = card("Nature", 1);
    const QString pathA = root + "/Nature/a.jpg";
    const QString pathB = root + "/Nature/b.jpg";

    a->click();
    // The card has only started: nothing is recorded before the workspace takes it.
    EXPECT_FALSE(screen->viewModel().lastSetWallpaper());
    runUntilIdle();
    EXPECT_EQ(qvncore::WorkspaceManager::currentWorkspace().wallpaperPath(), pathA.toStdString());
    EXPECT_EQ(appliedSounds(), 1);
    EXPECT_EQ(screen->successMessage(), "Wallpaper set");
    // After the first wallpaper there is nothing earlier to go back to, so the restore button
    // stays hidden until B is applied.
    EXPECT_TRUE(screen->restoreButton()->isHidden());

    advance(2.0);
    b->click();
    runUntilIdle();
    EXPECT_EQ(screen->viewModel().previousWallpaperPath(), pathA);
    EXPECT_FALSE(screen->restoreButton()->isHidden());
    // The second banner starts its 2.5 s over.
    advance(2.0);
    // This is 4.0 s after A was applied. A's banner alone would have ended at 2.5 s; B's started
    // at 2.0 s and so ends at 4.5 s, which the next half-second reaches.
    EXPECT_EQ(screen->successMessage(), "Wallpaper set");
    advance(0.5);
    EXPECT_FALSE(screen->successMessage());
    // It leaves over a quarter of a second.
    advance(0.3);
    EXPECT_TRUE(screen->banner()->isHidden());

    screen->restoreButton()->click();
    // Restoring changes the workspace and the message during the click itself, while a card's
    // click needs the queue to run first.
    EXPECT_EQ(qvncore::WorkspaceManager::currentWorkspace().wallpaperPath(), pathA.toStdString());
    EXPECT_EQ(screen->successMessage(), "Wallpaper restored");
    runUntilIdle();
    // A is in the list: the reaction to the new last wallpaper follows.
    EXPECT_EQ(screen->successMessage(), "Wallpaper set");
    EXPECT_EQ(screen->viewModel().lastSetWallpaper()->fullImagePath, pathA);
    EXPECT_EQ(screen->viewModel().previousWallpaperPath(), pathB);

    screen->restoreButton()->click();
    runUntilIdle();
    EXPECT_EQ(qvncore::WorkspaceManager::currentWorkspace().wallpaperPath(), pathB.toStdString());
    EXPECT_EQ(screen->viewModel().previousWallpaperPath(), pathA);
    // Restoring plays no sound of its own.
    EXPECT_EQ(appliedSounds(), 2);

    // A restored wallpaper no longer in the list: "Wallpaper restored" stays.
    screen->viewModel().setPreviousWallpaperPath(QString("/gone/away.jpg"));
    screen->restoreButton()->click();
    runUntilIdle();
    // The restored path matches no wallpaper in the list, so there is no last wallpaper to name.
    // The previous path is still swapped, and B can be reached again.
    EXPECT_FALSE(screen->viewModel().lastSetWallpaper());
    EXPECT_EQ(screen->viewModel().previousWallpaperPath(), pathB);
    EXPECT_EQ(screen->successMessage(), "Wallpaper restored");
}

// A desktop without a wallpaper setting we know (or without its tool): the workspace keeps the
// wallpaper, and the banner says that this desktop cannot show it, without the sound of a change.
TEST_F(GalleryTabViewTest, ADesktopThatCannotShowTheWallpaperIsSaidSoWithoutTheSound) {
    synced("Nature/a.jpg");
    synced("Nature/b.jpg");
    struct Case {
        const char* name;
        const char* desktop;
        bool toolInstalled;
    };
    // The first two cases keep the tools installed so that the desktop's name alone is the cause;
    // the third keeps a known name and takes the tools away.
    const Case cases[] = {
        {"a desktop we do not know", "openbox", true},
        {"no desktop named", nullptr, true},
        {"a known desktop without its tool", "GNOME", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.desktop) {
            setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        } else {
            unsetenv("XDG_CURRENT_DESKTOP");
        }
        desktopTools.installed = c.toolInstalled
                                     ? std::set<std::string>{"gsettings", "xfconf-query"}
                                     : std::set<std::string>{};
        open();
        // Sounds recorded in an earlier case would otherwise count in this one.
        AudioPlayer::clearPlayedSounds();
        card("Nature", 0)->click();
        runUntilIdle();
        EXPECT_EQ(qvncore::WorkspaceManager::currentWorkspace().wallpaperPath(),
                  (root + "/Nature/a.jpg").toStdString());
        EXPECT_EQ(screen->successMessage(), GalleryTabView::kStoredOnlyMessage);
        EXPECT_EQ(appliedSounds(), 0);
        EXPECT_TRUE(desktopTools.calls.empty()) << "no setting was written";
        // The loop variable refers into the array, so comparing addresses picks out the first
        // case, and the picture is saved once. The banner has come to rest after one second and is
        // still well within its 2.5 s.
        if (&c == &cases[0]) {
            advance(1.0);
            saveFrame(*screen, "wallpaper-stored-only-banner");
        }

        // A second wallpaper gives the restore button something to return to, so that restoring
        // goes through the same message and the same silence as applying.
        card("Nature", 1)->click();
        runUntilIdle();
        screen->restoreButton()->click();
        runUntilIdle();
        EXPECT_EQ(qvncore::WorkspaceManager::currentWorkspace().wallpaperPath(),
                  (root + "/Nature/a.jpg").toStdString());
        EXPECT_EQ(screen->successMessage(), GalleryTabView::kStoredOnlyMessage);
        EXPECT_EQ(appliedSounds(), 0);
        // The gallery and its queued work are finished before the next case changes the
        // environment and the installed tools.
        screen.reset();
        runUntilIdle();
    }
}

// Both wallpapers are applied first so that the last and the previous one hold real values.
// Finding them unchanged later then means something, and the restore button has a path to try.
TEST_F(GalleryTabViewTest, NothingIsRecordedWithoutACurrentWorkspaceOrAFile) {
    synced("Nature/a.jpg");
    synced("Nature/b.jpg");
    open();
    card("Nature", 0)->click();
    runUntilIdle();
    card("Nature", 1)->click();
    runUntilIdle();
    // Three seconds outlast the banner's 2.5 s and its way out, so a message seen later could come
    // only from the steps that follow.
    advance(3);
    const auto last = screen->viewModel().lastSetWallpaper();
    const auto previous = screen->viewModel().previousWallpaperPath();
    AudioPlayer::clearPlayedSounds();

    // The core is shut down under an open gallery, which leaves its cards clickable but with no
    // workspace to receive a wallpaper.
    qvncore::Core::deinit();
    card("Nature", 0)->click();
    runUntilIdle();
    screen->restoreButton()->click();
    runUntilIdle();
    // One entry comes from the card and one from the restore button. Both name a.jpg, because it
    // is also the previous wallpaper after a and then b were applied.
    EXPECT_EQ(log().count("Cannot set the wallpaper " + (root + "/Nature/a.jpg").toStdString() +
                          ": there is no current workspace"),
              2);
    EXPECT_EQ(appliedSounds(), 0);
    EXPECT_FALSE(screen->successMessage());
    EXPECT_EQ(screen->viewModel().lastSetWallpaper(), last);
    EXPECT_EQ(screen->viewModel().previousWallpaperPath(), previous);
    restartCore();

    // A wallpaper whose file went away since the load.
    QFile::remove(root + "/Nature/a.jpg");
    card("Nature", 0)->click();
    runUntilIdle();
    EXPECT_TRUE(
        log().contains("Wallpaper file not found: " + (root + "/Nature/a.jpg").toStdString()));
    EXPECT_EQ(appliedSounds(), 0);
}

TEST_F(GalleryTabViewTest, TheBannerSlidesDownFadingInAndGoesBackUp) {
    synced("Nature/a.jpg");
    synced("Nature/b.jpg");
    open();
    SuccessBanner* banner = screen->banner();
    // A banner without an enabled opacity effect is drawn at full strength, so that state is read
    // as 1.0.
    auto opacity = [banner] {
        const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(banner->graphicsEffect());
        return effect != nullptr && effect->isEnabled() ? effect->opacity() : 1.0;
    };
    card("Nature", 0)->click();
    runUntilIdle();
    ASSERT_EQ(screen->successMessage(), "Wallpaper set");
    EXPECT_TRUE(banner->isVisible());
    advance(0.05);
    const int restingY = 16 - 12; // 16 points below the top, less the shadow's margin
    EXPECT_LT(banner->y(), restingY) << "still above its place";
    EXPECT_LT(opacity(), 1.0);
    advance(1.0);
    EXPECT_EQ(banner->y(), restingY);
    EXPECT_EQ(opacity(), 1.0);
    EXPECT_EQ(banner->x(), (screen->width() - banner->width()) / 2);

    // Cleared 2.5 s after it was set, it rises as it fades.
    advance(1.5 + 0.1);
    // The banner was set 0.05 + 1.0 + 1.6 = 2.65 s ago, which puts it 0.15 s into the
    // quarter-second it takes to leave.
    EXPECT_FALSE(screen->successMessage());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_LT(banner->y(), restingY);
    EXPECT_LT(opacity(), 1.0);

    // A new text while it leaves brings it back and starts the 2.5 s over.
    card("Nature", 1)->click();
    runUntilIdle();
    advance(1.0);
    EXPECT_EQ(screen->successMessage(), "Wallpaper set");
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->y(), restingY);
    EXPECT_EQ(opacity(), 1.0);
    // Together with the second before it this makes 2.8 s, just past the 2.5 s of showing and the
    // 0.25 s of leaving.
    advance(1.5 + 0.3);
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(GalleryTabViewTest, CardsEaseIntoTheirHoverLookAndBack) {
    synced("Nature/a.jpg");
    open();
    WallpaperCard* wallpaper = card("Nature", 0);
    auto* add = qobject_cast<AddWallpaperCard*>(section("My Wallpapers")->cardAt(0));
    ASSERT_NE(add, nullptr);
    for (QAbstractButton* target :
         {static_cast<QAbstractButton*>(wallpaper), static_cast<QAbstractButton*>(add)}) {
        // hoverAmount() belongs to each card class and not to QAbstractButton, which they share,
        // so the lambda has to find out which of the two it holds.
        auto amount = [target] {
            if (auto* c = qobject_cast<WallpaperCard*>(target)) {
                return c->hoverAmount();
            }
            return qobject_cast<AddWallpaperCard*>(target)->hoverAmount();
        };
        // The enter event is made by hand, as no real pointer moves here; its three points are the
        // local, scene and global positions.
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QApplication::sendEvent(target, &enter);
        advance(0.05);
        EXPECT_GT(amount(), 0.0);
        EXPECT_LT(amount(), 1.0) << "0.12 s ease-in-out, not a jump";
        const QImage halfway = target->grab().toImage();
        // This brings the total to 0.15 s, past the 0.12 s the change takes.
        advance(0.1);
        EXPECT_EQ(amount(), 1.0);
        const QImage hovered = target->grab().toImage();
        EXPECT_NE(halfway, hovered);

        // Leaving half-way in turns round from where it stands.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(target, &leave);
        // Less time than the whole way back needs, so the card is caught between the two looks.
        advance(0.03);
        const double turning = amount();
        EXPECT_LT(turning, 1.0);
        EXPECT_GT(turning, 0.0);
        advance(0.2);
        EXPECT_EQ(amount(), 0.0);
    }
}

TEST_F(GalleryTabViewTest, ShowDesktopToggleSpringsAndBounces) {
    synced("Nature/a.jpg");
    open();
    DesktopToggleButton* toggle = screen->desktopToggle();
    // The width without its text, kept to show that the button grows and later returns to exactly
    // this size.
    const int restingWidth = toggle->width();
    EXPECT_EQ(toggle->currentScale(), 1.0);
    EXPECT_EQ(toggle->textPresence(), 0.0);

    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(30, 30));
    QApplication::sendEvent(toggle, &enter);
    advance(0.05);
    EXPECT_GT(toggle->currentScale(), 1.0);
    EXPECT_GT(toggle->textPresence(), 0.0);
    EXPECT_LT(toggle->textPresence(), 1.0) << "the text slides in";
    advance(2.0);
    EXPECT_FALSE(toggle->isAnimating());
    EXPECT_DOUBLE_EQ(toggle->currentScale(), 1.05);
    EXPECT_EQ(toggle->textPresence(), 1.0);
    EXPECT_GT(toggle->width(), restingWidth) << "wider with the text";
    // QRect::right() is left + width - 1, which explains the final -1. On this 820-wide screen
    // both sides are 795, so the button's right() is 811 however wide the text makes it.
    EXPECT_EQ(toggle->geometry().right() - 16, screen->width() - 24 - 1)
        << "anchored at the trailing edge as it grows";

    toggle->click();
    advance(0.1);
    EXPECT_GT(toggle->symbolScale(), 1.0) << "the symbol bounces";
    advance(2.0);
    EXPECT_DOUBLE_EQ(toggle->symbolScale(), 1.0);
    EXPECT_EQ(toggle->labelText(), "Restore");

    // Leaving keeps "Restore" out while the desktop is shown.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(toggle, &leave);
    advance(2.0);
    // The pointer has left, so the scale goes back to 1.0, but the text stays because the toggle
    // is still on.
    EXPECT_EQ(toggle->textPresence(), 1.0);
    EXPECT_DOUBLE_EQ(toggle->currentScale(), 1.0);
    toggle->click();
    advance(2.0);
    // With the toggle off and no pointer over it, nothing holds the text out any more.
    EXPECT_EQ(toggle->textPresence(), 0.0);
    EXPECT_EQ(toggle->width(), restingWidth);
}

TEST_F(GalleryTabViewTest, TheGridFadesInWhereTheLoadingViewWas) {
    synced("Nature/a.jpg", QColor(30, 60, 200));
    // open() would advance past the fade, so the gallery is built by hand and stopped at its
    // start.
    screen = std::make_unique<GalleryTabView>();
    screen->resize(820, 640);
    screen->show();
    EXPECT_TRUE(screen->isShowingLoadingView());
    settle();
    ASSERT_FALSE(screen->sections().empty());
    WallpaperCard* blue = card("Nature", 0);
    ASSERT_NE(blue, nullptr);
    const QPoint centre = blue->mapTo(screen.get(), blue->rect().center());
    // Blue minus red is about 170 for this wallpaper and close to 0 for a grey background, so it
    // grows as the card comes through. Each call saves under the same name, which leaves the last
    // frame on disk.
    auto blueness = [&] {
        const QImage frame = saveFrame(*screen, "wallpaper-gallery-fading-in");
        const QColor colour = frame.pixelColor(centre);
        return colour.blue() - colour.red();
    };
    advance(0.15);
    settle();
    EXPECT_GT(screen->gridOpacity(), 0.0);
    EXPECT_LT(screen->gridOpacity(), 1.0) << "0.3 s ease-in-out";
    const int halfway = blueness();
    // The total is now 0.35 s, just past the fade's 0.3 s.
    advance(0.2);
    EXPECT_EQ(screen->gridOpacity(), 1.0);
    const int settled = blueness();
    EXPECT_GT(settled, halfway) << "the card's colour comes through as the grid fades in";
    for (WallpaperSection* section : screen->sections()) {
        // No section may keep an effect once the fade is over; the grid is then drawn directly
        // again.
        EXPECT_EQ(section->graphicsEffect(), nullptr);
    }
}

TEST_F(GalleryTabViewTest, TheLoadingViewFadesOutOverTheGrid) {
    synced("Nature/a.jpg");
    screen = std::make_unique<GalleryTabView>();
    screen->resize(820, 640);
    screen->show();
    // Taken before the queue runs, while the loading view is still the real one and not the fading
    // picture of it.
    saveFrame(*screen, "wallpaper-gallery-loading");
    settle();
    ASSERT_FALSE(screen->isShowingLoadingView());
    FadingPicture* leaving = screen->leavingLoadingView();
    ASSERT_NE(leaving, nullptr) << "the loading view stays while it fades";
    auto opacity = [leaving] {
        return leaving->opacity();
    };
    advance(0.15);
    EXPECT_GT(opacity(), 0.0);
    EXPECT_LT(opacity(), 1.0) << "0.3 s ease-in-out";
    // The two opacities add up to one at each moment: with the grid at 0.4, for example, the
    // loading view is at 0.6.
    EXPECT_NEAR(opacity(), 1.0 - screen->gridOpacity(), 1e-9);
    saveFrame(*screen, "wallpaper-gallery-loading-fading");
    advance(0.2);
    EXPECT_EQ(screen->gridOpacity(), 1.0);
    // Asked of the screen and not through the earlier pointer, because the picture it points to
    // may have been destroyed when the fade ended.
    EXPECT_EQ(screen->leavingLoadingView(), nullptr);
    saveFrame(*screen, "wallpaper-gallery-loaded");
}

TEST_F(GalleryTabViewTest, PillsEaseIntoHoverAndSelection) {
    synced("Nature/a.jpg", QColor(200, 80, 60));
    synced("City/b.jpg", QColor(60, 80, 200));
    open();
    const auto& pills = screen->searchAndFilter()->pills();
    ASSERT_EQ(pills.size(), 3u); // All, City, Nature
    CategoryPill* all = pills[0];
    CategoryPill* city = pills[1];

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(city, &enter);
    advance(0.05);
    EXPECT_GT(city->hoverAmount(), 0.0);
    EXPECT_LT(city->hoverAmount(), 1.0) << "0.1 s ease-in-out";
    // 0.11 s in all, just over the 0.1 s the hover takes.
    advance(0.06);
    EXPECT_EQ(city->hoverAmount(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(city, &leave);
    advance(0.11);
    EXPECT_EQ(city->hoverAmount(), 0.0);

    // Measured before the pill is chosen, for comparison with the heavier text it has afterwards.
    const int plainWidth = city->sizeHint().width();
    city->click();
    EXPECT_EQ(screen->selectedCategory(), "City");
    EXPECT_TRUE(city->isSelected());
    // Just under half of the 0.15 s change, so the old pill, the new pill and the grid are all
    // caught on the way.
    advance(0.07);
    EXPECT_GT(city->selectionAmount(), 0.0);
    EXPECT_LT(city->selectionAmount(), 1.0) << "0.15 s ease-in-out";
    EXPECT_GT(all->selectionAmount(), 0.0) << "the old choice lets go as the new one takes over";
    EXPECT_LT(all->selectionAmount(), 1.0);
    EXPECT_GT(screen->gridOpacity(), 0.0);
    EXPECT_LT(screen->gridOpacity(), 1.0) << "the new grid fades in with the pills";
    const QImage halfway = saveFrame(*screen, "wallpaper-gallery-pill-selecting");
    advance(0.1);
    EXPECT_EQ(city->selectionAmount(), 1.0);
    EXPECT_EQ(all->selectionAmount(), 0.0);
    EXPECT_EQ(screen->gridOpacity(), 1.0);
    EXPECT_GE(city->sizeHint().width(), plainWidth) << "medium weight is no narrower";
    const QImage settled = saveFrame(*screen, "wallpaper-gallery-pill-selected");
    // The selected pill is filled with the accent colour, more so than half-way.
    const QPoint inside = city->mapTo(screen.get(), QPoint(4, city->height() / 2));
    const QColor accent = DesignSystem::Colors::accent().resolve(screen->palette());
    // Adds up the differences of the three channels: (10, 20, 30) against (20, 20, 20) gives 10 +
    // 0 + 10 = 20.
    auto distance = [&accent](QColor c) {
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
               std::abs(c.blue() - accent.blue());
    };
    EXPECT_LT(distance(settled.pixelColor(inside)), distance(halfway.pixelColor(inside)));
    // The limit of 30 is for the three channels together, which allows a small blend but not
    // another colour.
    EXPECT_LT(distance(settled.pixelColor(inside)), 30);
    // The search bar is not under the fading sheet.
    const QPoint field =
        screen->searchAndFilter()->searchField()->mapTo(screen.get(), QPoint(2, 2));
    EXPECT_EQ(halfway.pixelColor(field), settled.pixelColor(field));
}

// Twelve cards make two rows when folded and three when open, so the third row of four is what
// appears and disappears.
TEST_F(GalleryTabViewTest, ShowAllOpensAndShowLessFoldsOverAFifthOfASecond) {
    for (int i = 0; i < 12; ++i) {
        synced(QString("Nature/n%1.jpg").arg(i, 2, 10, QChar('0')),
               QColor::fromHsv(i * 30, 160, 200));
    }
    open({820, 900});
    WallpaperSection* nature = section("Nature");
    ASSERT_TRUE(nature && nature->foldButton());
    const int folded = nature->minimumHeight();

    nature->foldButton()->click();
    // The number of cells changes with the click; the height and the fade are what take time.
    EXPECT_EQ(nature->cardCount(), 12);
    advance(0.1);
    settle();
    EXPECT_GT(nature->expansionAmount(), 0.0);
    EXPECT_LT(nature->expansionAmount(), 1.0) << "0.2 s ease-in-out";
    const int opening = nature->minimumHeight();
    EXPECT_GT(opening, folded);
    ASSERT_NE(nature->foldVeil(), nullptr) << "the new row fades in";
    saveFrame(*screen, "wallpaper-gallery-opening");
    // Brings the opening to 0.25 s, past the 0.2 s it lasts.
    advance(0.15);
    settle();
    EXPECT_EQ(nature->expansionAmount(), 1.0);
    // From here on the name open means this height and hides the fixture's function of that name.
    const int open = nature->minimumHeight();
    EXPECT_GT(open, opening);
    EXPECT_EQ(nature->foldVeil(), nullptr);
    for (int i = 8; i < 12; ++i) {
        EXPECT_NE(nature->createdCardAt(i), nullptr) << "card " << i;
    }
    saveFrame(*screen, "wallpaper-gallery-opened");

    nature->foldButton()->click();
    // The four cards on their way out no longer count as cells; leavingCardCount() reports them
    // separately.
    EXPECT_EQ(nature->cardCount(), 8);
    EXPECT_EQ(nature->foldButton()->text(), "Show All (12)");
    EXPECT_EQ(nature->leavingCardCount(), 4) << "the third row stays while it fades";
    advance(0.1);
    settle();
    EXPECT_LT(nature->minimumHeight(), open);
    EXPECT_GT(nature->minimumHeight(), folded);
    saveFrame(*screen, "wallpaper-gallery-folding");
    advance(0.15);
    settle();
    EXPECT_EQ(nature->expansionAmount(), 0.0);
    EXPECT_EQ(nature->minimumHeight(), folded);
    EXPECT_EQ(nature->leavingCardCount(), 0);
    // Counting the child widgets shows that the leaving cards were destroyed, not just hidden.
    EXPECT_EQ(nature->findChildren<WallpaperCard*>().size(), 8u);

    // Opened again while folding: the leaving cards give way to the cells' own.
    nature->foldButton()->click();
    advance(0.05);
    nature->foldButton()->click();
    advance(0.05);
    nature->foldButton()->click();
    EXPECT_EQ(nature->leavingCardCount(), 0);
    advance(0.3);
    settle();
    EXPECT_EQ(nature->minimumHeight(), open);
}

TEST_F(GalleryTabViewTest, AnimationFramesAsAPersonSeesThem) {
    synced("Nature/a.jpg", QColor(200, 110, 60));
    synced("Nature/b.jpg", QColor(60, 150, 110));
    synced("City/c.jpg", QColor(90, 90, 170));
    open();
    // Three things are set moving together: the banner from this click, the hover look of the
    // other card, and the desktop toggle.
    card("Nature", 0)->click();
    runUntilIdle();
    QEnterEvent onCard(QPointF(40, 40), QPointF(40, 40), QPointF(40, 40));
    QApplication::sendEvent(card("Nature", 1), &onCard);
    QEnterEvent onToggle(QPointF(30, 30), QPointF(30, 30), QPointF(30, 30));
    QApplication::sendEvent(screen->desktopToggle(), &onToggle);
    advance(0.06);
    const QImage moving = saveFrame(*screen, "wallpaper-gallery-animating");
    // 2.06 s after the click the banner is at rest but has not yet reached its 2.5 s, so it can
    // still be seen in the second frame.
    advance(2.0);
    const QImage settled = saveFrame(*screen, "wallpaper-gallery-animated");
    EXPECT_NE(moving, settled);
    // The banner has come down into place: its green capsule shows left of its symbol.
    const QRect banner = screen->banner()->geometry();
    // The sample lies 18 points in from the banner's left edge: 12 for the shadow's margin and 6
    // inside the capsule.
    const QColor green =
        settled.pixelColor(banner.left() + 12 + 6, banner.top() + banner.height() / 2 - 3);
    EXPECT_GT(green.green(), green.red());
    EXPECT_GT(green.green(), green.blue());
}

TEST_F(GalleryTabViewTest, ShowDesktopTogglePostsAndLocksForOneSecond) {
    synced("Nature/a.jpg");
    open();
    // Has to exist before the first click, since it can record only what is posted while it is
    // listening.
    BusRecorder bus(platform::NotificationCenter::defaultCenter(), "toggleDesktopVisibility");
    DesktopToggleButton* toggle = screen->desktopToggle();
    EXPECT_EQ(toggle->symbolName(), "eye.fill");
    EXPECT_EQ(toggle->toolTip(), "Hide all windows to preview desktop");

    toggle->click();
    ASSERT_EQ(bus.posts.size(), 1u);
    EXPECT_EQ(bus.posts[0].userInfo.value("show"), QVariant(true));
    EXPECT_TRUE(screen->isDesktopVisible());
    EXPECT_EQ(toggle->symbolName(), "eye.slash.fill");
    EXPECT_EQ(toggle->labelText(), "Restore");
    EXPECT_EQ(toggle->toolTip(), "Restore all windows");

    advance(0.3);
    toggle->click();
    EXPECT_EQ(bus.posts.size(), 1u);
    advance(0.7);
    // One second after the first click (0.3 + 0.7) the toggle answers again. The refused click in
    // between has not started the second over, or the lock would last until 1.3 s.
    toggle->click();
    ASSERT_EQ(bus.posts.size(), 2u);
    EXPECT_EQ(bus.posts[1].userInfo.value("show"), QVariant(false));
    advance(1.0);
    toggle->click();
    // Three accepted clicks leave the desktop shown, which is the state the next step needs when
    // it destroys the screen.
    EXPECT_EQ(bus.posts.size(), 3u);

    // The screen goes while the desktop is shown: one "show" false brings the windows back.
    bus.clear();
    screen.reset();
    ASSERT_EQ(bus.posts.size(), 1u);
    EXPECT_EQ(bus.posts[0].userInfo.value("show"), QVariant(false));
    // The next screen starts with the toggle off.
    open();
    EXPECT_FALSE(screen->isDesktopVisible());
    bus.clear();
    screen.reset();
    // With the toggle off there is nothing to bring back, so destroying the screen posts nothing.
    EXPECT_TRUE(bus.posts.empty());
}

TEST_F(GalleryTabViewTest, CardPreviewMenuAndThumbnailStates) {
    synced("Nature/a.jpg", QColor(220, 120, 40));
    // Both the picture and its thumbnail are unreadable, so neither file can give the card an
    // image.
    writeFile(root + "/Nature/broken.jpg", "no image");
    writeFile(root + "/Nature/broken.thumb", "no image");
    open();
    WallpaperCard* good = card("Nature", 0);
    WallpaperCard* broken = card("Nature", 1);
    EXPECT_TRUE(good->thumbnail().has_value());
    EXPECT_FALSE(good->isLoading());
    EXPECT_FALSE(broken->thumbnail().has_value());
    // A failed decode ends the loading state too; otherwise the card would seem to load for ever.
    EXPECT_FALSE(broken->isLoading());
    saveScreenshot(*screen, "wallpaper-gallery", {820, 640});

    QMenu* menu = good->contextMenu();
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << (action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(entries, (QStringList{"Set as Wallpaper", "Quick Look", "Reveal in File Manager", "-",
                                    "Copy File Path"}));
    // Positions in the menu include the separator: it is number 3, which makes "Copy File Path"
    // number 4.
    menu->actions().at(4)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), root + "/Nature/a.jpg");

    menu->actions().at(1)->trigger();
    // The preview counts as shown, and the Explorer is held open, as soon as the entry is chosen;
    // the popover comes only once the queue has run.
    EXPECT_TRUE(good->showPreview());
    EXPECT_TRUE(ExplorerPresenter::shared().isAutoHideSuspended());
    runUntilIdle();
    auto* preview = qobject_cast<WallpaperPreview*>(good->previewPopover());
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->isUnavailable());
    const QImage shot = preview->grab().toImage();
    const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(dir + "/wallpaper-card-preview.png"));
    // The image fills the 640 by 400 bound: its middle shows the wallpaper's colour.
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    // The picture is stored as a lossy .jpg, so each channel may be off by a little.
    EXPECT_NEAR(middle.red(), 220, 4);
    EXPECT_NEAR(middle.green(), 120, 4);
    EXPECT_NEAR(middle.blue(), 40, 4);
    preview->close();
    // The card's state is read after events have been processed, which gives the popover's closing
    // time to reach it.
    QApplication::processEvents();
    EXPECT_FALSE(good->showPreview());
    EXPECT_FALSE(ExplorerPresenter::shared().isAutoHideSuspended());

    broken->openPreview();
    runUntilIdle();
    auto* unavailable = qobject_cast<WallpaperPreview*>(broken->previewPopover());
    ASSERT_TRUE(unavailable);
    // A picture that cannot be decoded still opens a popover, which then says so instead of
    // leaving the request without an answer.
    EXPECT_TRUE(unavailable->isUnavailable());
    unavailable->close();
}

// Quick Look holds the Explorer's auto-hide while the picture is decoded and shown; a card that
// goes before its decode ends (another category, a search, the screen itself) gives it back.
TEST_F(GalleryTabViewTest, AQuickLookWhoseCardGoesBeforeItsImageLeavesTheExplorerHideable) {
    synced("Nature/a.jpg", QColor(220, 120, 40));
    synced("City/b.jpg");
    struct Case {
        const char* name;
        std::function<void()> takeTheCardAway;
    };
    // Each step takes the card away by a different route: Nature is no longer the chosen category,
    // "zzz" matches no picture, or the whole gallery is destroyed.
    const Case cases[] = {
        {"another category",
         [this] {
             screen->setSelectedCategory("City");
         }},
        {"a search",
         [this] {
             screen->searchAndFilter()->searchField()->setText("zzz");
             emit screen->searchAndFilter()->searchField()->textEdited("zzz");
         }},
        {"the screen goes",
         [this] {
             screen.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // A QPointer turns null when its object is destroyed, so the test can ask whether the card
        // is gone without touching freed memory.
        const QPointer<WallpaperCard> looked = card("Nature", 0);
        ASSERT_TRUE(looked);
        looked->contextMenu()->actions().at(1)->trigger();
        ASSERT_TRUE(ExplorerPresenter::shared().isAutoHideSuspended());
        // The queue has not run since the entry was chosen, so the decode cannot have delivered
        // yet. This is the moment the card has to disappear in.
        ASSERT_FALSE(looked->previewPopover()) << "still decoding";
        c.takeTheCardAway();
        // Runs pending deletions and lets the late decode finish. It uses no gallery, so it also
        // works in the case that has just destroyed the screen.
        settle();
        ASSERT_FALSE(looked) << "the card went";
        EXPECT_FALSE(ExplorerPresenter::shared().isAutoHideSuspended());
    }
}

// Where no file manager answers the reveal (none on this session bus), the folder opens.
TEST_F(GalleryTabViewTest, RevealWithNoFileManagerOpensTheFolder) {
    quorvane::testing::PrivateSessionBus bus;
    // Without a bus of its own the test would depend on the file managers of this session, so it
    // is skipped and not failed.
    if (!bus.start()) {
        GTEST_SKIP() << bus.error().toStdString();
    }
    std::vector<QUrl> opened;
    platform::URLOpener::setHandler([&opened](const QUrl& url) { opened.push_back(url); });
    synced("Nature/a.jpg");
    open();
    card("Nature", 0)->contextMenu()->actions().at(2)->trigger();
    // The answer to the reveal comes over the bus from outside the main queue, so the test waits
    // for the result and does not rely on the queue being idle.
    ASSERT_TRUE(quorvane::testing::processEventsUntil([&] { return !opened.empty(); }));
    // What opens is the directory that holds the picture, not the picture itself.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(root + "/Nature")});
}

TEST_F(GalleryTabViewTest, TheGallerysSymbolsComeFromTheIconTheme) {
    // The names are checked one by one, and the failing name is printed, so a single missing icon
    // can be told from a missing theme.
    for (const char* name : {"magnifyingglass", "xmark.circle.fill", "checkmark.circle.fill",
                             "photo.slash", "photo.circle.fill", "plus.circle.fill", "eye.fill",
                             "eye.slash.fill", "arrow.uturn.backward.circle.fill"}) {
        EXPECT_TRUE(SymbolImage::isThemed(name)) << name;
    }
}

} // namespace
