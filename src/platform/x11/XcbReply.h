#pragma once

// Replies, checked requests and X errors for the X11 files of this folder, and only for them:
// it includes the XCB header, so no header outside src/platform/x11/ may include it.
//
// A reply is owned by `Reply<T>`, which frees it the C way. An error is logged by name with the
// request that caused it ("BadWindow (GetProperty)"), never as bare numbers. A window belongs to
// its client, which may destroy it at any moment: BadWindow and BadDrawable are the expected
// race of reading another client's window and log at debug level (logging category
// "quorvane.x11", silent unless enabled); every other error at info.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::x11 {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;
using XcbError = Reply<xcb_generic_error_t>;

// "BadWindow", "BadAccess", ...; an extension's error by its extension ("Render error 1") when
// the connection knows it, else by number.
std::string errorName(xcb_connection_t* connection, uint8_t errorCode);
// "GetProperty", "ConfigureWindow", ...; an extension's request by its extension and minor code
// ("Composite 2").
std::string requestName(xcb_connection_t* connection, uint8_t majorCode, uint16_t minorCode);
// "BadWindow (GetProperty), resource 0x1a00003".
std::string describeError(xcb_connection_t* connection, const xcb_generic_error_t& error);
// Whether the error says that a window or drawable is gone (or never was).
bool isVanishedWindow(const xcb_generic_error_t& error);

// Logs "<who>: <what> for 0x<resource> failed: <error>" (nothing without an error) and says
// whether there was one. `who` names the part of the program ("X11 desktop").
bool logError(xcb_connection_t* connection, const char* who, const char* what, uint32_t resource,
              XcbError error);

// An error that came on the event queue (a request sent unchecked): "<who>: X error <error>".
void logQueuedError(xcb_connection_t* connection, const char* who,
                    const xcb_generic_error_t& error);

// The reply of `cookie` taken with `replyFunction` (xcb_get_property_reply, ...); an error is
// logged as logError does.
template <class ReplyFunction, class Cookie>
auto takeReply(xcb_connection_t* connection, ReplyFunction replyFunction, Cookie cookie,
               const char* who, const char* what, uint32_t resource)
    -> Reply<std::remove_pointer_t<decltype(replyFunction(connection, cookie, nullptr))>> {
    xcb_generic_error_t* error = nullptr;
    Reply<std::remove_pointer_t<decltype(replyFunction(connection, cookie, nullptr))>> reply(
        replyFunction(connection, cookie, &error));
    logError(connection, who, what, resource, XcbError(error));
    return reply;
}

// Waits for a checked request (sent with an xcb_..._checked function) and logs its error; true
// when it succeeded.
bool checkRequest(xcb_connection_t* connection, xcb_void_cookie_t cookie, const char* who,
                  const char* what, uint32_t resource);

// Reads the events and errors that came on a connection which expects no events of its own, so
// that its errors are seen (logged) and its queue never grows. Returns false once the
// connection is broken.
bool drainConnection(xcb_connection_t* connection, const char* who);

// A property's 32-bit items (empty unless the property has format 32).
inline std::vector<uint32_t> propertyWords(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply) / 4);
}

// A property's bytes (empty unless the property has format 8).
inline std::string propertyBytes(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<size_t>(xcb_get_property_value_length(reply)));
}

// The atom of `name`; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

} // namespace platform::x11
