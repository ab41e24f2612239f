#include "platform/GlobalHotKey.h"

#include "platform/InstalledBackend.h"
#include "platform/sim/SimulatedHotKeys.h"

namespace platform {

HotKeyBackend& GlobalHotKey::backend() {
    if (HotKeyBackend* backend = installedBackend<HotKeyBackend>().load()) {
        return *backend;
    }
    return sim::SimulatedHotKeys::shared();
}

void GlobalHotKey::setBackend(HotKeyBackend* backend) {
    installedBackend<HotKeyBackend>().store(backend);
}

GlobalHotKey::GlobalHotKey(uint32_t keyCode, ModifierFlags modifiers)
    : keyCode_(keyCode)
    , modifiers_(modifiers)
    , backend_(&backend())
    , backendAlive_(backend_->lifetime()) {
    auto installation = backend_->install(
        keyCode, modifiers & hotkeyModifierMask, [handler = std::weak_ptr<Handler>(handler_)] {
            if (auto current = handler.lock(); current && *current) {
                // A copy: the handler may end this very registration.
                Handler run = *current;
                run();
            }
        });
    id_ = installation.id;
    refusal_ = std::move(installation.refusal);
    heldByAnotherProgram_ = installation.heldByAnotherProgram;
}

GlobalHotKey::~GlobalHotKey() {
    if (id_ != 0 && !backendAlive_.expired()) {
        backend_->uninstall(id_);
    }
}

} // namespace platform
