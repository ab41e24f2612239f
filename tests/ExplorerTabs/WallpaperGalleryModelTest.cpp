/*
 * Runs the gallery's scanner and its model on real files in the test's home folder. `root` is the
 * tree of synced wallpapers, where the folder under it gives the category, and `mine` is the flat
 * folder of the user's own images. Tests write files, then either call the scanner directly or go
 * through `load`, which starts the model's work and drains the queue. Adding images runs through a
 * scripted picker: the model's request is recorded, the test answers it, and the copies,
 * thumbnails and reload follow when the queue runs. Several rules show only in the log, so its
 * texts are checked as well.
 */
#include "ExplorerTabs/WallpaperGalleryTestSupport.h"
#include "ExplorerTabs/WallpaperGalleryViewModel.h"
#include "ExplorerTabs/WallpaperScanner.h"
#include "Utilities/UserDefaults.h"
#include "platform/ManualClock.h"
#include "qvncore/Core.h"
#include "support/FileModesEnforced.h"
#include "support/QuorvaneTest.h"

#include <QImageReader>
#include <QSignalSpy>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

using quorvane::testing::ScriptedPicker;
using quorvane::testing::writeFile;
using quorvane::testing::writeImage;

namespace {

const QString kMine = WallpaperGalleryViewModel::myWallpapersCategory;

// Each test gets a new model on an empty pair of folders. The environment variable it changes
// belongs to the whole process, so the old value is kept and put back.
class WallpaperGalleryModelTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // No installed wallpapers: the synced tree holds only what a test puts there.
        const char* dataDirs = std::getenv("XDG_DATA_DIRS");
        // Copied into a string at once, because the pointer from `getenv` may not survive the
        // `setenv` below.
        previousDataDirs_ = dataDirs ? std::optional<std::string>(dataDirs) : std::nullopt;
        // Has to happen before the first load, and points at a folder that no test creates.
        setenv("XDG_DATA_DIRS", (homePath() + "/nothing").toUtf8().constData(), 1);
        root = QString::fromStdString(qvncore::Core::wallPaperPath());
        mine = QString::fromStdString(applicationSupportPath()) + "/mywallpapers";
        model = std::make_unique<WallpaperGalleryViewModel>();
        model->setImagePicker(picker);
    }
    void TearDown() override {
        // The model goes first, while the folders and the queue set up by the base class are still
        // there.
        model.reset();
        QuorvaneTest::TearDown();
        if (previousDataDirs_) {
            setenv("XDG_DATA_DIRS", previousDataDirs_->c_str(), 1);
        } else {
            // A variable that was not set before is removed again; setting it to an empty text
            // would be a different state.
            unsetenv("XDG_DATA_DIRS");
        }
    }

    // A synced wallpaper: the image and its ".thumb".
    void synced(const QString& relative) {
        writeFile(root + "/" + relative);
        // Cuts at the last dot: "Nature/lake.jpg" gives "Nature/lake.thumb". The scan pairs the
        // two files by this common base name.
        const QString base = relative.left(relative.lastIndexOf('.'));
        writeFile(root + "/" + base + ".thumb");
    }

    // The assertion leaves this helper only, not the calling test, which goes on with its own
    // checks after a failure.
    void load() {
        model->loadWallpapers();
        runUntilIdle();
        ASSERT_FALSE(model->isLoading());
    }

    // Keeps the order of the items, so it serves both for checks of the sorting and, once sorted,
    // for checks of the mere contents.
    static QStringList fullPaths(const std::vector<WallpaperItem>& items) {
        QStringList paths;
        for (const auto& item : items) {
            paths << item.fullImagePath;
        }
        return paths;
    }

    QString root;
    QString mine;
    std::unique_ptr<WallpaperGalleryViewModel> model;
    // Shared with the model, so the test can read the requests made to the picker and give the
    // answers.
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();

private:
    std::optional<std::string> previousDataDirs_;
};

