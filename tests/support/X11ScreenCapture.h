#pragma once

// What the X11 tests see of the screen: the server's own picture of the root window, read in
// one GetImage request. No program of its own and no grab of the server: ImageMagick's import
// held the whole server while it read, so nobody else was served meanwhile, and taken back to
// back on a loaded machine it kept the compositor from finishing a paint.
//
// - grabScreen: the screen (or a part of it) as a picture, to look at its pixels.
// - saveScreenshot: the same, saved as build/screenshots/<name>.png for a person to look at.
// - ScreenWatch: the screen taken again while a test waits for something to be painted.

#include "support/X11TestSupport.h"

#include <QElapsedTimer>
#include <QImage>

#include <optional>
#include <string>

namespace quorvane::testing::x11 {

// The screen as the server shows it (with a compositor: what the compositor painted), or the
// part of it within `area`, as Format_RGB32 whatever the screen's depth and byte order. Null
// when it cannot be read.
QImage grabScreen(const std::optional<Rect>& area = std::nullopt, const std::string& display = {});

// Saves the whole screen to build/screenshots/<name>.png once it stopped changing (at most three
// seconds on) and answers the picture; null, and a failure of the test, when the screen cannot
// be read or the file not written.
QImage saveScreenshot(const std::string& name, const std::string& display = {});

// The screen, taken again and again while a test waits for the compositor to paint something:
//
//     ScreenWatch screen("x11-name");
//     EXPECT_TRUE(waitUntil([&] { return screen.take() && looksRight(screen.picture()); }));
//
// It reads the screen at most four times a second, so the wait leaves the machine to the
// compositor it waits for, and saves the last picture as build/screenshots/<name>.png when it
// goes (a failure of the test when it never read one).
class ScreenWatch {
public:
    // The screen of `display` (the test display unless named).
    explicit ScreenWatch(std::string name, std::string display = {});
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    // Reads the screen again unless the last picture is less than a quarter second old; whether
    // it read a picture now.
    bool take();
    // The last picture read (null before the first).
    const QImage& picture() const { return picture_; }

private:
    std::string name_;
    std::string display_;
    QImage picture_;
    QElapsedTimer sinceTaken_;
};

} // namespace quorvane::testing::x11
