#include "platform/x11/XcbReply.h"

#include <QLoggingCategory>

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace platform::x11 {

// Debug messages (the expected races) stay silent unless the rules ask for them
// (QT_LOGGING_RULES="quorvane.x11.debug=true").
Q_LOGGING_CATEGORY(x11Errors, "quorvane.x11", QtInfoMsg)

namespace {

// The core protocol's requests by major opcode; the protocol is fixed, so is this table.
constexpr std::array<const char*, 128> kCoreRequests = {
    nullptr,
    "CreateWindow",
    "ChangeWindowAttributes",
    "GetWindowAttributes",
    "DestroyWindow",
    "DestroySubwindows",
    "ChangeSaveSet",
    "ReparentWindow",
    "MapWindow",
    "MapSubwindows",
    "UnmapWindow",
    "UnmapSubwindows",
    "ConfigureWindow",
    "CirculateWindow",
    "GetGeometry",
    "QueryTree",
    "InternAtom",
    "GetAtomName",
    "ChangeProperty",
    "DeleteProperty",
    "GetProperty",
    "ListProperties",
    "SetSelectionOwner",
    "GetSelectionOwner",
    "ConvertSelection",
    "SendEvent",
    "GrabPointer",
    "UngrabPointer",
    "GrabButton",
    "UngrabButton",
    "ChangeActivePointerGrab",
    "GrabKeyboard",
    "UngrabKeyboard",
    "GrabKey",
    "UngrabKey",
    "AllowEvents",
    "GrabServer",
    "UngrabServer",
    "QueryPointer",
    "GetMotionEvents",
    "TranslateCoordinates",
    "WarpPointer",
    "SetInputFocus",
    "GetInputFocus",
    "QueryKeymap",
    "OpenFont",
    "CloseFont",
    "QueryFont",
    "QueryTextExtents",
    "ListFonts",
    "ListFontsWithInfo",
    "SetFontPath",
    "GetFontPath",
    "CreatePixmap",
    "FreePixmap",
    "CreateGC",
    "ChangeGC",
    "CopyGC",
    "SetDashes",
    "SetClipRectangles",
    "FreeGC",
    "ClearArea",
    "CopyArea",
    "CopyPlane",
    "PolyPoint",
    "PolyLine",
    "PolySegment",
    "PolyRectangle",
    "PolyArc",
    "FillPoly",
    "PolyFillRectangle",
    "PolyFillArc",
    "PutImage",
    "GetImage",
    "PolyText8",
    "PolyText16",
    "ImageText8",
    "ImageText16",
    "CreateColormap",
    "FreeColormap",
    "CopyColormapAndFree",
    "InstallColormap",
    "UninstallColormap",
    "ListInstalledColormaps",
    "AllocColor",
    "AllocNamedColor",
    "AllocColorCells",
    "AllocColorPlanes",
    "FreeColors",
    "StoreColors",
    "StoreNamedColor",
    "QueryColors",
    "LookupColor",
    "CreateCursor",
    "CreateGlyphCursor",
    "FreeCursor",
    "RecolorCursor",
    "QueryBestSize",
    "QueryExtension",
    "ListExtensions",
    "ChangeKeyboardMapping",
    "GetKeyboardMapping",
    "ChangeKeyboardControl",
    "GetKeyboardControl",
    "Bell",
    "ChangePointerControl",
    "GetPointerControl",
    "SetScreenSaver",
    "GetScreenSaver",
    "ChangeHosts",
    "ListHosts",
    "SetAccessControl",
    "SetCloseDownMode",
    "KillClient",
    "RotateProperties",
    "ForceScreenSaver",
    "SetPointerMapping",
    "GetPointerMapping",
    "SetModifierMapping",
    "GetModifierMapping",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "NoOperation",
};

constexpr std::array<const char*, 18> kCoreErrors = {
    nullptr,     "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
    "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
    "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation",
};

struct Extension {
    xcb_extension_t* id;
    const char* name;
};

// The extensions this program uses: an error of one of them is named after it.
const std::array<Extension, 8>& knownExtensions() {
    static const std::array<Extension, 8> extensions = {{
        {&xcb_composite_id, "Composite"},
        {&xcb_render_id, "Render"},
        {&xcb_res_id, "X-Resource"},
        {&xcb_shape_id, "Shape"},
        {&xcb_input_id, "XInputExtension"},
        {&xcb_test_id, "XTEST"},
        {&xcb_xfixes_id, "XFIXES"},
        {&xcb_randr_id, "RANDR"},
    }};
    return extensions;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

} // namespace

std::string errorName(xcb_connection_t* connection, uint8_t errorCode) {
    if (errorCode < kCoreErrors.size() && kCoreErrors[errorCode] != nullptr) {
        return kCoreErrors[errorCode];
    }
    if (connection != nullptr && xcb_connection_has_error(connection) == 0) {
        const xcb_query_extension_reply_t* best = nullptr;
        const char* bestName = nullptr;
        for (const Extension& extension : knownExtensions()) {
            const xcb_query_extension_reply_t* data =
                xcb_get_extension_data(connection, extension.id);
            // Extensions' error ranges follow one another: the one starting last below the
            // code holds it.
            if (data != nullptr && data->present != 0 && data->first_error != 0 &&
                data->first_error <= errorCode &&
                (best == nullptr || data->first_error > best->first_error)) {
                best = data;
                bestName = extension.name;
            }
        }
        if (best != nullptr) {
            return std::string(bestName) + " error " +
                   std::to_string(errorCode - best->first_error);
        }
    }
    return "error " + std::to_string(errorCode);
}

std::string requestName(xcb_connection_t* connection, uint8_t majorCode, uint16_t minorCode) {
    if (majorCode < kCoreRequests.size() && kCoreRequests[majorCode] != nullptr) {
        return kCoreRequests[majorCode];
    }
    if (connection != nullptr && xcb_connection_has_error(connection) == 0) {
        for (const Extension& extension : knownExtensions()) {
            const xcb_query_extension_reply_t* data =
                xcb_get_extension_data(connection, extension.id);
            if (data != nullptr && data->present != 0 && data->major_opcode == majorCode) {
                return std::string(extension.name) + " " + std::to_string(minorCode);
            }
        }
    }
    return "request " + std::to_string(majorCode) + "." + std::to_string(minorCode);
}

std::string describeError(xcb_connection_t* connection, const xcb_generic_error_t& error) {
    return errorName(connection, error.error_code) + " (" +
           requestName(connection, error.major_code, error.minor_code) + "), resource " +
           hex(error.resource_id);
}

bool isVanishedWindow(const xcb_generic_error_t& error) {
    return error.error_code == XCB_WINDOW || error.error_code == XCB_DRAWABLE;
}

bool logError(xcb_connection_t* connection, const char* who, const char* what, uint32_t resource,
              XcbError error) {
    if (!error) {
        return false;
    }
    const std::string text = describeError(connection, *error);
    if (isVanishedWindow(*error)) {
        qCDebug(x11Errors, "%s: %s for 0x%x failed: %s", who, what, resource, text.c_str());
    } else {
        qCInfo(x11Errors, "%s: %s for 0x%x failed: %s", who, what, resource, text.c_str());
    }
    return true;
}

void logQueuedError(xcb_connection_t* connection, const char* who,
                    const xcb_generic_error_t& error) {
    const std::string text = describeError(connection, error);
    if (isVanishedWindow(error)) {
        qCDebug(x11Errors, "%s: X error %s", who, text.c_str());
    } else {
        qCInfo(x11Errors, "%s: X error %s", who, text.c_str());
    }
}

bool checkRequest(xcb_connection_t* connection, xcb_void_cookie_t cookie, const char* who,
                  const char* what, uint32_t resource) {
    return !logError(connection, who, what, resource,
                     XcbError(xcb_request_check(connection, cookie)));
}

bool drainConnection(xcb_connection_t* connection, const char* who) {
    if (connection == nullptr) {
        return false;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if (event->response_type == 0) {
            logQueuedError(connection, who, *reinterpret_cast<xcb_generic_error_t*>(event));
        }
        std::free(event);
    }
    return xcb_connection_has_error(connection) == 0;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto reply =
        takeReply(connection, xcb_intern_atom_reply,
                  xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
                  "X11", "naming an atom", 0);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace platform::x11
