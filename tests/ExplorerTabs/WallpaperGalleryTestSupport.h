#pragma once

// Helpers of the wallpaper gallery tests: image files in temporary trees and a picker that
// answers as the test says.

#include "ExplorerTabs/WallpaperImagePicker.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace quorvane::testing {

inline void writeFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline void writeImage(const QString& path, QSize size, QColor color = QColor(40, 120, 200),
                       const char* format = nullptr) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, format));
}

// Remembers each request and answers when the test calls answer().
class ScriptedPicker : public WallpaperImagePicker {
public:
    struct Request {
        QString message;
        QString startDirectory;
        QWidget* sheetParent;
    };
    void present(const QString& message, const QString& startDirectory, QWidget* sheetParent,
                 Completion completion) override {
        requests.push_back({message, startDirectory, sheetParent});
        pending = std::move(completion);
    }
    void answer(bool accepted, QStringList files) {
        ASSERT_TRUE(pending);
        auto completion = std::move(pending);
        pending = nullptr;
        completion({accepted, std::move(files)});
    }
    std::vector<Request> requests;
    Completion pending;
};

} // namespace quorvane::testing
