#pragma once

// What the workspace list asks before the user's first save: whether to go on. The first-save
// dialog (a screen) implements it, and the application installs it at launch
// (ScreenPresenters); WorkspacesTabViewModel::ensureFirstSaveConfirmation() asks it.

#include <qcoro/qcorotask.h>

#include <functional>

class FirstSaveConfirmation {
public:
    virtual ~FirstSaveConfirmation() = default;

    // Answers once the user chooses: true to go on. One prompt at a time; a second request
    // while one waits answers false at once.
    virtual QCoro::Task<bool> prompt() = 0;

    // The confirmation `provider` answers is the one asked from now on; asked each time, so it
    // may be built on first use. A shared-instance reset forgets it.
    static void install(std::function<FirstSaveConfirmation&()> provider);
    // The installed confirmation; none before install().
    static FirstSaveConfirmation* installed();
};
