#pragma once

#include <string>

// `$XDG_DATA_HOME/<bundle identifier>` (by default under ~/.local/share), without a trailing
// separator: the folder where the program and the core library keep their files. Empty when
// the platform names no data folder for the user. The folder is not created here.
std::string getAppSupportDirectory();
