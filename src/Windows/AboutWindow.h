#pragma once

// The About window: the program's icon and name, its version with build and release channel,
// and the core library's version. Opened from the menu-bar item's "About Quorvane".

#include "Windows/Window.h"

#include <string>

class AboutWindow : public Window {
public:
    static AboutWindow& shared();
    AboutWindow();

    // "3.4.0" from "qvncore v3.4.0": every "qvncore v" removed; invalid UTF-8 repaired.
    static std::string coreVersionText(const std::string& coreVersion);
};
