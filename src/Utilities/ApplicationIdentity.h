#pragma once

// The program's bundle identifier: it names the application-support folder and is the identity
// the single-instance check looks for.

#include "platform/MainBundle.h"

inline constexpr const char* kBundleIdentifier = platform::kMainBundleIdentifier;
