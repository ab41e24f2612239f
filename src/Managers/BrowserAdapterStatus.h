#pragma once

// The five states of a browser's adapter as the status list shows them, and the list's order:
// browsers needing action first (not installed, disabled, not connected), then connected and
// installed ones, each group by name.

#include "Managers/BrowserInfo.h"

#include <QString>

#include <vector>

enum class BrowserAdapterStatus {
    notInstalled = 0, // the browser is not installed, or it has no adapter
    disabled = 1,     // the adapter is switched off in the browser
    notConnected = 2, // the browser runs with the adapter on, but it is not connected
    connected = 3,
    installed = 4, // the adapter is there and on; the browser does not run
};

BrowserAdapterStatus browserAdapterStatus(const BrowserInfo& browser);
QString statusText(BrowserAdapterStatus status);
// A stable sort by status, then by display name.
std::vector<BrowserInfo> sortedBrowsers(std::vector<BrowserInfo> browsers);
