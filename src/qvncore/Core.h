#pragma once

// Entry point of the core library: started once by the program with its version and folders,
// shut down at exit. Tests start and stop it around every test.

#include "qvncore/FeatureFlags.h"

#include <string>

namespace qvncore {

class Core {
public:
    // Opens the log in `<applicationSupportDirectory>/log`. An empty directory (the program
    // could not determine one) leaves the log on standard error only. `flags` is reserved and
    // passed as 0. Answers false when the core was already started.
    static bool init(const std::string& version, const std::string& applicationSupportDirectory,
                     const std::string& resourceDirectory, int flags);
    static void deinit();
    static bool isInitialized();

    static std::string version();
    static std::string applicationSupportDirectory();
    static std::string resourceDirectory();

    static FeatureFlag::State featureState(Feature feature) {
        return FeatureFlags::featureState(feature);
    }
};

} // namespace qvncore
