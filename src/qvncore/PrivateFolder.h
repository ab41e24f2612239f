#pragma once

// The user's data is for the user alone: the store holds window titles, workspace names and
// pictures of the desktop, and the log says as much. Every folder the program makes for it is
// made with mode 0700 whatever the umask, so another user of the machine cannot enter it even
// where home folders are open to everyone.

#include <string>

namespace qvncore {

// Makes `path` and each missing folder above it with mode 0700; folders already there keep
// their modes. False, with the reason in `error`, when the folder cannot be had.
bool makePrivateFolders(const std::string& path, std::string& error);

// Takes the group's and others' permissions from `folder` and from the regular files directly
// in it (never following a link). For a folder an earlier version made with wider modes.
// Answers what could not be narrowed, empty when everything was.
std::string narrowToOwner(const std::string& folder);

} // namespace qvncore
