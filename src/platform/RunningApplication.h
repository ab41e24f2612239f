// Running applications as the workspace reports them: a process id with the application's
// bundle identifier and display name, and live answers for hidden, active, terminated and the
// icon. The identity (pid, bundle identifier, name) is fixed when the handle is made, so a
// handle taken from a terminate notification still tells which application ended.
#pragma once

#include <QImage>
#include <QMetaType>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class RunningApplication {
public:
    // How the application takes part in the desktop: regular applications have ordinary
    // windows and are what "hide others" hides; accessory ones (panels, tray helpers) and
    // background-only ones are left alone.
    enum class ActivationPolicy : uint8_t {
        regular,
        accessory,
        prohibited,
    };

    enum class ActivationOption : uint8_t {
        // Only the application's frontmost window comes forward.
        none,
        // Every window of the application comes forward, keeping their order.
        activateAllWindows,
    };

    RunningApplication() = default;
    RunningApplication(int32_t pid, std::optional<std::string> bundleIdentifier,
                       std::optional<std::string> localizedName)
        : pid_(pid)
        , bundleIdentifier_(std::move(bundleIdentifier))
        , localizedName_(std::move(localizedName)) {}

    // The running application with this pid, or none.
    static std::optional<RunningApplication> withProcessIdentifier(int32_t pid);

    int32_t processIdentifier() const { return pid_; }
    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
    const std::optional<std::string>& localizedName() const { return localizedName_; }

    ActivationPolicy activationPolicy() const;
    bool isHidden() const;
    bool isActive() const;
    bool isTerminated() const;
    std::optional<QImage> icon() const;

    // Each answers whether the request was accepted; a terminated application refuses all.
    bool activate(ActivationOption option = ActivationOption::none) const;
    bool hide() const;
    bool unhide() const;
    bool terminate() const;

    friend bool operator==(const RunningApplication& lhs, const RunningApplication& rhs) {
        return lhs.pid_ == rhs.pid_;
    }

private:
    int32_t pid_ = 0;
    std::optional<std::string> bundleIdentifier_;
    std::optional<std::string> localizedName_;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::RunningApplication)
