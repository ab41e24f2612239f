#pragma once

// Runs one command value (from a voice command or a hotkey) as an action of the system: the
// Explorer, workspace switching, opening a workspace by its spoken name, the panel arrangement,
// the desktop layer and dimming. Main thread only.

#include "qvncore/VoiceCommander.h"

#include <cstdint>
#include <string>

class CommandDispatcher {
public:
    static CommandDispatcher& shared();

    // Any value, also one outside the known commands (logged as unknown).
    void execute(int32_t command, const std::string& parameter);
    void execute(qvncore::VoiceCommander::Command command, const std::string& parameter) {
        execute(static_cast<int32_t>(command), parameter);
    }

    // Opens the first saved workspace whose name has the same comparison key as `name`.
    void navigateToWorkspace(const std::string& name);

    // Lower case, trimmed, split at everything but letters, marks and digits of any script, the
    // parts joined by one space; composed to canonical form so equal keys compare equal.
    static std::string normalizeWorkspaceLookupName(const std::string& name);
};
