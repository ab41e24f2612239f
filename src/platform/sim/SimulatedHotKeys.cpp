#include "platform/sim/SimulatedHotKeys.h"

#include "platform/SharedInstances.h"

#include <algorithm>

namespace platform::sim {

namespace {
std::pair<uint32_t, uint32_t> combination(uint32_t keyCode, ModifierFlags modifiers) {
    return {keyCode, static_cast<uint32_t>(modifiers & hotkeyModifierMask)};
}
} // namespace

SimulatedHotKeys& SimulatedHotKeys::shared() {
    return SharedInstances::get<SimulatedHotKeys>();
}

HotKeyInstallation SimulatedHotKeys::install(uint32_t keyCode, ModifierFlags modifiers,
                                             std::function<void()> onKeyDown) {
    if (heldElsewhere_.contains(combination(keyCode, modifiers))) {
        return {0, "another program holds it", true};
    }
    const uint64_t id = nextId_++;
    entries_.push_back({{id, keyCode, modifiers & hotkeyModifierMask}, std::move(onKeyDown)});
    return {id, {}};
}

void SimulatedHotKeys::uninstall(uint64_t id) {
    std::erase_if(entries_, [id](const Entry& entry) { return entry.registration.id == id; });
}

std::vector<SimulatedHotKeys::Registration> SimulatedHotKeys::registrations() const {
    std::vector<Registration> out;
    for (const auto& entry : entries_) {
        out.push_back(entry.registration);
    }
    return out;
}

bool SimulatedHotKeys::isRegistered(uint32_t keyCode, ModifierFlags modifiers) const {
    const auto wanted = combination(keyCode, modifiers);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return combination(entry.registration.keyCode, entry.registration.modifiers) == wanted;
    });
}

int SimulatedHotKeys::press(uint32_t keyCode, ModifierFlags modifiers) {
    const auto wanted = combination(keyCode, modifiers);
    // Handlers may register or end registrations: collect the ids first.
    std::vector<uint64_t> ids;
    for (const auto& entry : entries_) {
        if (combination(entry.registration.keyCode, entry.registration.modifiers) == wanted) {
            ids.push_back(entry.registration.id);
        }
    }
    int ran = 0;
    for (uint64_t id : ids) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [id](const Entry& entry) { return entry.registration.id == id; });
        if (it != entries_.end() && it->onKeyDown) {
            auto handler = it->onKeyDown;
            handler();
            ++ran;
        }
    }
    return ran;
}

void SimulatedHotKeys::holdByAnotherProgram(uint32_t keyCode, ModifierFlags modifiers) {
    heldElsewhere_.insert(combination(keyCode, modifiers));
}

} // namespace platform::sim
