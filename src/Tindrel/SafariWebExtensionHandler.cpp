#include "Tindrel/SafariWebExtensionHandler.h"

#include "BrowserBridge/Frame.h"

namespace tindrel {

namespace {

Json handshake(const std::string& browser) {
    return Json{{"message", "connect"}, {"browser", browser}};
}

} // namespace

void SafariWebExtensionHandler::beginRequest(ExtensionContext& context) {
    std::optional<Json> message;
    if (!context.inputItems.empty() && context.inputItems.front().userInfo &&
        context.inputItems.front().userInfo->is_object()) {
        const Json& userInfo = *context.inputItems.front().userInfo;
        if (const auto it = userInfo.find(kExtensionMessageKey); it != userInfo.end()) {
            message = *it;
        }
    }
    respond(context, reply(message));
}

void SafariWebExtensionHandler::respond(ExtensionContext& context, Json data) {
    if (context.completeRequestReturningItems) {
        context.completeRequestReturningItems(
            {ExtensionItem{Json{{kExtensionMessageKey, std::move(data)}}}});
    }
}

Json SafariWebExtensionHandler::reply(const std::optional<Json>& message) {
    if (!message || !message->is_object()) {
        return Json{{"error", "invalid message"}};
    }
    const Json* request = &*message;
    if (const auto inner = message->find("message");
        inner != message->end() && inner->is_object()) {
        request = &*inner;
    }
    const auto type = request->find("type");
    if (type == request->end() || !type->is_string()) {
        return Json{{"error", "invalid message"}};
    }
    const std::string typeText = type->get<std::string>();

    if (typeText == "connect") {
        bool connected = false;
        if (client_.connect()) {
            const auto browser = request->find("browser");
            const std::string name = browser != request->end() && browser->is_string()
                                         ? browser->get<std::string>()
                                         : std::string("safari");
            if (client_.send(handshake(name))) {
                connected = client_.isConnected();
            } else {
                client_.disconnect();
            }
        }
        return Json{{"connected", connected},
                    {"messages", client_.dequeueMessages()},
                    {"diagnostics", client_.connectDiagnostics()}};
    }

    if (typeText == "send") {
        const auto payload = request->find("payload");
        if (payload == request->end() || !payload->is_object()) {
            return Json{{"ok", false}, {"error", "missing payload"}};
        }
        // A payload that no frame can hold is refused before any connection is made.
        if (!bridge::isValidLength(payload->dump().size())) {
            return Json{{"ok", false}, {"error", "payload too large"}};
        }
        const bool ok = client_.send(*payload);
        Json messages = client_.dequeueMessages();
        return Json{{"ok", ok}, {"connected", client_.isConnected()}, {"messages", messages}};
    }

    if (typeText == "poll") {
        if (!client_.isConnected() && client_.connect() && !client_.send(handshake("safari"))) {
            client_.disconnect();
        }
        const bool connected = client_.isConnected();
        Json messages = client_.dequeueMessages();
        return Json{{"connected", connected},
                    {"diagnostics", client_.connectDiagnostics()},
                    {"messages", messages}};
    }

    return Json{{"error", "unknown type: " + typeText}};
}

} // namespace tindrel
