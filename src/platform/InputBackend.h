// The pointer side of the desktop: the global left-button event tap, pointer-movement monitors,
// the pressed-button state, the cursor and whether this program is the active application.
//
// Callers use the stand-ins (CGEventTap.h, NSEvent.h, NSCursor.h, NSApplication.h), which
// forward to the current backend (Input.h): the simulated input (sim/SimulatedInput.h) in
// tests, or the X11 input on a real session.
#pragma once

#include "platform/CGEvent.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The tap's answer for one event: let it go on to the window under the pointer, or keep it.
enum class CGEventTapDecision {
    passOn,
    swallow,
};

// Called on the main thread for every left-button press, drag and release, and with the two
// tapDisabled types when the tap was switched off. A press that is swallowed takes its drags
// and its release with it: the window underneath sees none of them. The answer for a drag or a
// release is the callback's too; backends that cannot take those apart from their press (X11)
// follow the press's decision instead.
//
// The callback must decide quickly and must never spin an event loop of its own: the desktop's
// left button waits for it. Work that needs longer goes onto the main queue.
using CGEventTapCallback = std::function<CGEventTapDecision(CGEventType, const CGEvent&)>;

// A live tap; it stops when the last handle to it goes.
class CGEventTap {
public:
    virtual ~CGEventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Where a press may be the callback's to take (bottom-left space), published by the main
    // thread whenever that changes. A backend that decides presses off the main thread passes a
    // press outside all of them on at once, without waiting for the main thread, and tells the
    // callback of it afterwards as `listenOnly`; a press inside one waits for the callback.
    // Until the first call every press waits for the callback.
    virtual void setPressRegions(std::vector<CGRect> regions) = 0;
    // The window of ours whose drawing the regions follow (the desktop layer), by its window
    // number; 0 for none. Where a window of another program stands in front of it, a person
    // sees that window, and a press there is that window's whatever the regions say: a backend
    // that can read how the window system stacks the windows off the main thread passes such a
    // press on at once as well.
    virtual void setPressRegionsWindow(uint64_t windowNumber) { (void)windowNumber; }
};

// Opaque handle of a movement monitor; 0 is none.
using MouseMonitorToken = uint64_t;

enum class MouseMonitorScope {
    // Movement over this program's own windows.
    local,
    // Movement that other programs receive.
    global,
};

enum class CursorShape {
    arrow,
    resizeLeftRight,
    resizeUpDown,
    resizeNorthWestSouthEast,
    resizeNorthEastSouthWest,
};

class InputBackend {
public:
    virtual ~InputBackend() = default;

    // A tap on every left-button press, drag and release of the desktop (`eventMask` says which
    // of those the callback wants to see). None when the tap cannot be made, as without the
    // input permission.
    virtual std::shared_ptr<CGEventTap> createEventTap(uint64_t eventMask,
                                                       CGEventTapCallback callback) = 0;

    // The handler is called for each pointer movement in the scope, on any thread; it gets no
    // location (read NSEvent::mouseLocation() when needed).
    virtual MouseMonitorToken addMouseMovedMonitor(MouseMonitorScope scope,
                                                   std::function<void()> handler) = 0;
    // No handler call starts after this returns.
    virtual void removeMonitor(MouseMonitorToken token) = 0;

    // Bit n set while button n is held; bit 0 is the left button.
    virtual uint32_t pressedMouseButtons() = 0;

    // The cursor shown while the pointer is over what the program answers for (its own
    // windows, the panel edges of the desktop layer, a drag it took).
    virtual void setCursor(CursorShape shape) = 0;

    virtual bool isApplicationActive() = 0;
    virtual void activateIgnoringOtherApps() = 0;
};

} // namespace platform
