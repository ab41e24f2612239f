#pragma once

// What the crash flow asks of the system-error dialog: show a title and a message with the log
// folder and, when given, a way to continue. The dialog reports nothing back.

#include <functional>
#include <optional>
#include <string>

class SystemErrorDialog {
public:
    virtual ~SystemErrorDialog() = default;

    // With `onContinue` the dialog offers "Quit" and "Continue" (which hides the dialog and then
    // calls it); without, only "Quit Quorvane".
    virtual void show(const std::string& title, const std::string& message,
                      const std::optional<std::string>& logPath,
                      std::function<void()> onContinue) = 0;
};
