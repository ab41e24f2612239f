#pragma once

// Renders one of the program's windows into <screenshots>/<name>.png for people to look at.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace quorvane::testing {

inline QImage saveWindowScreenshot(QWidget& window, const QString& name) {
    window.ensurePolished();
    // Layout requests wait in the event queue, which the manual clock does not run.
    QCoreApplication::sendPostedEvents();
    const QImage image = window.grab().toImage();
    const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
    return image;
}

} // namespace quorvane::testing
