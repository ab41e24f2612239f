// The workspace: the list of running applications and the notifications about them, posted on
// the workspace notification centre (NotificationCenter::workspaceCenter()) with a null object
// and the application under NSWorkspaceApplicationKey, as a QVariant holding a
// platform::RunningApplication (read it with `value<platform::RunningApplication>()`).
#pragma once

#include "platform/RunningApplication.h"

#include <QVariantMap>

#include <optional>
#include <vector>

namespace platform {

inline constexpr const char* NSWorkspaceDidLaunchApplicationNotification =
    "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* NSWorkspaceDidTerminateApplicationNotification =
    "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* NSWorkspaceDidActivateApplicationNotification =
    "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* NSWorkspaceDidUnhideApplicationNotification =
    "NSWorkspaceDidUnhideApplicationNotification";
inline constexpr const char* NSWorkspaceApplicationKey = "NSWorkspaceApplicationKey";

struct Workspace {
    // In launch order.
    static std::vector<RunningApplication> runningApplications();

    // Whether a full-screen window has the keyboard, or gets it back when the program's own
    // window that took it goes (DesktopBackend::fullScreenWindowHasKeyboard).
    static bool fullScreenWindowHasKeyboard();

    // The application a workspace notification carries, or none when it carries none.
    static std::optional<RunningApplication> application(const QVariantMap& userInfo);
    static QVariantMap userInfo(const RunningApplication& application);
};

} // namespace platform
