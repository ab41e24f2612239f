#pragma once

// Where the log files are and how the user gets at them: the "log" folder of the
// application-support directory, the newest ".log" or ".txt" file in it, opening the folder in
// the file manager and copying its path. Main thread only.

#include <optional>
#include <string>

namespace LogCollector {

// The application-support path with "log" appended; empty when there is no such path.
std::string getLogDirectoryPath();
// The newest ".log" or ".txt" file of the folder (not recursive), or none.
std::optional<std::string> getLogFilePath();
// Creates the folder when missing and opens it in the file manager.
void openLogDirectoryInFinder();
// Puts the folder's path (not the file's) on the clipboard as plain text.
void copyLogPathToClipboard();

} // namespace LogCollector
