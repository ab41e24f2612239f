#pragma once

// The application identifier: an installed application's bundle identifier and short version
// ("org.example.Editor-2.1"), so that what is learned about an application's windows belongs to
// one version of it.

#include <set>
#include <string>

// Bundle identifiers for which no identifier is made.
const std::set<std::string>& excludeList();

// The identifier of the installed application with that bundle identifier: the bare bundle
// identifier when it has no short version; empty when `bundleIdentifier` is empty, excluded
// (with `doExclude`), not installed or its bundle cannot be opened.
std::string GetAppIdentifier(const std::string& bundleIdentifier, bool doExclude);
