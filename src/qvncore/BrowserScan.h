#pragma once

// One detection pass over the browsers of a catalog in an environment: what Core::
// browserStatuses() reports. Installed: a desktop entry names an existing program (for a
// Flatpak, the flatpak program and the application the entry is named after), or one of the
// browser's programs is on the search path. Running: installed, and a process has one of
// its command names. Adapter: its folder or its entry in a Chromium profile, its add-on in a
// Firefox profile, or a connection to the core; disabled when every profile that has it has it
// switched off.

#include "qvncore/BrowserCatalog.h"
#include "qvncore/BrowserEnvironment.h"
#include "qvncore/BrowserStatus.h"

#include <vector>

namespace qvncore {

std::vector<BrowserStatus> scanBrowsers(const std::vector<BrowserCatalogEntry>& catalog,
                                        const BrowserEnvironment& environment);

// The folders that hold the browser's profiles: its profile roots under the home folder or the
// configuration home, then the same under ~/.var/app/<id>/ for each of its Flatpak applications.
std::vector<std::string> profileRootPaths(const BrowserCatalogEntry& browser,
                                          const BrowserEnvironment& environment);

} // namespace qvncore
