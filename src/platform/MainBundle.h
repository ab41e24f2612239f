#pragma once

// The program's own bundle identifier: the identity the desktop reports for the program's own
// process, so that everything which leaves the program's windows alone recognises them.

namespace platform {

inline constexpr const char* kMainBundleIdentifier = "app.quorvane.Quorvane";

} // namespace platform
