#pragma once

// The standard user defaults: the program's settings file under XDG_CONFIG_HOME, for the few
// user-interface choices kept between runs ("LastWallpaperDirectory", ...).

#include <QSettings>

#include <memory>

std::unique_ptr<QSettings> userDefaults();
