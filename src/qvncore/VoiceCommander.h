#pragma once

// Spoken commands. While recording, the microphone is listened to and every recognised phrase is
// reported to the subscribers as a command value with a text parameter.

#include <cstdint>

namespace qvncore {

class VoiceCommander {
public:
    enum class Command : int32_t {
        toggleExplorer = 0,
        closeExplorer = 1,
        previousWorkspace = 2,
        nextWorkspace = 3,
        navigateToWorkspace = 4,
        onePanel = 5,
        twoPanels = 6,
        threePanels = 7,
        noPanels = 8,
        focusDesktop = 9,
        openPermissions = 10,
        cycleDimming = 11,
        unknown = 12,
    };
};

} // namespace qvncore
