#pragma once

// Answers the Safari adapter's requests ("connect", "send", "poll"), one reply per request,
// through the process's socket client. The extension host hands each request over as an
// extension context whose first input item carries the adapter's JSON object under
// kExtensionMessageKey; the reply goes back the same way.

#include "Tindrel/QvnNativeClientSafari.h"

#include <functional>
#include <optional>
#include <vector>

namespace tindrel {

inline constexpr const char* kExtensionMessageKey = "message";

struct ExtensionItem {
    std::optional<Json> userInfo;
};

struct ExtensionContext {
    std::vector<ExtensionItem> inputItems;
    // Completes the request with the reply items.
    std::function<void(std::vector<ExtensionItem>)> completeRequestReturningItems;
};

class SafariWebExtensionHandler {
public:
    SafariWebExtensionHandler()
        : client_(QvnNativeClientSafari::shared()) {}
    explicit SafariWebExtensionHandler(QvnNativeClientSafari& client)
        : client_(client) {}

    void beginRequest(ExtensionContext& context);
    // The reply to one adapter message (the object under kExtensionMessageKey, if any).
    Json reply(const std::optional<Json>& message);

private:
    void respond(ExtensionContext& context, Json data);

    QvnNativeClientSafari& client_;
};

} // namespace tindrel
