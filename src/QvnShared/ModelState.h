// The process-wide state behind the model's static operations: the three registries with their
// sentinels, the z-order counter, the arrangement count and rectangle, the arrangement geometry
// and the stepper table. Internal to the model; callers go through AppInfo, WinInfo, PanInfo,
// ArrangementRects and Stepper.
//
// Plain maps without locks, used from the main thread only. The state is rebuilt empty by every
// reset of the shared instances, so each test starts from the model of a fresh process.
#pragma once

#include "QvnShared/AppInfo.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qvnshared::detail {

struct StepperEntry {
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 0;
    int32_t initial = 0;
    int32_t position = 0;
};

// What `ArrangementRects::display` sets for every instance.
struct ArrangementGeometry {
    Rect screenRect;
    Rect minRect;
    Rect newRect;
    Rect gapRect;
};

struct ModelState {
    // Sentinels first: they draw the first unique ids of a fresh model.
    AppInfo noAppInfo{0, "", ""};
    WinInfo noWinInfo{0, "", 0, 0, "", "", CGRect()};
    PanInfo noPanInfo{0, 0, 0, false, false, Rect()};

    std::unordered_map<uint64_t, AppInfo> appInfoMap;
    std::unordered_map<uint64_t, WinInfo> winInfoMap;
    std::unordered_map<uint64_t, PanInfo> panInfoMap;

    uint64_t globalZOrderCounter = 0;
    int32_t arrangementCount = 0;
    Rect arrangementRect;

    std::array<StepperEntry, 2> steppers{{{0, 100, 20, 60, 60}, {80, 100, 4, 100, 100}}};

    // Describes the main display from the first time anything reads it (see geometry()).
    std::optional<ArrangementRects> startupArrangement;
    bool startupDisplayDone = false;
    ArrangementGeometry geometryStatics;
};

ModelState& modelState();

// The arrangement geometry, after the start-up instance has described the main display.
ArrangementGeometry& geometry();
// The start-up planner (`PanInfo::arrangementRects`).
ArrangementRects& startupArrangement();
void resetUniqueIDCounter();

// Ids of the registered arrangement panels up to `maxSlot` (by default all of them, whatever the
// arrangement count says), in slot order. Bounded by what is registered, so a huge count costs
// nothing.
std::vector<uint64_t> registeredArrangementKeys(uint64_t maxSlot = UINT64_MAX);

// Tells PanInfo's change observer that the panels changed.
void panelsChanged();

} // namespace qvnshared::detail
