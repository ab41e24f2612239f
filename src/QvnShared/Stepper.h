// A small process-wide table of bounded step positions that wrap around at their ends.
#pragma once

#include <cstdint>

namespace qvnshared {

enum class StepperType : int32_t {
    standard = 0,
    // The blur windows' level; their alpha is position / 100.
    blur = 1,
};

class Stepper {
public:
    static int getPosition(StepperType type);
    // Below the minimum wraps to the maximum, above the maximum to the minimum.
    static int setPosition(StepperType type, int position);
    // The index is clamped to 0 ... max / step and its position stored through setPosition.
    static int setIndex(StepperType type, int index);
    // The largest index whose position lies within the range ((max - min) / step).
    static int getLastIndex(StepperType type);
};

} // namespace qvnshared
