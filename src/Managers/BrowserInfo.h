#pragma once

// The detected state of one browser and its adapter, as browser detection reports it.

#include "Managers/BrowserType.h"

#include <string>

struct BrowserInfo {
    BrowserType type = BrowserType::chrome;
    // The core reports it installed and its executable exists.
    bool isInstalled = false;
    // As the core reports it, kept also when not installed.
    std::string executablePath;
    bool isRunning = false;
    bool hasAdapter = false;
    // The adapter is connected to the core (never without `hasAdapter`).
    bool isConnected = false;
    // The adapter is there but switched off in the browser (never without `hasAdapter`).
    bool isDisabled = false;

    std::string id() const { return rawValue(type); }
    bool operator==(const BrowserInfo&) const = default;
};
