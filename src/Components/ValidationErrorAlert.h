#pragma once

// Turns the core library's rejection of a value (a qvncore::Validation) into one modal warning
// alert that names each rejected setting with its message.

#include "qvncore/Validation.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QMessageBox;

class ValidationErrorAlert {
public:
    // Shows the alert and returns once the user has closed it. Main thread. An empty result
    // still gives an alert (callers show one only for a rejection).
    static void show(const qvncore::Validation& validation, const QString& title);
    // Shows the alert and returns at once; the alert deletes itself once closed. Main thread.
    static void open(const qvncore::Validation& validation, const QString& title);

    // The alert that show() runs, not yet shown.
    static std::unique_ptr<QMessageBox> makeAlert(const qvncore::Validation& validation,
                                                  const QString& title);

    // The user-facing name of a setting; "Unknown Setting" for one this alert does not know.
    static QString settingName(qvncore::WorkspaceSetting setting);

private:
    using Pair = std::pair<QString, QString>;
    static QString message(const std::vector<Pair>& pairs);
};
