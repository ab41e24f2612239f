#include "qvncore/FeatureFlags.h"

#include "qvncore/Settings.h"

#include <map>
#include <mutex>

namespace qvncore {

namespace {
struct FlagTable {
    std::mutex mutex;
    std::map<Feature, FeatureFlag::State> states;
    std::map<Feature, bool> beta;
};

FlagTable& table() {
    static FlagTable t;
    return t;
}
} // namespace

std::string FeatureFlag::stateToString(State state) {
    switch (state) {
    case State::enabled:
        return "enabled";
    case State::disabled:
        return "disabled";
    case State::hidden:
        return "hidden";
    }
    return "unknown";
}

FeatureFlag::State FeatureFlags::featureState(Feature feature) {
    {
        std::lock_guard lock(table().mutex);
        auto it = table().states.find(feature);
        if (it != table().states.end()) {
            return it->second;
        }
    }
    const std::string stored = Settings::settings().readString(stateKey(feature), "");
    if (stored == "1") {
        return FeatureFlag::State::disabled;
    }
    if (stored == "2") {
        return FeatureFlag::State::hidden;
    }
    return FeatureFlag::State::enabled;
}

bool FeatureFlags::featureBeta(Feature feature) {
    {
        std::lock_guard lock(table().mutex);
        auto it = table().beta.find(feature);
        if (it != table().beta.end()) {
            return it->second;
        }
    }
    return Settings::settings().read<bool>(betaKey(feature), true);
}

std::string FeatureFlags::stateKey(Feature feature) {
    return "qvncore::FeatureFlags::" + std::to_string(static_cast<int>(feature)) + "::state";
}

std::string FeatureFlags::betaKey(Feature feature) {
    return "qvncore::FeatureFlags::" + std::to_string(static_cast<int>(feature)) + "::beta";
}

void FeatureFlags::setFeatureState(Feature feature, FeatureFlag::State state) {
    std::lock_guard lock(table().mutex);
    table().states[feature] = state;
}

void FeatureFlags::setFeatureBeta(Feature feature, bool beta) {
    std::lock_guard lock(table().mutex);
    table().beta[feature] = beta;
}

void FeatureFlags::reset() {
    std::lock_guard lock(table().mutex);
    table().states.clear();
    table().beta.clear();
}

} // namespace qvncore
