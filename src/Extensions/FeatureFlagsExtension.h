#pragma once

// Application-side helpers on the core library's feature flags.

#include "qvncore/FeatureFlags.h"

#include <functional>

namespace FeatureFlagsExtension {

// Runs `body` only while the feature is enabled (not while it is disabled or hidden).
inline void enabled(qvncore::Feature feature, const std::function<void()>& body) {
    if (qvncore::FeatureFlags::featureState(feature) == qvncore::FeatureFlag::State::enabled &&
        body) {
        body();
    }
}

} // namespace FeatureFlagsExtension
