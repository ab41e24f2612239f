#include "ExplorerTabs/ValidationAlertPresenter.h"

#include "platform/SharedInstances.h"

namespace {
struct ValidationAlertPresenterState {
    ValidationAlertPresenter::Present present;
};
} // namespace

void ValidationAlertPresenter::install(Present present) {
    platform::SharedInstances::get<ValidationAlertPresenterState>().present = std::move(present);
}

bool ValidationAlertPresenter::present(const qvncore::Validation& validation,
                                       const QString& title) {
    // Copied, so an alert that installs another presenter does not pull the running one away.
    const Present present = platform::SharedInstances::get<ValidationAlertPresenterState>().present;
    if (!present) {
        return false;
    }
    present(validation, title);
    return true;
}
