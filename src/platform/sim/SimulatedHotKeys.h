#pragma once

// The simulated desktop's hot-key service: it records what is registered and lets a test press
// a combination. A test can also make a combination "held by another program", so that
// registering it is refused as a real window system would.

#include "platform/GlobalHotKey.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace platform::sim {

class SimulatedHotKeys : public HotKeyBackend {
public:
    static SimulatedHotKeys& shared();

    struct Registration {
        uint64_t id;
        uint32_t keyCode;
        ModifierFlags modifiers;
    };

    HotKeyInstallation install(uint32_t keyCode, ModifierFlags modifiers,
                               std::function<void()> onKeyDown) override;
    void uninstall(uint64_t id) override;

    // The live registrations, oldest first.
    std::vector<Registration> registrations() const;
    bool isRegistered(uint32_t keyCode, ModifierFlags modifiers) const;

    // Runs the key-down handler of every registration of the combination, like the window
    // system does for a press; other modifier flags than the four hotkey ones are ignored.
    // Answers how many handlers ran.
    int press(uint32_t keyCode, ModifierFlags modifiers);

    void holdByAnotherProgram(uint32_t keyCode, ModifierFlags modifiers);

private:
    struct Entry {
        Registration registration;
        std::function<void()> onKeyDown;
    };
    std::vector<Entry> entries_;
    std::set<std::pair<uint32_t, uint32_t>> heldElsewhere_;
    uint64_t nextId_ = 1;
};

} // namespace platform::sim
