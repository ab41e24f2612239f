#pragma once

#include <string>

// `$XDG_DATA_HOME/<filesFolderName()>` (by default under ~/.local/share), without a trailing
// separator: the folder where the program and the core library keep their files. Empty when
// no absolute data folder can be had for the user. A relative XDG_DATA_HOME is ignored, as the
// XDG rules say. The folder is not created here.
std::string getAppSupportDirectory();
