#include "QvnShared/ModelState.h"

#include "platform/SharedInstances.h"

#include <algorithm>
#include <memory>

namespace qvnshared::detail {

namespace {

std::unique_ptr<ModelState>& statePointer() {
    // Never destroyed at exit: the handles in the registries must not be released after the
    // platform they belong to is gone. Resets destroy it while everything is still alive.
    static auto* state = new std::unique_ptr<ModelState>();
    return *state;
}

void rebuild() {
    statePointer().reset();
    resetUniqueIDCounter();
    statePointer() = std::make_unique<ModelState>();
}

ModelState& ensureState() {
    auto& state = statePointer();
    if (!state) {
        platform::SharedInstances::addResetHook(&rebuild);
        state = std::make_unique<ModelState>();
    }
    return *state;
}

// The model exists, empty, before any other code of the program runs, so its sentinels draw the
// first unique ids.
[[maybe_unused]] const bool builtAtStart = (ensureState(), true);

} // namespace

ModelState& modelState() {
    return ensureState();
}

ArrangementGeometry& geometry() {
    ModelState& state = modelState();
    if (!state.startupDisplayDone) {
        state.startupDisplayDone = true;
        // Describes the main display; its `display` comes back here for the statics.
        state.startupArrangement.emplace(Rect());
    }
    return state.geometryStatics;
}

ArrangementRects& startupArrangement() {
    geometry();
    return *modelState().startupArrangement;
}

std::vector<uint64_t> registeredArrangementKeys(uint64_t maxSlot) {
    const auto& panels = modelState().panInfoMap;
    std::vector<uint64_t> keys;
    // Whichever is smaller: looking up each slot, or walking every registered panel.
    if (maxSlot <= panels.size()) {
        for (uint64_t slot = 1; slot <= maxSlot; ++slot) {
            const uint64_t id = PanInfo::panelIDFromArrangementID(slot);
            if (panels.contains(id)) {
                keys.push_back(id);
            }
        }
        return keys;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ordered;
    for (const auto& [key, panel] : panels) {
        if (panel.arrangementID != 0 && panel.arrangementID <= maxSlot) {
            ordered.emplace_back(panel.arrangementID, key);
        }
    }
    std::sort(ordered.begin(), ordered.end());
    keys.reserve(ordered.size());
    for (const auto& entry : ordered) {
        keys.push_back(entry.second);
    }
    return keys;
}

} // namespace qvnshared::detail
