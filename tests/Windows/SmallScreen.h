#pragma once

// A main screen that holds less than a dialog's design in Qt's pixels, as a 3200x2000 screen
// that Qt scales by 4 (QT_SCALE_FACTOR=2 with Xft.dpi 192) holds 800x500 of them, and whether a
// part of a dialog on it can be seen.

#include "platform/NSScreen.h"
#include "platform/sim/SimulatedDesktop.h"

#include <QWidget>

namespace quorvane::testing {

// The simulated desktop's one display at 800x500, a menu bar of 25 at its top.
inline void useSmallMainScreen() {
    const uint32_t displayID = platform::NSScreen::screens().front().displayID;
    platform::sim::SimulatedDesktop::shared().setDisplays(
        {{displayID, platform::CGRect(0, 0, 800, 500), platform::CGRect(0, 0, 800, 475)}});
}

// Wholly shown: neither cut by the scroll area it is in nor by its window.
inline bool wholeInView(const QWidget& widget) {
    return widget.isVisible() && widget.visibleRegion().boundingRect() == widget.rect();
}

} // namespace quorvane::testing
