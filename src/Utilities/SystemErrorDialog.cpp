#include "Utilities/SystemErrorDialog.h"

#include "platform/SharedInstances.h"

namespace {
struct SystemErrorDialogProvider {
    std::function<SystemErrorDialog&()> provider;
};
} // namespace

void SystemErrorDialog::install(std::function<SystemErrorDialog&()> provider) {
    platform::SharedInstances::get<SystemErrorDialogProvider>().provider = std::move(provider);
}

SystemErrorDialog* SystemErrorDialog::installed() {
    const auto& state = platform::SharedInstances::get<SystemErrorDialogProvider>();
    return state.provider ? &state.provider() : nullptr;
}
