#include "platform/NSScreen.h"

#include "platform/Desktop.h"

namespace platform {

std::optional<NSScreen> NSScreen::main() {
    return Desktop::backend().mainScreen();
}

std::vector<NSScreen> NSScreen::screens() {
    return Desktop::backend().screens();
}

std::vector<uint32_t> CGGetActiveDisplayList() {
    return Desktop::backend().activeDisplays();
}

CGRect CGDisplayBounds(uint32_t displayID) {
    return Desktop::backend().displayBounds(displayID);
}

} // namespace platform
