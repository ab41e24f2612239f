#pragma once

// A first-save confirmation that the test answers, for the tests of the services, which run
// without the screens. install() puts it where the program has the first-save dialog; like the
// dialog it asks one prompt at a time and refuses a second one while the first waits.

#include "ExplorerTabs/FirstSaveConfirmation.h"

#include <functional>

namespace quorvane::testing {

class ScriptedFirstSaveConfirmation : public FirstSaveConfirmation {
public:
    // The shared instance, installed as the program's confirmation.
    static ScriptedFirstSaveConfirmation& install();

    QCoro::Task<bool> prompt() override;

    bool isWaiting() const { return static_cast<bool>(completion_); }
    int promptCount() const { return promptCount_; }
    // Answers the waiting prompt (on a fresh main-queue block, as the dialog does).
    void answer(bool value);

private:
    std::function<void(bool)> completion_;
    int promptCount_ = 0;
};

} // namespace quorvane::testing