// The scan starts from the ".thumb" files and looks for an image with the same base name beside
// each. Every file group below passes or breaks one rule, and six images remain.
TEST_F(WallpaperGalleryModelTest, SyncedScanRules) {
    synced("Nature/lake.jpg");
    synced("Nature/deep/er/forest.png");
    synced("abstract/lines.jpeg");
    writeFile(root + "/loose.thumb"); // directly under the root
    writeFile(root + "/loose.jpg");
    writeFile(root + "/Nature/gif.thumb"); // only a GIF beside it
    writeFile(root + "/Nature/gif.gif");
    writeFile(root + "/Nature/both.thumb"); // jpg wins over png, jpeg over png
    writeFile(root + "/Nature/both.png");
    writeFile(root + "/Nature/both.jpg");
    writeFile(root + "/Nature/two.thumb");
    writeFile(root + "/Nature/two.png");
    writeFile(root + "/Nature/two.jpeg");
    writeFile(root + "/Nature/case.THUMB"); // the suffix is exact case
    writeFile(root + "/Nature/case.jpg");
    synced(".hidden/secret.jpg");           // hidden folder is not entered
    writeFile(root + "/Nature/.dot.thumb"); // hidden file
    writeFile(root + "/Nature/.dot.jpg");
    // ".thumb" in the middle of a name is kept: only the suffix goes.
    writeFile(root + "/Nature/a.thumb.b.thumb");
    writeFile(root + "/Nature/a.thumb.b.jpg");
    // A link named ".thumb" is not a regular file.
    writeFile(root + "/Nature/linked.jpg");
    // The link leads to a real thumbnail and has a matching image beside it, so being a link is
    // the one reason to leave it out.
    QFile::link(root + "/Nature/lake.thumb", root + "/Nature/linked.thumb");

    const auto items = WallpaperScanner::scanWallpaperDirectory(root);
    QStringList found = fullPaths(items);
    // Sorted first, since the order in which a folder lists its files is not fixed.
    found.sort();
    EXPECT_EQ(found, (QStringList{root + "/Nature/a.thumb.b.jpg", root + "/Nature/both.jpg",
                                  root + "/Nature/deep/er/forest.png", root + "/Nature/lake.jpg",
                                  root + "/Nature/two.jpeg", root + "/abstract/lines.jpeg"}));
    for (const auto& item : items) {
        // The thumbnail, not the image, identifies an item.
        EXPECT_EQ(item.id, item.thumbnailPath);
        EXPECT_TRUE(item.thumbnailPath.endsWith(".thumb"));
        // The category is the first folder below the root, however deep the image lies:
        // "Nature/deep/er/forest.png" belongs to "Nature".
        EXPECT_EQ(item.category, item.fullImagePath.contains("abstract") ? "abstract" : "Nature");
        EXPECT_FALSE(item.isAddButton);
    }
    EXPECT_TRUE(log().contains("Found 6 wallpapers"));

    // A root given with a trailing "/" gives the same categories.
    const auto again = WallpaperScanner::scanWallpaperDirectory(root + "/");
    ASSERT_EQ(again.size(), items.size());
    for (const auto& item : again) {
        EXPECT_TRUE(item.category == "Nature" || item.category == "abstract")
            << item.category.toStdString();
    }
}

// A folder the scan cannot open is skipped; every other folder is still walked, wherever the
// unreadable one comes in the listing order.
TEST_F(WallpaperGalleryModelTest, TheSyncedScanSkipsFoldersItCannotReadAndGoesOn) {
    // Lives to the end of the test, so that file permissions bind the test while it scans.
    quorvane::testing::FileModesEnforced modes;
    if (!modes.active()) {
        GTEST_SKIP() << "cannot be shown here: this test runs as root and could not give up "
                        "root's right to read any folder, so no folder is unreadable to it";
    }
    QStringList expected;
    std::vector<std::filesystem::path> locked;
    // Six readable and six locked folders: the listing order is not known, and with this many it
    // is very unlikely that all locked ones come last, where giving up early would go unnoticed.
    for (int i = 0; i < 6; ++i) {
        synced(QString("Open%1/pic.jpg").arg(i));
        expected << root + QString("/Open%1/pic.jpg").arg(i);
        synced(QString("Locked%1/pic.jpg").arg(i));
        locked.push_back((root + QString("/Locked%1").arg(i)).toStdString());
    }
    synced("Open0/deeper/more.jpg");
    expected << root + "/Open0/deeper/more.jpg";
    // A locked folder inside a readable one: the rest of "Open1" must still be found.
    synced("Open1/shut/gone.jpg");
    locked.push_back((root + "/Open1/shut").toStdString());
    // Locked only now, because the files inside had to be written first.
    for (const auto& folder : locked) {
        std::filesystem::permissions(folder, std::filesystem::perms::none);
    }

    QStringList found = fullPaths(WallpaperScanner::scanWallpaperDirectory(root));

    // Unlocked before any check, so the folders can be cleared away whatever the checks say.
    for (const auto& folder : locked) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
    int skipped = 0;
    for (const auto& text : log().texts()) {
        // A match counts as 1. Six folders under the root and the nested one make 7 messages, one
        // for each locked folder.
        skipped += text.starts_with("Skipping the unreadable wallpaper folder ");
    }
    EXPECT_EQ(skipped, static_cast<int>(locked.size()));
}

