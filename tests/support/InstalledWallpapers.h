#pragma once

// Wallpapers installed on the system, as a test has them: generated images in a folder of the
// test's own, laid out as a desktop installs its own (backgrounds/<category>/<name>.jpg). The
// core's wallpaper tree is filled from them at once, with XDG_DATA_DIRS pointing there alone for
// the fill: so the gallery shows these and none of the machine's (a desktop environment puts its
// own in /usr/share/backgrounds and /usr/share/wallpapers), while everything else that reads
// XDG_DATA_DIRS (icons, sounds, installed applications) still finds the machine's.

#include "qvncore/Core.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

struct WallpaperCategory {
    QString name;
    int count;
};

// Call from the test (after the fixture's core is up), before the gallery is first opened.
inline void installWallpapers(const QString& folder, const std::vector<WallpaperCategory>& all) {
    for (size_t c = 0; c < all.size(); ++c) {
        const QString category = folder + "/backgrounds/" + all[c].name;
        ASSERT_TRUE(QDir().mkpath(category));
        for (int i = 0; i < all[c].count; ++i) {
            // Each image its own gradient, so cards differ from each other.
            QImage image(480, 300, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, 480, 300);
            const int hue = static_cast<int>(c) * 67 + i * 11;
            gradient.setColorAt(0, QColor::fromHsv(hue % 360, 150, 230));
            gradient.setColorAt(1, QColor::fromHsv((hue + 120) % 360, 200, 90));
            painter.fillRect(image.rect(), gradient);
            painter.end();
            ASSERT_TRUE(image.save(category + QString("/%1-%2.jpg").arg(all[c].name).arg(i)));
        }
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::optional<std::string> previous =
        dataDirs ? std::optional<std::string>(dataDirs) : std::nullopt;
    setenv("XDG_DATA_DIRS", folder.toUtf8().constData(), 1);
    const std::string tree = qvncore::Core::wallPaperPath();
    if (previous) {
        setenv("XDG_DATA_DIRS", previous->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_DIRS");
    }
    ASSERT_FALSE(tree.empty()) << "the core is not up";
    ASSERT_EQ(
        QDir(QString::fromStdString(tree)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
        static_cast<qsizetype>(all.size()))
        << "the tree holds the test's categories alone";
}

} // namespace quorvane::testing
