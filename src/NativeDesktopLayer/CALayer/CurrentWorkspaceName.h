#pragma once

// The name of the core library's current workspace, shown in the top bar of the first panel;
// empty (the title reads "Untitled") for a workspace without a name and while the core is not
// running.

#include <string>

std::string currentWorkspaceName();
