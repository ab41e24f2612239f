// Conversions of foreign floating-point values (window-system geometry, values read from other
// processes) into the fixed-width integers of the desktop model. They never invoke undefined
// behaviour, whatever the input: a value that cannot be represented saturates instead.
#pragma once

#include <cstdint>

namespace platform {

// Truncates toward zero (3.7 -> 3, -3.7 -> -3). NaN and both infinities give 0, since they carry
// no usable magnitude; a finite value whose truncation lies beyond the int32 range gives
// INT32_MIN or INT32_MAX.
int32_t saturatingInt32(double value);

// Same rules for window numbers, which are unsigned: anything that truncates below zero gives 0
// and anything beyond the range gives UINT32_MAX.
uint32_t saturatingUInt32(double value);

} // namespace platform
