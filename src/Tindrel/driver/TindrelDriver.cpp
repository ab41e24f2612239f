// Feeds the Safari bridge as the extension host would: one JSON request per line on standard
// input (the adapter's message object), one JSON reply per line on standard output. A line
// that is not JSON arrives as a request without a message.

#include "Tindrel/SafariWebExtensionHandler.h"

#include <csignal>
#include <iostream>
#include <string>

int main() {
    // A reader that goes away must not end the driver in the middle of a reply.
    std::signal(SIGPIPE, SIG_IGN);
    tindrel::SafariWebExtensionHandler handler;
    std::string line;
    while (std::getline(std::cin, line)) {
        tindrel::ExtensionContext context;
        tindrel::Json message = tindrel::Json::parse(line, nullptr, false);
        tindrel::Json userInfo = tindrel::Json::object();
        if (!message.is_discarded()) {
            userInfo[tindrel::kExtensionMessageKey] = std::move(message);
        }
        context.inputItems.push_back({userInfo});
        context.completeRequestReturningItems = [](std::vector<tindrel::ExtensionItem> items) {
            const tindrel::Json& reply = (*items.front().userInfo)[tindrel::kExtensionMessageKey];
            // Whatever text the reply carries, the line is UTF-8 JSON.
            std::cout << reply.dump(-1, ' ', false, tindrel::Json::error_handler_t::replace)
                      << std::endl;
        };
        handler.beginRequest(context);
        if (!std::cout) {
            return 1;
        }
    }
    return 0;
}
