#pragma once

// The name of the core library's current workspace, shown in the top bar of the first panel.
// The core library has no workspace store yet; until it connects its current workspace here,
// the name is empty and the title reads "Untitled".

#include <functional>
#include <string>

std::string currentWorkspaceName();
// Null disconnects (the name reads empty). Reset with the shared instances.
void setCurrentWorkspaceNameProvider(std::function<std::string()> provider);
