// Identity shared by every record of the desktop model (applications, windows, panels).
#pragma once

#include <cstdint>

namespace qvnshared {

class StateInfo {
public:
    // Draws a fresh unique id; the record starts unregistered (key 0).
    StateInfo();
    // A copy draws an id like any construction, then takes the source's id and key, so it is
    // indistinguishable from its source and the id it drew is simply skipped.
    StateInfo(const StateInfo& other);
    StateInfo& operator=(const StateInfo& other) = default;
    ~StateInfo() = default;

    // Atomic fetch-and-add on the process-wide counter; the first id handed out is 1. Safe from
    // any thread, unlike everything else in the model.
    static uint64_t nextUniqueID();

    // seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2)), with 64-bit wrap-around.
    static uint64_t combine_hash(uint64_t seed, uint64_t value);

    uint64_t uniqueID = 0;
    // Registry key; 0 means the record is a free-standing value.
    uint64_t key = 0;
};

} // namespace qvnshared
