#include "platform/AXUIElement.h"

#include "platform/AXConstants.h"
#include "platform/Desktop.h"

namespace platform {

namespace {
// The checks every call makes before the backend sees it.
AXError precheck(DesktopBackend& backend, const AXUIElement& element) {
    if (!backend.isAccessibilityTrusted()) {
        return AXError::apiDisabled;
    }
    if (element.isNull()) {
        return AXError::illegalArgument;
    }
    return AXError::success;
}
} // namespace

AXUIElement AXUIElementCreateApplication(int32_t pid) {
    return AXUIElement::application(pid);
}

AXUIElement AXUIElementCreateSystemWide() {
    return AXUIElement::systemWide();
}

AXResult<AXAttributeValue> AXUIElementCopyAttributeValue(const AXUIElement& element,
                                                         std::string_view attribute) {
    DesktopBackend& backend = Desktop::backend();
    if (AXError error = precheck(backend, element); error != AXError::success) {
        return {error, {}};
    }
    return backend.copyAttributeValue(element, std::string(attribute));
}

AXError AXUIElementSetAttributeValue(const AXUIElement& element, std::string_view attribute,
                                     const AXAttributeValue& value) {
    DesktopBackend& backend = Desktop::backend();
    if (AXError error = precheck(backend, element); error != AXError::success) {
        return error;
    }
    return backend.setAttributeValue(element, std::string(attribute), value);
}

AXError AXUIElementSetFrame(const AXUIElement& element, const CGRect& frame) {
    DesktopBackend& backend = Desktop::backend();
    if (AXError error = precheck(backend, element); error != AXError::success) {
        return error;
    }
    return backend.setFrame(element, frame);
}

AXError DesktopBackend::setFrame(const AXUIElement& element, const CGRect& frame) {
    if (AXError error = setAttributeValue(element, kAXPositionAttribute, frame.origin);
        error != AXError::success) {
        return error;
    }
    return setAttributeValue(element, kAXSizeAttribute, frame.size);
}

AXError AXUIElementPerformAction(const AXUIElement& element, std::string_view action) {
    DesktopBackend& backend = Desktop::backend();
    if (AXError error = precheck(backend, element); error != AXError::success) {
        return error;
    }
    return backend.performAction(element, std::string(action));
}

AXResult<int32_t> AXUIElementGetPid(const AXUIElement& element) {
    DesktopBackend& backend = Desktop::backend();
    if (AXError error = precheck(backend, element); error != AXError::success) {
        return {error, 0};
    }
    if (element.kind() == AXUIElement::Kind::systemWide) {
        return {AXError::illegalArgument, 0};
    }
    if (AXError error = backend.validateElement(element); error != AXError::success) {
        return {error, 0};
    }
    return {AXError::success, element.processID()};
}

AXResult<uint32_t> AXUIElementGetWindow(const AXUIElement& element) {
    DesktopBackend& backend = Desktop::backend();
    if (AXError error = precheck(backend, element); error != AXError::success) {
        return {error, 0};
    }
    return backend.windowNumber(element);
}

bool AXIsProcessTrusted() {
    return Desktop::backend().isAccessibilityTrusted();
}

} // namespace platform
