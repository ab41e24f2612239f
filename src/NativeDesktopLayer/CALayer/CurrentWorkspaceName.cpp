#include "NativeDesktopLayer/CALayer/CurrentWorkspaceName.h"

#include "platform/SharedInstances.h"

namespace {

std::function<std::string()>& provider() {
    static std::function<std::string()> current;
    static const bool hooked = [] {
        platform::SharedInstances::addResetHook([] { provider() = nullptr; });
        return true;
    }();
    (void)hooked;
    return current;
}

} // namespace

std::string currentWorkspaceName() {
    return provider() ? provider()() : std::string();
}

void setCurrentWorkspaceNameProvider(std::function<std::string()> next) {
    provider() = std::move(next);
}
