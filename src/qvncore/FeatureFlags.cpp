#include "qvncore/FeatureFlags.h"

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
    std::lock_guard lock(table().mutex);
    auto it = table().states.find(feature);
    return it == table().states.end() ? FeatureFlag::State::enabled : it->second;
}

bool FeatureFlags::featureBeta(Feature feature) {
    std::lock_guard lock(table().mutex);
    auto it = table().beta.find(feature);
    return it != table().beta.end() && it->second;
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
