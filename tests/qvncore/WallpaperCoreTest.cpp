#include "qvncore/Core.h"
#include "qvncore/DesktopWallpaper.h"
#include "qvncore/SystemWallpapers.h"
#include "qvncore/WallpaperThumbnail.h"
#include "qvncore/WorkspaceManager.h"
#include "support/FakeProcessRunner.h"
#include "support/QuorvaneTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstdlib>
#include <optional>

using namespace qvncore;
using quorvane::testing::FakeProcessRunner;
using Call = FakeProcessRunner::Call;

namespace {

void writeImage(const QString& path, QSize size, const char* format = nullptr) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    ASSERT_TRUE(image.save(path, format));
}

class WallpaperCoreTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        previousDesktop_ = desktop ? std::optional<std::string>(desktop) : std::nullopt;
        const char* dataDirs = std::getenv("XDG_DATA_DIRS");
        previousDataDirs_ = dataDirs ? std::optional<std::string>(dataDirs) : std::nullopt;
        setenv("XDG_DATA_DIRS", (homePath() + "/system").toUtf8().constData(), 1);
        platform::ProcessRunner::setCurrent(&runner);
    }
    void TearDown() override {
        runUntilIdle();
        QuorvaneTest::TearDown();
        platform::ProcessRunner::setCurrent(nullptr);
        restore("XDG_CURRENT_DESKTOP", previousDesktop_);
        restore("XDG_DATA_DIRS", previousDataDirs_);
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    FakeProcessRunner runner;

private:
    std::optional<std::string> previousDesktop_;
    std::optional<std::string> previousDataDirs_;
};

TEST_F(WallpaperCoreTest, ThumbnailGeometryFitsThreeHundredTwentyByTwoHundred) {
    struct Case {
        QSize source;
        QSize thumbnail;
    };
    const Case cases[] = {
        {{3840, 2160}, {320, 180}}, {{1000, 1000}, {200, 200}}, {{100, 50}, {320, 160}},
        {{160, 100}, {320, 200}},   {{400, 1000}, {80, 200}},   {{6000, 4000}, {300, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WallpaperThumbnail::thumbnailSize(c.source), c.thumbnail) << c.source.width();
    }
    EXPECT_FALSE(WallpaperThumbnail::thumbnailSize(QSize(0, 10)).isValid());
}

TEST_F(WallpaperCoreTest, ThumbnailIsDecodedScaledAndWrittenAsJpeg) {
    const QString source = homePath() + "/big.jpg";
    writeImage(source, {1920, 1080});
    const auto thumbnail = WallpaperThumbnail::make(source);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(320, 180));

    const QString target = homePath() + "/big.thumb";
    ASSERT_TRUE(WallpaperThumbnail::write(*thumbnail, target));
    QImageReader reader(target);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(320, 180));
    // Written through a temporary file: nothing else is left beside it.
    EXPECT_EQ(QDir(homePath()).entryList(QDir::Files).size(), 2);

    // A small PNG (no scaled decoding in its reader) is enlarged to the bound all the same.
    writeImage(homePath() + "/small.png", {100, 50});
    EXPECT_EQ(WallpaperThumbnail::make(homePath() + "/small.png")->size(), QSize(320, 160));
}