// A name that is not UTF-8 has no QString of its own: read as one it names another file (here
// one that really exists), so it is left out of both scans, and the file itself stays.
TEST_F(WallpaperGalleryModelTest, NamesThatAreNotUtf8AreLeftOutAndLeftAlone) {
    namespace fs = std::filesystem;
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD, what a bad byte decodes to
    // Built on `std::filesystem` paths, which keep the raw bytes of a name; a QString could not
    // carry them.
    auto touch = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    };
    const fs::path mineFolder = mine.toStdString();
    touch(mineFolder / ("bad\xFF.jpg"));
    // The file the bad name would turn into if decoded. Should the scan let the bad name through,
    // this path would be listed twice.
    touch(mineFolder / ("bad" + replacement + ".jpg"));
    touch(mineFolder / "good.jpg");
    const fs::path syncedFolder = root.toStdString();
    touch(syncedFolder / "Nature" / "odd\xFE.jpg");
    touch(syncedFolder / "Nature" / "odd\xFE.thumb");
    touch(syncedFolder / "Nature" / ("odd" + replacement + ".jpg"));
    touch(syncedFolder / "Nature" / ("odd" + replacement + ".thumb"));
    // Here the folder has the bad name while the files in it are fine; the whole folder must be
    // left out.
    touch(syncedFolder / "Bad\xFF" / "lake.jpg");
    touch(syncedFolder / "Bad\xFF" / "lake.thumb");

    QStringList user = fullPaths(WallpaperScanner::scanMyWallpapers(mine, kMine));
    user.sort();
    // The replacement character is itself valid UTF-8, so the file that really has it in its name
    // is listed, once.
    EXPECT_EQ(user, (QStringList{mine + "/bad\uFFFD.jpg", mine + "/good.jpg"}));
    const QStringList syncedPaths = fullPaths(WallpaperScanner::scanWallpaperDirectory(root));
    EXPECT_EQ(syncedPaths, QStringList{root + "/Nature/odd\uFFFD.jpg"});
    // Checked with the raw names, as the files must be neither renamed nor removed.
    EXPECT_TRUE(fs::exists(mineFolder / ("bad\xFF.jpg")));
    EXPECT_TRUE(fs::exists(syncedFolder / "Nature" / "odd\xFE.jpg"));
    int skipped = 0;
    for (const auto& text : log().texts()) {
        skipped += text.starts_with("Skipping a wallpaper whose file name is not UTF-8: ");
    }
    // The folder counts once and is not entered, so its two files add nothing: 1 + 2 + 1 = 4.
    EXPECT_EQ(skipped, 4) << "the user's image, two synced files and a synced folder";
}

// Each of the two scans meets one kind of wrong root, a missing path and a plain file. Both return
// an empty list and log the path in question.
TEST_F(WallpaperGalleryModelTest, MissingOrWrongRootsAreLoggedAndGiveNothing) {
    EXPECT_TRUE(WallpaperScanner::scanWallpaperDirectory(homePath() + "/none").empty());
    EXPECT_TRUE(log().contains("Wallpaper directory does not exist: " +
                               (homePath() + "/none").toStdString()));
    writeFile(homePath() + "/plain");
    EXPECT_TRUE(WallpaperScanner::scanMyWallpapers(homePath() + "/plain", kMine).empty());
    EXPECT_TRUE(log().contains("Wallpaper path is not a directory: " +
                               (homePath() + "/plain").toStdString()));
}

