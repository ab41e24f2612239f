#pragma once

// Where the session library (ICE) looks for the session manager's key now, by its own rule: kept
// apart because the library's header defines macros (`Bool`, `Status`) that clash with Qt's.

#include <string>

std::string sessionManagerAuthorityFile();