TEST_F(WallpaperCoreTest, EmptyOrUndecodableImagesGiveNoThumbnail) {
    QFile empty(homePath() + "/empty.jpg");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile garbage(homePath() + "/garbage.png");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not an image at all");
    garbage.close();
    QString error;
    EXPECT_FALSE(WallpaperThumbnail::make(homePath() + "/empty.jpg", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(WallpaperThumbnail::make(homePath() + "/garbage.png"));
    EXPECT_FALSE(WallpaperThumbnail::make(homePath() + "/missing.jpg"));
}

TEST_F(WallpaperCoreTest, WallpaperTreeIsFilledFromTheInstalledBackgroundsOnce) {
    const QString system = homePath() + "/system/backgrounds";
    writeImage(system + "/gnome/blobs.jpg", {640, 400});
    writeImage(system + "/gnome/Waves.PNG", {300, 300}, "png");
    writeImage(system + "/loose.jpg", {640, 480});
    writeImage(system + "/.hidden/secret.jpg", {10, 10});
    writeImage(system + "/gnome/notes.gif", {10, 10}, "png");

    const std::string root = Core::wallPaperPath();
    EXPECT_EQ(root, applicationSupportPath() + "/wallpapers");
    const QString tree = QString::fromStdString(root);
    EXPECT_TRUE(QFileInfo(tree + "/gnome/blobs.jpg").isSymLink());
    EXPECT_EQ(QFileInfo(tree + "/gnome/blobs.jpg").symLinkTarget(), system + "/gnome/blobs.jpg");
    EXPECT_TRUE(QFileInfo(tree + "/gnome/blobs.thumb").isFile());
    EXPECT_EQ(QImageReader(tree + "/gnome/blobs.thumb").size(), QSize(320, 200));
    // The gallery pairs a ".thumb" with a lower-case extension.
    EXPECT_TRUE(QFileInfo::exists(tree + "/gnome/Waves.png"));
    EXPECT_TRUE(QFileInfo::exists(tree + "/gnome/Waves.thumb"));
    EXPECT_TRUE(QFileInfo::exists(tree + "/Backgrounds/loose.jpg"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/.hidden"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/gnome/notes.gif"));
    EXPECT_TRUE(log().contains("Core: wallpaper tree " + root +
                               " holds 3 installed wallpapers (3 new thumbnails)"));

    // Thumbnails are made once: a new start of the core finds them all.
    restartCore();
    log().clear();
    Core::wallPaperPath();
    EXPECT_TRUE(log().contains("Core: wallpaper tree " + root +
                               " holds 3 installed wallpapers (0 new thumbnails)"));
}

TEST_F(WallpaperCoreTest, DesktopWallpaperArgumentsPerDesktop) {
    struct Case {
        const char* desktop;
        std::vector<Call> calls;
    };
    const std::string image = "/pictures/sea side.jpg";
    const std::string uri = "file:///pictures/sea%20side.jpg";
    const Case cases[] = {
        {"ubuntu:GNOME",
         {{"/usr/bin/gsettings", {"set", "org.gnome.desktop.background", "picture-uri", uri}},
          {"/usr/bin/gsettings",
           {"set", "org.gnome.desktop.background", "picture-uri-dark", uri}}}},
        {"X-Cinnamon",
         {{"/usr/bin/gsettings", {"set", "org.cinnamon.desktop.background", "picture-uri", uri}}}},
        {"MATE",
         {{"/usr/bin/gsettings", {"set", "org.mate.background", "picture-filename", image}}}},
    };
    for (const Case& c : cases) {
        runner.calls.clear();
        EXPECT_TRUE(DesktopWallpaper::apply(image, c.desktop, runner)) << c.desktop;
        EXPECT_EQ(runner.calls, c.calls) << c.desktop;
    }

    // Xfce: every monitor's image property that the channel lists.
    runner.calls.clear();
    runner.output = "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                    "/backdrop/screen0/monitorHDMI-1/workspace0/image-style\n"
                    "/backdrop/screen0/monitoreDP-1/workspace0/last-image\n";
    EXPECT_TRUE(DesktopWallpaper::apply(image, "XFCE", runner));
    auto set = [&](const std::string& property) {
        return Call{"/usr/bin/xfconf-query",
                    {"--channel", "xfce4-desktop", "--property", property, "--create", "--type",
                     "string", "--set", image}};
    };
    EXPECT_EQ(runner.calls, (std::vector<Call>{
                                {"/usr/bin/xfconf-query", {"--channel", "xfce4-desktop", "--list"}},
                                set("/backdrop/screen0/monitorHDMI-1/workspace0/last-image"),
                                set("/backdrop/screen0/monitoreDP-1/workspace0/last-image")}));
    // Nothing listed yet: the first monitor's property is made.
    runner.calls.clear();
    runner.output.clear();
    EXPECT_TRUE(DesktopWallpaper::apply(image, "XFCE", runner));
    EXPECT_EQ(runner.calls.back(), set("/backdrop/screen0/monitor0/workspace0/last-image"));
}

TEST_F(WallpaperCoreTest, DesktopWallpaperFailuresAndUnknownDesktops) {
    EXPECT_FALSE(DesktopWallpaper::apply("/a.jpg", "KDE", runner));
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(log().count("The desktop wallpaper cannot be set on this desktop: no known "
                          "wallpaper setting"),
              1);

    runner.installed.clear();
    EXPECT_FALSE(DesktopWallpaper::apply("/a.jpg", "GNOME", runner));
    EXPECT_TRUE(runner.calls.empty());

    // GNOME without the dark-style key still has its wallpaper; a failing main key does not.
    runner.installed = {"gsettings"};
    runner.results = {{true, 0, {}}, {true, 1, {}}};
    EXPECT_TRUE(DesktopWallpaper::apply("/a.jpg", "GNOME", runner));
    runner.results = {{true, 1, {}}, {true, 0, {}}};
    EXPECT_FALSE(DesktopWallpaper::apply("/a.jpg", "GNOME", runner));
    EXPECT_TRUE(log().contains("Failed to set the desktop wallpaper, exit code: 1"));
    runner.results = {{false, -1, "No such file or directory"}};
    EXPECT_FALSE(DesktopWallpaper::apply("/a.jpg", "MATE", runner));
    EXPECT_TRUE(
        log().contains("Failed to execute /usr/bin/gsettings command: No such file or directory"));
}

std::vector<std::string> mateImages(const FakeProcessRunner& runner) {
    std::vector<std::string> images;
    for (const auto& call : runner.calls) {
        images.push_back(call.arguments.back());
    }
    return images;
}

TEST_F(WallpaperCoreTest, TheCurrentWorkspaceCarriesItsWallpaperToTheDesktop) {
    setenv("XDG_CURRENT_DESKTOP", "MATE", 1);
    ASSERT_TRUE(WorkspaceManager::setWallpaperPath("/pictures/a.jpg"));
    runUntilIdle();
    EXPECT_EQ(WorkspaceManager::currentWorkspace().wallpaperPath(), "/pictures/a.jpg");
    EXPECT_EQ(mateImages(runner), std::vector<std::string>{"/pictures/a.jpg"});
    ASSERT_TRUE(WorkspaceManager::saveAs("First", false));

    // Setting the same wallpaper again sets it on the desktop again.
    ASSERT_TRUE(WorkspaceManager::setWallpaperPath("/pictures/a.jpg"));
    runUntilIdle();
    EXPECT_EQ(runner.calls.size(), 2u);

    // Two changes before the queue runs: only the newer reaches the desktop.
    ASSERT_TRUE(WorkspaceManager::saveAs("Second", true));
    runner.calls.clear();
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.setWallpaperPath("/p/b.jpg"); });
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.setWallpaperPath("/p/c.jpg"); });
    runUntilIdle();
    EXPECT_EQ(mateImages(runner), std::vector<std::string>{"/p/c.jpg"});
    ASSERT_TRUE(WorkspaceManager::save().empty());

    // Opening another workspace brings its wallpaper along.
    runner.calls.clear();
    ASSERT_TRUE(WorkspaceManager::previousWorkspace());
    runUntilIdle();
    EXPECT_EQ(mateImages(runner), std::vector<std::string>{"/pictures/a.jpg"});

    // A fresh workspace has no wallpaper of its own: the desktop keeps its picture.
    runner.calls.clear();
    ASSERT_TRUE(WorkspaceManager::newSession());
    runUntilIdle();
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(WallpaperCoreTest, ANewWallpaperIsWrittenWithTheSessionForTheNextRun) {
    ASSERT_TRUE(WorkspaceManager::setWallpaperPath("/pictures/a.jpg"));
    runUntilIdle();
    restartCore();
    ASSERT_TRUE(WorkspaceManager::autoSavedWorkspace());
    EXPECT_EQ(WorkspaceManager::autoSavedWorkspace()->wallpaperPath(), "/pictures/a.jpg");
}

TEST_F(WallpaperCoreTest, NoCurrentWorkspaceTakesNoWallpaper) {
    Core::deinit();
    EXPECT_FALSE(WorkspaceManager::setWallpaperPath("/pictures/a.jpg"));
    runUntilIdle();
    EXPECT_TRUE(runner.calls.empty());
    restartCore();
}

} // namespace