// Here the scan starts from the images, not from the thumbnails. Five files pass: "Beach.JPG",
// whose suffix counts in either case, "plain.png", "._Beach.jpg" and both twins. The HEIC file,
// the one without a suffix and the one in a subfolder do not.
TEST_F(WallpaperGalleryModelTest, UserFolderScanRules) {
    writeFile(mine + "/Beach.JPG");
    writeFile(mine + "/Beach.thumb");
    writeFile(mine + "/plain.png");   // no ".thumb": the image is its own thumbnail
    writeFile(mine + "/._Beach.jpg"); // hidden companion files are listed
    writeFile(mine + "/phone.heic");
    writeFile(mine + "/noextension");
    writeFile(mine + "/sub/deeper.jpg"); // no subfolders
    writeFile(mine + "/twin.jpg");
    writeFile(mine + "/twin.png");
    writeFile(mine + "/twin.thumb");

    auto items = WallpaperScanner::scanMyWallpapers(mine, kMine);
    // The scan promises no order, so the model's own comparison is used to make the positions
    // below certain.
    std::sort(items.begin(), items.end(), WallpaperGalleryViewModel::comesBefore);
    ASSERT_EQ(items.size(), 5u);
    // "Beach.thumb" does not match the base name "._Beach", so this file is its own thumbnail.
    EXPECT_EQ(items[0], WallpaperItem(mine + "/._Beach.jpg", mine + "/._Beach.jpg", kMine, false));
    EXPECT_EQ(items[1], WallpaperItem(mine + "/Beach.thumb", mine + "/Beach.JPG", kMine, false));
    EXPECT_EQ(items[2], WallpaperItem(mine + "/plain.png", mine + "/plain.png", kMine, false));
    // Same base name: the same thumbnail and so the same id.
    EXPECT_EQ(items[3].id, mine + "/twin.thumb");
    EXPECT_EQ(items[4].id, mine + "/twin.thumb");
    EXPECT_TRUE(log().contains("Found 5 user wallpapers"));
}

TEST_F(WallpaperGalleryModelTest, LoadOrdersItemsAndDerivesCategories) {
    // A new model counts as loading before `loadWallpapers` is called, so an empty list is not yet
    // taken for an empty gallery.
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(model->availableCategories(), QStringList{"All"});
    synced("abstract/b.jpg");
    synced("Nature/z.jpg");
    synced("Nature/a.jpg");
    synced("My Wallpapers/synced.jpg");
    synced("All/odd.jpg");

    load();
    // Without images of the user's own: no add button, no "My Wallpapers" pill.
    EXPECT_FALSE(model->wallpapers().front().isAddButton);
    // The first "All" is the entry for everything, always in front; the second comes from the
    // synced folder with that name. "Nature" before "abstract" shows that upper case sorts first.
    EXPECT_EQ(model->availableCategories(), (QStringList{"All", "All", "Nature", "abstract"}));
    // A synced folder of that name sorts with the user's and counts as theirs.
    EXPECT_EQ(model->wallpapers().front().fullImagePath, root + "/My Wallpapers/synced.jpg");
    // Judged by the category alone: the user's folder is still empty here.
    EXPECT_TRUE(model->hasUserWallpapers());
    EXPECT_EQ(model->myWallpapersPath(), mine);
    // No test step has created this folder; the load did.
    EXPECT_TRUE(QFileInfo(mine).isDir());
    EXPECT_TRUE(log().contains("Loading wallpapers from: " + root.toStdString()));
    EXPECT_TRUE(log().contains("Loading my wallpapers from: " + mine.toStdString()));
    EXPECT_TRUE(log().contains("Found 5 synced wallpapers, 0 user wallpapers"));

    writeFile(mine + "/mine.png");
    load();
    // The add button leads, then the user's category with the button's own group, then the other
    // categories by name and the images within each by path.
    EXPECT_EQ(fullPaths(model->wallpapers()),
              (QStringList{"add_button", mine + "/mine.png", root + "/My Wallpapers/synced.jpg",
                           root + "/All/odd.jpg", root + "/Nature/a.jpg", root + "/Nature/z.jpg",
                           root + "/abstract/b.jpg"}));
    EXPECT_EQ(model->wallpapers().front(), WallpaperItem::addButton(kMine));
    EXPECT_EQ(model->availableCategories(),
              (QStringList{"All", "My Wallpapers", "All", "Nature", "abstract"}));
}

