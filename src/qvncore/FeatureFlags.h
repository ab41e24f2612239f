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

class FeatureFlags {
public:
    // Enabled unless the configuration says otherwise.
    static FeatureFlag::State featureState(Feature feature);
    static bool featureBeta(Feature feature);

    static void setFeatureState(Feature feature, FeatureFlag::State state);
    static void setFeatureBeta(Feature feature, bool beta);
    // Back to the defaults; the core library does this when it starts.
    static void reset();
};

} // namespace qvncore
