// Cursors by shape; `set()` shows one.
#pragma once

#include "platform/InputBackend.h"

namespace platform {

class NSCursor {
public:
    explicit constexpr NSCursor(CursorShape shape)
        : shape_(shape) {}

    static constexpr NSCursor arrowCursor() { return NSCursor(CursorShape::arrow); }
    static constexpr NSCursor resizeLeftRightCursor() {
        return NSCursor(CursorShape::resizeLeftRight);
    }
    static constexpr NSCursor resizeUpDownCursor() { return NSCursor(CursorShape::resizeUpDown); }

    CursorShape shape() const { return shape_; }
    void set() const;

    friend constexpr bool operator==(const NSCursor&, const NSCursor&) = default;

private:
    CursorShape shape_;
};

} // namespace platform
