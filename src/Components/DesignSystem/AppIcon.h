#pragma once

// The program's own icon (three panels side by side), compiled into the program: the windows'
// icon, the tray icon and the logo of the About and welcome windows.

#include <QIcon>
#include <QString>

namespace DesignSystem::AppIcon {

// Where the icon's SVG lies among the program's resources.
QString resourcePath();

// The icon; it draws sharply at every size.
QIcon icon();

} // namespace DesignSystem::AppIcon
