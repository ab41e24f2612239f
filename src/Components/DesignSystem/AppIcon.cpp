#include "Components/DesignSystem/AppIcon.h"

// A static library's resources are registered only when something names them.
static void registerAppIconResource() {
    Q_INIT_RESOURCE(appicon);
}

namespace DesignSystem::AppIcon {

QString resourcePath() {
    static const bool registered = (registerAppIconResource(), true);
    (void)registered;
    return QStringLiteral(":/icons/quorvane.svg");
}

QIcon icon() {
    return QIcon(resourcePath());
}

} // namespace DesignSystem::AppIcon
