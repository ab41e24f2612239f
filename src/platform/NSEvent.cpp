#include "platform/NSEvent.h"

#include "platform/Desktop.h"

namespace platform {

CGPoint NSEvent::mouseLocation() {
    return Desktop::backend().mouseLocation();
}

} // namespace platform
