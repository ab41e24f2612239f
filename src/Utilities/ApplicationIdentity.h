#pragma once

// The program's bundle identifier: it is the identity the single-instance check looks for and,
// for a run on the real desktop, the name of the folders the program keeps its files in.

#include "platform/MainBundle.h"

inline constexpr const char* kBundleIdentifier = platform::kMainBundleIdentifier;

// A run on the simulated desktop keeps its files under a name of its own: what it saves (a
// session of simulated windows, its settings) must never be what the program on the real
// desktop reads back as the user's.
inline constexpr const char* kSimulatedDesktopFolderName = "app.quorvane.Quorvane.SimulatedDesktop";

namespace application_identity {
inline const char* filesFolderName = kBundleIdentifier;
} // namespace application_identity

// The name of the data folder under XDG_DATA_HOME and of the user defaults' folder under
// XDG_CONFIG_HOME: kBundleIdentifier, or kSimulatedDesktopFolderName once
// keepFilesOfTheSimulatedDesktop() was called.
inline const char* filesFolderName() {
    return application_identity::filesFolderName;
}
// Called once, before anything looks for the program's files.
inline void keepFilesOfTheSimulatedDesktop() {
    application_identity::filesFolderName = kSimulatedDesktopFolderName;
}