TEST_F(WallpaperGalleryModelTest, SearchOnTheFullPathAndCategoryFilter) {
    synced("Nature/Lake.jpg");
    synced("City/night.jpg");
    writeFile(mine + "/mine.png");
    load();

    // Three images and the add button, which an empty search lets through like the rest.
    EXPECT_EQ(model->filteredWallpapers("").size(), 4u);
    EXPECT_EQ(fullPaths(model->filteredWallpapers("lake")), QStringList{root + "/Nature/Lake.jpg"});
    // Folder names match anywhere in the path, also above the gallery's folders.
    EXPECT_EQ(fullPaths(model->filteredWallpapers("NATURE")),
              QStringList{root + "/Nature/Lake.jpg"});
    // The home folder is part of every image's path but not of "add_button", so 3 items remain of
    // 4.
    EXPECT_EQ(model->filteredWallpapers(homePath()).size(), 3u);
    // The add button's path is "add_button".
    EXPECT_TRUE(model->filteredWallpapers("BUTT").front().isAddButton);
    EXPECT_EQ(model->filteredWallpapers("zzz").size(), 0u);

    EXPECT_EQ(fullPaths(model->wallpapers("City", "")), QStringList{root + "/City/night.jpg"});
    EXPECT_EQ(model->wallpapers("City", "lake").size(), 0u);
    // The add button belongs to the user's category, beside the one image.
    EXPECT_EQ(model->wallpapers(kMine, "").size(), 2u);
    // "All" is a name like any other here.
    EXPECT_TRUE(model->wallpapers("All", "").empty());

    // All categories at once: the same lists, and no category without an item that passes.
    for (const QString& search : QStringList{"", "lake", "NIGHT", "zzz"}) {
        const auto byCategory = model->wallpapersByCategory(search);
        for (const QString& category : QStringList{"City", "Nature", kMine}) {
            // `value` gives an empty list for a category that is not in the map, so the comparison
            // also holds where the search leaves nothing.
            EXPECT_EQ(byCategory.value(category), model->wallpapers(category, search))
                << category.toStdString() << " / " << search.toStdString();
        }
        for (const auto& items : byCategory) {
            EXPECT_FALSE(items.empty());
        }
    }
    // Categories without a match are absent as keys, not present with empty lists.
    EXPECT_EQ(model->wallpapersByCategory("lake").keys(), QStringList{"Nature"});
    EXPECT_EQ(model->wallpapersByCategory("").size(), 3);
}

TEST_F(WallpaperGalleryModelTest, SettersTellOnlyOfChanges) {
    QSignalSpy last(model.get(), &WallpaperGalleryViewModel::lastSetWallpaperChanged);
    QSignalSpy previous(model.get(), &WallpaperGalleryViewModel::previousWallpaperPathChanged);
    const WallpaperItem item("/t.thumb", "/t.jpg", "Nature", false);
    // Nothing was set before, so setting nothing is no change.
    model->setLastSetWallpaper(std::nullopt);
    model->setLastSetWallpaper(item);
    model->setLastSetWallpaper(item);
    WallpaperItem other = item;
    other.category = "City";
    model->setLastSetWallpaper(other);
    // Two changes: from nothing to `item`, and from `item` to `other`. The two differ in the
    // category alone, so the comparison covers more than the paths.
    EXPECT_EQ(last.count(), 2);
    model->setPreviousWallpaperPath(std::nullopt);
    model->setPreviousWallpaperPath(QString("/t.jpg"));
    model->setPreviousWallpaperPath(QString("/t.jpg"));
    // Only the step from nothing to "/t.jpg" counts.
    EXPECT_EQ(previous.count(), 1);
}

TEST_F(WallpaperGalleryModelTest, TheNewerOfTwoOverlappingLoadsWins) {
    synced("Nature/a.jpg");
    // What is still queued each time the lists are stored or loading ends.
    std::vector<int> pendingAtStore;
    std::vector<int> pendingAtLoaded;
    QObject::connect(model.get(), &WallpaperGalleryViewModel::wallpapersChanged, [&] {
        // The number of queued jobs tells which load is speaking: results stored by the first load
        // would be recorded while the second still had work waiting, giving a number above 0.
        pendingAtStore.push_back(platform::dispatch::ManualClock::pendingCount());
    });
    QObject::connect(model.get(), &WallpaperGalleryViewModel::isLoadingChanged, [&] {
        if (!model->isLoading()) {
            pendingAtLoaded.push_back(platform::dispatch::ManualClock::pendingCount());
        }
    });
    // Both calls are made before the queue runs, so the loads overlap.
    model->loadWallpapers();
    model->loadWallpapers();
    runUntilIdle();
    // The first load finished while the second was still running and stored nothing: the
    // lists and the end of loading come from the second, the last work that ran.
    EXPECT_EQ(pendingAtStore, std::vector<int>{0});
    EXPECT_EQ(pendingAtLoaded, std::vector<int>{0});
    EXPECT_EQ(model->wallpapers().size(), 1u);
    // Both scans did run and log their count; the first was dropped only when its result came
    // back.
    EXPECT_EQ(log().count("Found 1 synced wallpapers, 0 user wallpapers"), 2);
}

