#pragma once

#include <string>

namespace qvncore {

enum class Feature {
    desktopPanels = 0,
};

struct FeatureFlag {
    enum class State {
        enabled = 0,
        disabled = 1,
        hidden = 2,
    };
    static std::string stateToString(State state);
};

// A feature's state comes from the core's settings store (keys below), enabled when nothing is
// stored there. The desktop panels are in beta in this release, so a feature counts as in beta
// unless the store says "0": the settings rows tagged Beta then take input like any other.
// `setFeatureState`/`setFeatureBeta` override the stored values for this run only; `reset` drops
// the overrides (the core does this when it starts).
class FeatureFlags {
public:
    static FeatureFlag::State featureState(Feature feature);
    // Whether the feature's state is "enabled" (neither disabled nor hidden).
    static bool isEnabled(Feature feature) {
        return featureState(feature) == FeatureFlag::State::enabled;
    }
    static bool featureBeta(Feature feature);

    static void setFeatureState(Feature feature, FeatureFlag::State state);
    static void setFeatureBeta(Feature feature, bool beta);
    static void reset();

    // Settings-store keys of the stored state ("0", "1" or "2") and beta flag ("1" or "0").
    static std::string stateKey(Feature feature);
    static std::string betaKey(Feature feature);
};

} // namespace qvncore
