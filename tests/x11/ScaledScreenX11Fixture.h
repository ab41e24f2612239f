#pragma once

// The real `quorvane` on a screen that Qt scales, as on a HiDPI desktop or under a settings
// daemon that picks its own scale: with QT_SCALE_FACTOR, or with `Xft.dpi` in the X resources as
// a desktop writes it (192 for scale 2, 144 for 1.5, 100 for the 1.0417 of a daemon that
// measures the screen). The X resources of before come back at each test's end.

#include "support/ProgramUnderTest.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"
#include "x11/StraightToDesktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Named, so that its helpers cannot meet their namesakes of other tests in a unity batch.
namespace scaledscreen {

using namespace quorvane::testing::x11;

// The desktop's picture, as a wallpaper setter leaves it: the dimming shows on it.
constexpr uint32_t kDesktopColour = 0x3a6ea5;

inline bool nearColour(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// How the screen comes to be scaled: by Qt's own factor 2, or by the X resources' dpi.
enum class Scaling { scaleFactor, resources };

class ScaledScreenX11Fixture : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe.connected());
        ASSERT_TRUE(probe.hasWindowManager());
        ASSERT_TRUE(probe.hasCompositor()) << "dimming needs a compositing manager";
        probe.setRootBackground(kDesktopColour);
        screen = grabScreen().rect();
        ASSERT_FALSE(screen.isEmpty());
    }
    void TearDown() override {
        program.killIfRunning();
        clients.clear();
        probe.clearRootBackground();
        restoreResources();
        QuorvaneTest::TearDown();
    }

    // The X resources of the display as a desktop at `dpi` leaves them; the ones before come
    // back at the test's end.
    void setResourcesForDpi(int dpi) {
        const CommandResult query = runCommand("xrdb", {"-query"});
        ASSERT_EQ(query.exitCode, 0);
        resourcesBefore = query.output;
        const QString file = homePath() + "/dpi.Xresources";
        QFile resources(file);
        ASSERT_TRUE(resources.open(QIODevice::WriteOnly));
        resources.write(QStringLiteral("Xft.dpi: %1\n").arg(dpi).toUtf8());
        resources.close();
        ASSERT_EQ(runCommand("xrdb", {"-merge", file}).exitCode, 0);
    }
    void restoreResources() {
        if (!resourcesBefore) {
            return;
        }
        const QString file = homePath() + "/before.Xresources";
        QFile resources(file);
        if (resources.open(QIODevice::WriteOnly)) {
            resources.write(resourcesBefore->data(), static_cast<qint64>(resourcesBefore->size()));
            resources.close();
            runCommand("xrdb", {resourcesBefore->empty() ? "-remove" : "-load", file});
        }
        resourcesBefore.reset();
    }

    // With Scaling::resources, `dpi` is the desktop's `Xft.dpi`.
    void startProgram(Scaling scaling, bool startupChoice, bool adapterDialog = false,
                      int dpi = 192) {
        prepareStartup(startupChoice, adapterDialog);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Whatever the machine's own settings: the scale is the case's alone.
        for (const char* name :
             {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
              "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI"}) {
            environment.remove(name);
        }
        if (adapterDialog) {
            // A browser of the test's own, without its adapter: the dialog offers one.
            const QString bin = homePath() + "/bin";
            QDir().mkpath(bin);
            QFile browser(bin + "/chromium");
            ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
            browser.write("#!/bin/sh\n");
            browser.close();
            browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert("PATH", bin + ":" + environment.value("PATH"));
        }
        if (scaling == Scaling::scaleFactor) {
            environment.insert("QT_SCALE_FACTOR", "2");
        } else {
            setResourcesForDpi(dpi);
        }
        ASSERT_TRUE(program.launch(environment));
    }

    std::unique_ptr<TestClient> startClient(const QString& title, const QString& geometry,
                                            const QString& colour, const QStringList& hints = {}) {
        auto client = std::make_unique<TestClient>(
            QStringList{"--title", title, "--geometry", geometry, "--color", colour} + hints);
        EXPECT_TRUE(client->start());
        const uint32_t window = client->window();
        EXPECT_TRUE(waitUntil([&] { return probe.clientRect(window).has_value(); }, 5s, &probe));
        return client;
    }

    std::map<uint32_t, Rect> clientRects() { return clientRectsOf(probe, clients); }

    // Presses the keys until the condition holds (the hotkeys are registered just after
    // start-up completes).
    bool pressUntil(const QString& keys, const std::function<bool()>& condition) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            runCommand("xdotool", {"key", "--clearmodifiers", keys});
            if (waitUntil(condition, 2s, &probe)) {
                return true;
            }
        }
        return false;
    }

    // The session the test's core left has no panels: the hotkey steps their count until the
    // windows are in panels (none left where it was, `before`).
    bool pressUntilAllMoved(const std::map<uint32_t, Rect>& before) {
        return pressUntil("ctrl+alt+p", [&] {
            const auto rects = clientRects();
            return rects.size() == before.size() &&
                   std::none_of(rects.begin(), rects.end(), [&](const auto& entry) {
                       return nearlyEqual(entry.second, before.at(entry.first));
                   });
        });
    }

    // The program's shown windows that the window manager manages (its layer windows are not).
    std::vector<uint32_t> programWindows() {
        std::vector<uint32_t> shown;
        for (const uint32_t window : probe.clientList()) {
            if (probe.netWmPid(window) == program.processId() && probe.isViewable(window)) {
                shown.push_back(window);
            }
        }
        return shown;
    }

    std::string onScreen(const std::optional<Rect>& frame) {
        std::ostringstream out;
        out << "frame " << frame.value_or(Rect{}) << " on a screen of " << screen.width() << "x"
            << screen.height();
        return out.str();
    }
    bool fitsOnScreen(const std::optional<Rect>& frame) const {
        return frame && screen.contains(QRect(frame->x, frame->y, frame->width, frame->height));
    }

    X11Probe probe;
    ProgramUnderTest program{probe};
    std::vector<std::unique_ptr<TestClient>> clients;
    std::optional<std::string> resourcesBefore;
    QRect screen;
};

} // namespace scaledscreen
