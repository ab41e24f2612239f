// The global event tap in the words of its callers.
#pragma once

#include "platform/InputBackend.h"

#include <memory>

namespace platform {

// None when the tap cannot be made (no input permission).
std::shared_ptr<CGEventTap> CGEventTapCreate(uint64_t eventMask, CGEventTapCallback callback);
void CGEventTapEnable(CGEventTap& tap, bool enable);

} // namespace platform
