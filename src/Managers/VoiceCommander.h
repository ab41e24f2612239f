#pragma once

// Connects the core library's voice commands to the command dispatcher while the voice-commands
// settings group is on. Recognised commands arrive on the core's listening thread and run on
// the main thread. Main thread only.

#include "Managers/SettingsGroupToggleObserver.h"
#include "qvncore/VoiceCommander.h"

#include <optional>
#include <string>

class VoiceCommander {
public:
    static VoiceCommander& shared();
    VoiceCommander();
    ~VoiceCommander();
    VoiceCommander(const VoiceCommander&) = delete;
    VoiceCommander& operator=(const VoiceCommander&) = delete;

    bool isSubscribed() const { return isSubscribed_; }
    qvncore::VoiceCommander::Callback callback() const { return callback_; }

    void subscribe();
    void unsubscribe();

    // What the core calls for every recognised command, on its own thread: the parameter's
    // bytes become text (invalid sequences replaced) and the command runs on the main thread.
    static void handleCommand(qvncore::VoiceCommander::Command command,
                              const std::string& parameter);

private:
    bool isSubscribed_ = false;
    qvncore::VoiceCommander::Callback callback_ = nullptr;
    std::optional<SettingsGroupToggleObserver> groupObserver_;
};
