#include "QvnShared/AppInfo.h"

#include "QvnShared/ModelState.h"
#include "QvnShared/WinInfo.h"

namespace qvnshared {

namespace {

const AppInfo* find(uint64_t key) {
    if (key == 0) {
        return nullptr;
    }
    auto& map = detail::modelState().appInfoMap;
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

AppInfo::AppInfo(int pid, std::string bundle, std::string name)
    : processID(pid)
    , bundle(std::move(bundle))
    , name(std::move(name)) {
    key = keyFor(pid);
    if (key == 0) {
        return;
    }
    auto& map = detail::modelState().appInfoMap;
    auto it = map.find(key);
    if (it != map.end()) {
        it->second.bundle = this->bundle;
        it->second.name = this->name;
        return;
    }
    appElement = platform::AXUIElementCreateApplication(pid);
    map.emplace(key, *this);
}

bool AppInfo::doesExist(int pid) {
    return find(keyFor(pid)) != nullptr;
}

std::string AppInfo::getBundle(int pid) {
    const AppInfo* stored = find(keyFor(pid));
    return stored ? stored->bundle : std::string();
}

AppInfo AppInfo::getAppInfo(int pid) {
    const AppInfo* stored = find(keyFor(pid));
    return stored ? *stored : detail::modelState().noAppInfo;
}

AXUIElementRef AppInfo::getAppElement() const {
    const AppInfo* stored = find(key);
    return stored ? stored->appElement : AXUIElementRef();
}

void AppInfo::eraseContainerEntry(int pid) {
    const uint64_t appKey = keyFor(pid);
    if (find(appKey) == nullptr) {
        return;
    }
    for (uint64_t windowKey : WinInfo::getAllKeys()) {
        const auto windowID = static_cast<unsigned int>(windowKey);
        if (windowID != 0 && WinInfo::getProcessID(windowID) == pid) {
            WinInfo::eraseContainerEntry(windowID);
        }
    }
    // Dropping the stored handle releases the element.
    detail::modelState().appInfoMap.erase(appKey);
}

} // namespace qvnshared
