// The application registry: one record per running application the model tracks, keyed by
// process id.
#pragma once

#include "QvnShared/StateInfo.h"
#include "platform/AXUIElement.h"

#include <cstdint>
#include <string>

namespace qvnshared {

// An accessibility element handle; copying it is the retain, dropping it the release.
using AXUIElementRef = platform::AXUIElement;

class AppInfo : public StateInfo {
public:
    // Registers the application when the pid is new (creating its accessibility element), or
    // overwrites the bundle identifier and name of the one registered; pid 0 makes a plain value.
    AppInfo(int pid, std::string bundle, std::string name);
    AppInfo(const AppInfo& other) = default;
    AppInfo& operator=(const AppInfo& other) = default;

    static bool doesExist(int pid);
    static std::string getBundle(int pid);
    static AppInfo getAppInfo(int pid);
    // Forgets the application and every window registered for it.
    static void eraseContainerEntry(int pid);

    // The registered record's element; null for an unregistered object.
    AXUIElementRef getAppElement() const;

    int32_t processID = 0;
    std::string bundle;
    std::string name;
    AXUIElementRef appElement;

    static uint64_t keyFor(int pid) { return static_cast<uint64_t>(static_cast<int64_t>(pid)); }
};

} // namespace qvnshared
