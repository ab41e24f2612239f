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
    // The Flatpak application when the browser is installed as one (executablePath is then the
    // flatpak program); empty otherwise.
    std::string flatpakApp;

    std::string id() const { return rawValue(type); }
    // The name a person reads: the browser's, except that Chromium, which has Chrome's row, is
    // called Chromium when it is the Chrome-row browser installed here.
    QString displayName() const;
    bool operator==(const BrowserInfo&) const = default;
};
