#pragma once

// The program's own image assets by name: "FullLogoWhite" (the white logo shown in an empty
// panel) and "save-icon" (the save button's template image). They are drawn once, on first use,
// so they are crisp at any size they are asked for and need no image files.

#include <QImage>

#include <optional>
#include <string>

std::optional<QImage> bundleImage(const std::string& name);
