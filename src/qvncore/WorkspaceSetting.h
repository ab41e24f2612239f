#pragma once

#include <cstdint>

namespace qvncore {

// Settings a workspace may keep for itself, falling back to the application-wide value.
enum class WorkspaceSetting : int32_t {
    dimLevel = 0,
    useApplicationAudioSettings = 12,
    useApplicationVisualSettings = 13,
    // Not a setting: the key under which a save that could not be written reports why.
    storage = 1000,
};

} // namespace qvncore
