/*
 * Forwards workspace questions to the desktop backend, and packs an application into a
 * notification's user info and back out under one shared key.
 */
#include "platform/Workspace.h"

#include "platform/Desktop.h"

namespace platform {

std::vector<RunningApplication> Workspace::runningApplications() {
    return Desktop::backend().runningApplications();
}

bool Workspace::fullScreenWindowHasKeyboard() {
    return Desktop::backend().fullScreenWindowHasKeyboard();
}

std::optional<RunningApplication> Workspace::application(const QVariantMap& userInfo) {
    const auto it = userInfo.constFind(QString::fromLatin1(NSWorkspaceApplicationKey));
    // The exact type is checked because value() on another type could convert it or yield a
    // default-built application instead of none.
    if (it == userInfo.constEnd() || it->metaType() != QMetaType::fromType<RunningApplication>()) {
        return std::nullopt;
    }
    return it->value<RunningApplication>();
}

QVariantMap Workspace::userInfo(const RunningApplication& application) {
    return {{QString::fromLatin1(NSWorkspaceApplicationKey), QVariant::fromValue(application)}};
}

} // namespace platform
