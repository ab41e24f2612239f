// Whether this process can use an X11 desktop: the check the program makes before it picks
// the X11 backend over the simulated one.
#pragma once

#include <optional>
#include <string>

namespace platform::x11 {

// Nothing when DISPLAY names an X server that accepts a connection; otherwise one line that
// says why not, for the user.
std::optional<std::string> x11UnavailableReason();

} // namespace platform::x11