TEST_F(WallpaperGalleryModelTest, AddingCopiesInOrderWritesThumbnailsAndReloadsOnce) {
    // The first load is finished before the spy and the cleared log below, so they see the adding
    // alone.
    load();
    const QString pictures = homePath() + "/Pictures";
    writeImage(pictures + "/wide.jpg", {3840, 2160});
    writeImage(pictures + "/Square.PNG", {1000, 1000}, QColor(200, 40, 40), "png");
    writeImage(pictures + "/tiny.png", {160, 100});
    // The suffix is accepted but the contents are not a picture, so it is copied without getting a
    // thumbnail.
    writeFile(pictures + "/broken.jpg", "no picture here");
    writeFile(pictures + "/photo.heic", "");

    model->addWallpaper();
    ASSERT_EQ(picker->requests.size(), 1u);
    EXPECT_EQ(picker->requests[0].message, "Select wallpaper images");
    EXPECT_EQ(picker->requests[0].startDirectory, "");
    QSignalSpy loading(model.get(), &WallpaperGalleryViewModel::isLoadingChanged);
    log().clear();
    picker->answer(true, {pictures + "/wide.jpg", pictures + "/Square.PNG", pictures + "/tiny.png",
                          pictures + "/broken.jpg", pictures + "/photo.heic"});
    runUntilIdle();

    std::vector<std::string> copied;
    for (const auto& text : log().texts()) {
        if (text.starts_with("Copied wallpaper: ")) {
            copied.push_back(text);
        }
    }
    EXPECT_EQ(copied, (std::vector<std::string>{
                          "Copied wallpaper: wide.jpg", "Copied wallpaper: Square.PNG",
                          "Copied wallpaper: tiny.png", "Copied wallpaper: broken.jpg",
                          "Copied wallpaper: photo.heic"}));
    // One reload after the last copy: loading went on and off once.
    EXPECT_EQ(loading.count(), 2);
    // Thumbnails are fitted into 320 by 200 with the shape kept. 3840 by 2160 is divided by 12, to
    // 320 by 180; the square is held by the height, to 200 by 200; 160 by 100 is enlarged to 320
    // by 200.
    EXPECT_EQ(QImageReader(mine + "/wide.thumb").size(), QSize(320, 180));
    EXPECT_EQ(QImageReader(mine + "/Square.thumb").size(), QSize(200, 200));
    EXPECT_EQ(QImageReader(mine + "/tiny.thumb").size(), QSize(320, 200));
    EXPECT_TRUE(QFileInfo::exists(mine + "/broken.jpg"));
    EXPECT_FALSE(QFileInfo::exists(mine + "/broken.thumb"));
    EXPECT_TRUE(QFileInfo::exists(mine + "/photo.heic"));
    // The HEIC copy is not listed; the undecodable one shows itself as thumbnail.
    EXPECT_EQ(model->wallpapers(kMine, "").size(), 5u);
    EXPECT_EQ(model->wallpapers(kMine, "broken").front().thumbnailPath, mine + "/broken.jpg");
    // No ".partial" file may stay behind once the copies are done.
    EXPECT_FALSE(QDir(mine).entryList({"*.partial"}).size());

    // The next picker starts in the folder of the first file chosen.
    EXPECT_EQ(userDefaults()->value("LastWallpaperDirectory").toUrl(),
              QUrl::fromLocalFile(pictures));
    model->addWallpaper();
    EXPECT_EQ(picker->requests.back().startDirectory, pictures);
}

TEST_F(WallpaperGalleryModelTest, CancellingWritesNothing) {
    userDefaults()->setValue("LastWallpaperDirectory", QUrl::fromLocalFile("/somewhere"));
    writeImage(homePath() + "/a.jpg", {10, 10});
    load();
    model->addWallpaper();
    // A file comes along with the refusal, so the model has to go by the answer and not by the
    // list being empty.
    picker->answer(false, {homePath() + "/a.jpg"});
    runUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(mine + "/a.jpg"));
    EXPECT_EQ(userDefaults()->value("LastWallpaperDirectory").toUrl(),
              QUrl::fromLocalFile("/somewhere"));
}

