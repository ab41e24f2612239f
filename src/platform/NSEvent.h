// The pointer read on demand rather than from an event, and the movement monitors.
#pragma once

#include "platform/Geometry.h"
#include "platform/InputBackend.h"

#include <cstdint>
#include <functional>

namespace platform {

struct NSEvent {
    // The pointer position in the bottom-left space (origin at the bottom-left of the primary
    // display, y up).
    static CGPoint mouseLocation();
    // Bit 0: the left button is held.
    static uint32_t pressedMouseButtons();

    // Movement monitors, mouse-moved events only. The local one sees movement over this
    // program's windows and leaves the events to them; the global one sees movement that other
    // programs receive. Handlers may be called on any thread.
    static MouseMonitorToken addLocalMonitorForMouseMoved(std::function<void()> handler);
    static MouseMonitorToken addGlobalMonitorForMouseMoved(std::function<void()> handler);
    static void removeMonitor(MouseMonitorToken token);
};

} // namespace platform
