#pragma once

// What the crash flow and the core library's error reports ask of the system-error dialog: show
// a title and a message with the log folder and, when given, a way to continue. The dialog
// reports nothing back.
//
// The dialog is a screen, above the services that report errors: the application installs it
// at launch (ScreenPresenters). Without one a report is only logged.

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
    // Calls `next` once no report is shown or waits to be: at once when none is, else after the
    // last one was continued (never, when the program is quit from it). Start-up shows its own
    // dialogs only then, so one dialog at a time asks the user something.
    virtual void whenAnswered(std::function<void()> next) { next(); }
    // The reports under `title` that have come right since (the store they spoke of works
    // again): one shown goes as if continued, and waiting ones are dropped, their Continue run
    // as the user's would. A report without a way to continue stays.
    virtual void withdraw(const std::string& title) { (void)title; }

    // The dialog `provider` answers is the one shown from now on; asked each time, so it may
    // be built on first use. A shared-instance reset forgets it.
    static void install(std::function<SystemErrorDialog&()> provider);
    // The installed dialog; none before install().
    static SystemErrorDialog* installed();
};
