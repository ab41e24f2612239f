#include "platform/NSCursor.h"

#include "platform/Input.h"

namespace platform {

void NSCursor::set() const {
    Input::backend().setCursor(shape_);
}

} // namespace platform
