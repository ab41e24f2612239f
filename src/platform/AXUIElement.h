// Accessibility elements and the calls that read and change them.
//
// An AXUIElement is a small copyable handle that names an application, one of its windows or
// the system as a whole; copying it is the retain, dropping it the release. A default-built
// element is null. Elements are compared by what they name, so two elements built for the same
// window are equal. Every call goes to the current desktop backend (Desktop.h) and answers an
// AXError, exactly as the real interface does: with the accessibility permission off every call
// fails with apiDisabled, a null element gives illegalArgument and an element whose application
// or window is gone gives invalidUIElement.
#pragma once

#include "platform/AXError.h"
#include "platform/Geometry.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class AXUIElement {
public:
    enum class Kind : uint8_t { none, systemWide, application, window };

    AXUIElement() = default;

    static AXUIElement systemWide() { return AXUIElement(Kind::systemWide, 0, 0); }
    static AXUIElement application(int32_t pid) { return AXUIElement(Kind::application, pid, 0); }
    // `token` is the backend's own name for the window; the simulated desktop uses the window
    // number. Callers get window elements from "AXWindows" or "AXFocusedWindow", not from here.
    static AXUIElement window(int32_t pid, uint64_t token) {
        return AXUIElement(Kind::window, pid, token);
    }

    bool isNull() const { return kind_ == Kind::none; }
    explicit operator bool() const { return !isNull(); }

    Kind kind() const { return kind_; }
    int32_t processID() const { return pid_; }
    uint64_t token() const { return token_; }

    friend bool operator==(const AXUIElement&, const AXUIElement&) = default;
    friend auto operator<=>(const AXUIElement&, const AXUIElement&) = default;

private:
    AXUIElement(Kind kind, int32_t pid, uint64_t token)
        : kind_(kind)
        , pid_(pid)
        , token_(token) {}

    Kind kind_ = Kind::none;
    int32_t pid_ = 0;
    uint64_t token_ = 0;
};

// The value of an attribute. std::monostate is the null value: a read that succeeded with
// nothing in it (a backend may answer that where others answer noValue). Callers tell a failed
// read, a null value and a value of another type apart: the error, std::monostate, and the
// alternative held.
using AXAttributeValue = std::variant<std::monostate, bool, std::string, CGPoint, CGSize,
                                      AXUIElement, std::vector<AXUIElement>>;

template <class T> struct AXResult {
    AXError error = AXError::failure;
    T value{};

    bool ok() const { return error == AXError::success; }
};

// The value when the read succeeded and holds a T; none for a failed read, a null value or a
// value of another type.
template <class T> std::optional<T> valueAs(const AXResult<AXAttributeValue>& result) {
    if (!result.ok()) {
        return std::nullopt;
    }
    if (const T* value = std::get_if<T>(&result.value)) {
        return *value;
    }
    return std::nullopt;
}

// Creating an element never fails and needs no permission; the element may name a process that
// does not exist, and calls on it then answer invalidUIElement.
AXUIElement AXUIElementCreateApplication(int32_t pid);
AXUIElement AXUIElementCreateSystemWide();

// An attribute the element does not have gives attributeUnsupported; one it has but without a
// value at the moment (no focused window, no subrole) gives noValue.
AXResult<AXAttributeValue> AXUIElementCopyAttributeValue(const AXUIElement& element,
                                                         std::string_view attribute);
// A value of the wrong type, or a point or size that is not finite, gives illegalArgument; an
// attribute that cannot be set (role, subrole, title) gives attributeUnsupported.
AXError AXUIElementSetAttributeValue(const AXUIElement& element, std::string_view attribute,
                                     const AXAttributeValue& value);
// The position and size of a window in one step (our addition: the window system's interface
// sets them one at a time). Same answers as setting both attributes.
AXError AXUIElementSetFrame(const AXUIElement& element, const CGRect& frame);
AXError AXUIElementPerformAction(const AXUIElement& element, std::string_view action);
AXResult<int32_t> AXUIElementGetPid(const AXUIElement& element);
// The window number behind a window element (on X11 the window's id). Fails with
// illegalArgument for application and system-wide elements.
AXResult<uint32_t> AXUIElementGetWindow(const AXUIElement& element);

// Whether this process holds the accessibility permission.
bool AXIsProcessTrusted();

} // namespace platform
