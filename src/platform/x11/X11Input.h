// The pointer side of an X11 desktop (InputBackend): the global left-button tap, movement
// monitors, the pressed-button state, resize cursors and this program's active state.
//
// The tap holds a synchronous passive grab of button 1 on the root window for every modifier
// combination, on a connection of its own that a thread of its own reads, so a busy main thread
// never holds the desktop's pointer. The main thread publishes the tap's press regions (where
// a press may be its to take) whenever they change; the reader decides each press from the
// latest copy, so no press waits on a busy main thread to learn that it is not ours. A press
// outside them is replayed at once (ReplayPointer) and the callback hears of it afterwards, and
// so is one where another program's window stands in front of the window that draws them (the
// desktop layer), as the X server stacks them: a person sees that window there. Any other
// press inside them freezes the pointer until the tap's callback (on the main thread) decides:
// passed on, it is replayed to the window under the pointer, window-manager gestures included;
// taken, the pointer is released to run on (AsyncPointer) and the drag and the release arrive
// as events of the tap's own grab, so the window underneath sees none of them. A press the
// main thread has not decided within a second is replayed and logged, and the tap switches
// itself off until the callback switches it on again (as a system switches off a tap that times
// out); meanwhile every press is replayed at once.
//
// Movement, the release of a press that was passed on, and the presses of the other buttons are
// observed through XInput2 raw events on the root window, which never take anything from
// anyone. Movement while a button is held is a drag: the movement monitors hear nothing of it,
// so nothing that follows the pointer's hovering (the resize cursor of the hit zones) acts in
// the middle of a drag. Every press that goes on to another program's window is reported to
// the global mouse-down monitor. Presses, drags and releases carry the click count of their
// series (the desktop's double-click interval and distance). A warped pointer makes no raw
// event: a poll of the pointer's position (PointerPoll) tells the movement monitors of it too.
// The raw events of the tap's own grab go to the grab, not to the root window: its release
// ends the press for the movement monitors.
//
// Points are handed over in the bottom-left space of the primary screen, the same screen and
// space as the desktop backend's pointer location.
//
// Resize cursors: while the tap owns a drag, the grab's cursor. Over other programs' windows, a
// small input-only window that follows the pointer while a resize cursor is asked for; a press
// that is passed on first takes that window away, so the replayed press reaches the window
// beneath it.
#pragma once

#include "platform/InputBackend.h"

#include <memory>
#include <string>

namespace platform::x11 {

// The backend for the display named by DISPLAY, or none with the reason in `whyNot`.
std::unique_ptr<InputBackend> makeX11Input(std::string* whyNot = nullptr);

// How long a press in the tap's press regions waits at most for the main thread's decision.
inline constexpr int kTapDecisionLimitMilliseconds = 1000;

} // namespace platform::x11
