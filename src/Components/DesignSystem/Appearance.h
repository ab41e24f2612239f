#pragma once

// Light or dark: the program follows the Qt palette. A palette whose window colour is darker
// than its text reads as the dark appearance.

#include <QPalette>

enum class Appearance {
    aqua,
    darkAqua,
};

// The appearance of `palette`.
Appearance appearanceOf(const QPalette& palette);

// The application's effective appearance (its palette at the time of the call).
Appearance effectiveAppearance();

// A palette for `appearance`, for views that pin their appearance whatever the application's.
QPalette paletteFor(Appearance appearance);
