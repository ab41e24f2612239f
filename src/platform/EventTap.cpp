#include "platform/EventTap.h"

#include "platform/Input.h"

namespace platform {

std::shared_ptr<CGEventTap> CGEventTapCreate(uint64_t eventMask, CGEventTapCallback callback) {
    return Input::backend().createEventTap(eventMask, std::move(callback));
}

void CGEventTapEnable(CGEventTap& tap, bool enable) {
    tap.setEnabled(enable);
}

} // namespace platform
