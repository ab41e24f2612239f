#pragma once

// The alert that tells the user the core library rejected a value (a qvncore::Validation). The
// alert is a screen (Components/ValidationErrorAlert), so the workspace operations reach it
// through this hook, which the application installs at launch (ScreenPresenters). Without one
// the caller logs the rejection.

#include "qvncore/Validation.h"

#include <QString>

#include <functional>

class ValidationAlertPresenter {
public:
    // Shows the alert and returns at once: the caller does not wait for the user.
    using Present =
        std::function<void(const qvncore::Validation& validation, const QString& title)>;

    // From now on; a shared-instance reset forgets it.
    static void install(Present present);
    // Hands the rejection to the installed alert; false when there is none.
    static bool present(const qvncore::Validation& validation, const QString& title);
};
