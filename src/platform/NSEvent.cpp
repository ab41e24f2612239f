#include "platform/NSEvent.h"

#include "platform/Desktop.h"
#include "platform/Input.h"

namespace platform {

CGPoint NSEvent::mouseLocation() {
    return Desktop::backend().mouseLocation();
}

uint32_t NSEvent::pressedMouseButtons() {
    return Input::backend().pressedMouseButtons();
}

MouseMonitorToken NSEvent::addLocalMonitorForMouseMoved(std::function<void()> handler) {
    return Input::backend().addMouseMovedMonitor(MouseMonitorScope::local, std::move(handler));
}

MouseMonitorToken NSEvent::addGlobalMonitorForMouseMoved(std::function<void()> handler) {
    return Input::backend().addMouseMovedMonitor(MouseMonitorScope::global, std::move(handler));
}

void NSEvent::removeMonitor(MouseMonitorToken token) {
    Input::backend().removeMonitor(token);
}

} // namespace platform
