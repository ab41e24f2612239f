#include "platform/DockTile.h"

#include "platform/SharedInstances.h"

#include <mutex>

namespace platform {

namespace {

struct DockTileState {
    std::mutex mutex;
    std::optional<std::string> label;
    int displays = 0;
};

DockTileState& state() {
    static DockTileState* s = [] {
        auto* created = new DockTileState();
        SharedInstances::addResetHook([created] {
            std::lock_guard lock(created->mutex);
            created->label.reset();
            created->displays = 0;
        });
        return created;
    }();
    return *s;
}

} // namespace

void DockTile::setBadgeLabel(std::optional<std::string> label) {
    std::lock_guard lock(state().mutex);
    state().label = std::move(label);
}

std::optional<std::string> DockTile::badgeLabel() {
    std::lock_guard lock(state().mutex);
    return state().label;
}

void DockTile::display() {
    std::lock_guard lock(state().mutex);
    ++state().displays;
}

int DockTile::displayCount() {
    std::lock_guard lock(state().mutex);
    return state().displays;
}

} // namespace platform