// Source and target are the same file here. Clearing the target before copying would destroy the
// user's only copy, so both its contents and its size are checked, and the thumbnail is still
// made: 400 by 1000 times 0.2 is 80 by 200.
TEST_F(WallpaperGalleryModelTest, AddingAFileFromTheUserFolderKeepsIt) {
    writeImage(mine + "/own.jpg", {400, 1000});
    load();
    model->addWallpaper();
    picker->answer(true, {mine + "/own.jpg"});
    runUntilIdle();
    EXPECT_TRUE(QFileInfo(mine + "/own.jpg").size() > 0);
    EXPECT_EQ(QImageReader(mine + "/own.jpg").size(), QSize(400, 1000));
    EXPECT_EQ(QImageReader(mine + "/own.thumb").size(), QSize(80, 200));
}

// `load` is left out on purpose. A target folder still empty or relative at this point would send
// the copy into the working directory, which the last two checks rule out.
TEST_F(WallpaperGalleryModelTest, AddingBeforeAnyLoadCopiesIntoTheAbsoluteUserFolder) {
    // The working directory is never written to, also before the first load.
    const QString before = QDir::currentPath();
    writeImage(homePath() + "/early.jpg", {640, 400});
    model->addWallpaper();
    picker->answer(true, {homePath() + "/early.jpg"});
    runUntilIdle();
    EXPECT_TRUE(QFileInfo::exists(mine + "/early.jpg"));
    EXPECT_FALSE(QFileInfo::exists(before + "/early.jpg"));
    EXPECT_FALSE(QFileInfo::exists(before + "/mywallpapers"));
}

// An image that cannot be decoded, added under the name of an earlier one, gets no thumbnail:
// the earlier one's would show another picture on its card.
TEST_F(WallpaperGalleryModelTest, AnUndecodableImageAddedUnderAnOldNameKeepsNoOldThumbnail) {
    load();
    writeImage(homePath() + "/one/pic.jpg", {640, 400}, Qt::red);
    writeFile(homePath() + "/two/pic.jpg", "no picture here");
    model->addWallpaper();
    picker->answer(true, {homePath() + "/one/pic.jpg"});
    runUntilIdle();
    // Makes sure there is an old thumbnail to remove; without it the later check would pass for no
    // reason.
    ASSERT_TRUE(QFileInfo::exists(mine + "/pic.thumb"));
    model->addWallpaper();
    picker->answer(true, {homePath() + "/two/pic.jpg"});
    runUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(mine + "/pic.thumb"));
    const auto listed = model->wallpapers(kMine, "pic");
    ASSERT_EQ(listed.size(), 1u);
    // With the old thumbnail gone, the card falls back to the image itself.
    EXPECT_EQ(listed.front().thumbnailPath, mine + "/pic.jpg");
}

TEST_F(WallpaperGalleryModelTest, SameNamesReplaceAndAFailedCopySkipsOnlyThatFile) {
    load();
    writeImage(homePath() + "/one/pic.jpg", {640, 400}, Qt::red);
    writeImage(homePath() + "/two/pic.jpg", {200, 400}, Qt::green);
    model->addWallpaper();
    // The missing file stands between the two good ones, so the second "pic.jpg" arrives only if
    // the failure did not end the run.
    picker->answer(true, {homePath() + "/one/pic.jpg", homePath() + "/missing.jpg",
                          homePath() + "/two/pic.jpg"});
    runUntilIdle();
    // The later file of the same name wins, and its thumbnail with it: 200 by 400 is halved to 100
    // by 200, where the first picture would have given 320 by 200.
    EXPECT_EQ(QImageReader(mine + "/pic.jpg").size(), QSize(200, 400));
    EXPECT_EQ(QImageReader(mine + "/pic.thumb").size(), QSize(100, 200));
    EXPECT_EQ(model->wallpapers(kMine, "").size(), 2u); // the add button and the one copy
    // Logged once, with the full source path, so the failure is neither silent nor repeated.
    EXPECT_EQ(log().count("Failed to copy wallpaper: " +
                          (homePath() + "/missing.jpg").toStdString() + " does not exist"),
              1);
}

} // namespace
