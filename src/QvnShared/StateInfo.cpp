#include "QvnShared/StateInfo.h"

#include <atomic>

namespace qvnshared {

namespace {
constinit std::atomic<uint64_t> uniqueIDCounter{1};
} // namespace

StateInfo::StateInfo()
    : uniqueID(nextUniqueID()) {}

StateInfo::StateInfo(const StateInfo& other)
    : uniqueID(nextUniqueID()) {
    uniqueID = other.uniqueID;
    key = other.key;
}

uint64_t StateInfo::nextUniqueID() {
    return uniqueIDCounter.fetch_add(1, std::memory_order_seq_cst);
}

uint64_t StateInfo::combine_hash(uint64_t seed, uint64_t value) {
    return seed ^ (value + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

namespace detail {

// Declared in ModelState.h: a fresh model starts handing out ids at 1 again.
void resetUniqueIDCounter() {
    uniqueIDCounter.store(1, std::memory_order_seq_cst);
}

} // namespace detail

} // namespace qvnshared
