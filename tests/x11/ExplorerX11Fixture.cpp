/*
 * Brings the program up on a live X server for each test, drives it with real input, and compares
 * what the server shows with what Qt painted. SetUp installs the backends before the Explorer and
 * the hotkeys are connected, and TearDown takes things apart in the opposite order. The waiting
 * helpers go through waitFor, which pumps X events and the program's queue between checks. Time
 * inside the program moves only when advance is called, so fades need an explicit step before
 * their result can be awaited.
 */
#include "x11/ExplorerX11Fixture.h"

#include "Managers/HotkeyManager.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Backends.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11HotKeys.h"
#include "support/X11ScreenCapture.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace quorvane::testing::x11 {

void ExplorerX11Fixture::SetUp() {
    QuorvaneTest::SetUp();
    ASSERT_TRUE(probe.hasWindowManager());
    beforeProgramStarts();
    std::string whyNot;
    // A successful install is not taken to mean that each backend is there: the ones the tests
    // lean on are asked for one by one below, so a failure names the missing one.
    x11 = platform::x11::X11Backends::install(platform::x11::X11Backends::kAll, &whyNot);
    ASSERT_TRUE(x11) << whyNot;
    ASSERT_NE(x11->hotKeys(), nullptr) << x11->missingReason(platform::x11::X11Backends::kHotKeys);
    ASSERT_NE(x11->input(), nullptr) << x11->missingReason(platform::x11::X11Backends::kInput);
    ASSERT_NE(x11->compositing(), nullptr);
    // As in the program: the global tap decides every press, and one it passes on to another
    // program makes this one resign.
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    ExplorerWindow::connectToPresenter();
    // The manager is created before the notification is posted and the queue is run after it,
    // since the assertion below expects the registration to be complete.
    HotkeyManager::shared();
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::registerHotkeys);
    runUntilIdle();
    ASSERT_TRUE(HotkeyManager::shared().isRegistered());
}

void ExplorerX11Fixture::TearDown() {
    // The shared instances go while the backends still exist, so whatever they do on the way out
    // still finds them installed.
    platform::SharedInstances::resetAll();
    x11.reset();
    QuorvaneTest::TearDown();
}

bool ExplorerX11Fixture::waitFor(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            // X events are taken in before the queue runs, so work they trigger is done by the
            // time the condition is asked. The condition may be asked many times.
            x11->hotKeys()->processEvents();
            x11->desktop()->processPendingEvents();
            runUntilIdle();
            return done();
        },
        timeout, &probe);
}

bool ExplorerX11Fixture::pressKeys(const QString& keys) {
    // True means xdotool ran without error, not that the program has handled the keys; follow it
    // with waitFor.
    return runCommand("xdotool", {"key", "--clearmodifiers", keys}).exitCode == 0;
}

uint32_t ExplorerX11Fixture::explorerWindow() {
    // winId creates the native window if there is none yet, so the id can be had before the first
    // show.
    return static_cast<uint32_t>(explorer().window()->winId());
}

bool ExplorerX11Fixture::waitUntilShown() {
    if (!waitFor([&] {
            return explorer().isVisible() && probe.isViewable(explorerWindow()) &&
                   probe.activeWindow() == explorerWindow() &&
                   explorer().view()->detailScreen() != nullptr;
        })) {
        // Which of them is missing tells a slow window manager from a program that never
        // asked for the window.
        std::cerr << "The Explorer is not shown: visible " << explorer().isVisible()
                  << ", viewable " << probe.isViewable(explorerWindow()) << ", active window "
                  << probe.activeWindow() << " (the Explorer is " << explorerWindow()
                  << "), detail screen " << (explorer().view()->detailScreen() != nullptr) << "\n";
        return false;
    }
    // Carries the fade past its end on the manual clock; the server learns the final opacity a
    // little later, hence the second wait.
    advance(1.0);
    if (!waitFor([&] { return probe.opacity(explorerWindow()) == 1.0; })) {
        std::cerr << "The Explorer is not faded in: opacity " << probe.opacity(explorerWindow())
                  << "\n";
        return false;
    }
    return true;
}

std::optional<QPoint> ExplorerX11Fixture::onScreen(const QWidget* widget) {
    if (widget == nullptr || !widget->isVisible()) {
        return std::nullopt;
    }
    // The widget's own window: the Explorer, or a dialog of ours over it. Qt counts a window as
    // shown once it has asked for it; the window manager maps it a moment later (longer on a busy
    // machine), and a press before then lands on whatever lies beneath.
    const auto window = static_cast<uint32_t>(widget->window()->winId());
    if (!probe.isViewable(window)) {
        return std::nullopt;
    }
    const std::optional<Rect> client = probe.clientRect(window);
    if (!client) {
        return std::nullopt;
    }
    // With the client area at (448, 230) and the widget's centre at (40, 580) inside it, the
    // answer is (488, 810).
    const QPoint inWindow = widget->mapTo(widget->window(), widget->rect().center());
    return QPoint(client->x + inWindow.x(), client->y + inWindow.y());
}

bool ExplorerX11Fixture::click(const QWidget* widget) {
    std::optional<QPoint> point;
    std::optional<QPoint> before;
    // Settled means two rounds in a row give the same point: (500, 300), (500, 340), (500, 340)
    // ends on the third. The test for a point comes first because two empty optionals compare
    // equal.
    const bool settled = waitFor([&] {
        before = point;
        point = onScreen(widget);
        return point && point == before;
    });
    if (!settled) {
        return false;
    }
    probe.movePointer(point->x(), point->y());
    probe.pressLeftButton();
    probe.releaseLeftButton();
    return true;
}

double ExplorerX11Fixture::screenMatchesPainting(QWidget& view, const std::string& name) {
    QImage painted(view.size(), QImage::Format_RGB32);
    view.render(&painted);
    // Stays at 1.0, wholly different, if no picture is ever taken. On a timeout the last share
    // measured is returned, so the caller compares it with kMatching.
    double differing = 1.0;
    ScreenWatch shot(name);
    waitFor(
        [&] {
            probe.sync();
            if (!shot.take()) {
                return false;
            }
            const QImage seen = shot.picture()
                                    .copy(QRect(view.mapToGlobal(QPoint(0, 0)), view.size()))
                                    .convertToFormat(QImage::Format_RGB32);
            differing = differingShare(seen, painted);
            return differing < kMatching;
        },
        20s);
    return differing;
}

double ExplorerX11Fixture::differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return 1.0;
    }
    qint64 differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            // Only the channel that is furthest apart counts: 100 against 108 passes as rounding,
            // 100 against 109 is a differing pixel.
            differ += most > 8 ? 1 : 0;
        }
    }
    // For a 1024 by 620 view, 634880 pixels, kMatching lets at most 634 differ.
    return static_cast<double>(differ) / (static_cast<qint64>(a.width()) * a.height());
}

} // namespace quorvane::testing::x11
