#include "ExplorerTabs/FirstSaveConfirmation.h"

#include "platform/SharedInstances.h"

namespace {
struct FirstSaveConfirmationProvider {
    std::function<FirstSaveConfirmation&()> provider;
};
} // namespace

void FirstSaveConfirmation::install(std::function<FirstSaveConfirmation&()> provider) {
    platform::SharedInstances::get<FirstSaveConfirmationProvider>().provider = std::move(provider);
}

FirstSaveConfirmation* FirstSaveConfirmation::installed() {
    const auto& state = platform::SharedInstances::get<FirstSaveConfirmationProvider>();
    return state.provider ? &state.provider() : nullptr;
}
