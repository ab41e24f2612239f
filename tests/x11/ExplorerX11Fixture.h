#pragma once

// The Explorer on a real X server as the program runs it, for the X11 tests of the Explorer and
// its screens: every X11 backend of the program installed (its desktop, global hotkeys, pointer
// tap and the stacking of its own windows, X11Backends::kAll), the Explorer connected to its
// presenter and the hotkeys registered. Tests open the Explorer with its real hotkey and click
// and type with real input (XTest, xdotool) while waitFor runs the program.

#include "support/QuorvaneTest.h"
#include "support/X11TestSupport.h"

#include "Windows/ExplorerView.h"
#include "Windows/ExplorerWindow.h"

#include <QPoint>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QImage;
class QWidget;

namespace quorvane::testing::x11 {

class ExplorerX11Fixture : public QuorvaneTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the program finds on the desktop when it starts (installed browsers, files), made
    // here: it runs before any of the program is built, and the Explorer's preload already
    // looks at some of it (the sidebar asks for the browsers' adapters).
    virtual void beforeProgramStarts() {}

    // Takes in the hotkeys' and the desktop's X events and runs the program's queue until
    // `done` holds.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);

    // Keys pressed as a person presses them (xdotool), e.g. "ctrl+alt+e", the modifiers held
    // at the time left out.
    static bool pressKeys(const QString& keys);

    static ExplorerWindow& explorer() { return ExplorerWindow::shared(); }
    static uint32_t explorerWindow();
    // The Explorer's detail screen when it is a `Screen`, else none.
    template <class Screen> static Screen* detailScreen() {
        return qobject_cast<Screen*>(explorer().view()->detailScreen());
    }

    // Waits until the Explorer is on screen with its detail screen, focused, and faded in as
    // the X server has it (the fade runs on the manual clock).
    bool waitUntilShown();

    // Where a person aims at `widget`: its centre on the X screen, from the client area of its
    // window (the Explorer or a dialog of ours) as the server has it (not as Qt last heard of it);
    // none while that window is not on screen.
    std::optional<QPoint> onScreen(const QWidget* widget);
    // A real click (XTest) on the middle of `widget`, once it has come to rest where a person
    // sees it: a screen that was just built lays its rows out over a few turns of the loop.
    bool click(const QWidget* widget);

    // Takes the screen until `view`'s part of it shows what `view` paints for the frame of the
    // moment (the manual clock holds the frame while the compositor catches up), saving the last
    // picture as <name>.png. Answers the share of pixels that differ: a ghost of a moving layer
    // is a few percent, a matching frame none but stray rounding.
    double screenMatchesPainting(QWidget& view, const std::string& name);
    static constexpr double kMatching = 0.001;
    // Share of pixels whose colour differs by more than rounding in some channel.
    static double differingShare(const QImage& a, const QImage& b);

    X11Probe probe;
    std::unique_ptr<platform::x11::X11Backends> x11;
};

} // namespace quorvane::testing::x11
