#include "platform/RunningApplication.h"

#include "platform/Desktop.h"

namespace platform {

std::optional<RunningApplication> RunningApplication::withProcessIdentifier(int32_t pid) {
    if (pid == 0) {
        return std::nullopt;
    }
    return Desktop::backend().runningApplication(pid);
}

RunningApplication::ActivationPolicy RunningApplication::activationPolicy() const {
    return Desktop::backend().activationPolicy(pid_);
}

bool RunningApplication::isHidden() const {
    return Desktop::backend().isHidden(pid_);
}

bool RunningApplication::isActive() const {
    return Desktop::backend().isActive(pid_);
}

bool RunningApplication::isTerminated() const {
    return !Desktop::backend().runningApplication(pid_).has_value();
}

std::optional<QImage> RunningApplication::icon() const {
    return Desktop::backend().icon(pid_);
}

bool RunningApplication::activate(ActivationOption option) const {
    return Desktop::backend().activate(pid_, option);
}

bool RunningApplication::hide() const {
    return Desktop::backend().hide(pid_);
}

bool RunningApplication::unhide() const {
    return Desktop::backend().unhide(pid_);
}

bool RunningApplication::terminate() const {
    return Desktop::backend().terminate(pid_);
}

} // namespace platform
