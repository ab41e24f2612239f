#include "Managers/VoiceCommander.h"

#include "Managers/CommandDispatcher.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <QString>

VoiceCommander& VoiceCommander::shared() {
    return platform::SharedInstances::get<VoiceCommander>();
}

VoiceCommander::VoiceCommander() {
    groupObserver_.emplace(qvncore::SettingsGroupType::voiceCommands, [this](bool on) {
        if (on) {
            subscribe();
        } else {
            unsubscribe();
        }
    });
}

VoiceCommander::~VoiceCommander() {
    // The listening thread must not report into instances that are going away.
    if (isSubscribed_) {
        qvncore::VoiceCommander::stopRecording();
        qvncore::VoiceCommander::unsubscribe(callback_);
    }
}

void VoiceCommander::handleCommand(qvncore::VoiceCommander::Command command,
                                   const std::string& parameter) {
    const std::string text =
        QString::fromUtf8(parameter.data(), static_cast<qsizetype>(parameter.size())).toStdString();
    platform::dispatch::MainQueue::async(
        [command, text] { CommandDispatcher::shared().execute(command, text); });
}

void VoiceCommander::subscribe() {
    if (isSubscribed_) {
        return;
    }
    callback_ = &VoiceCommander::handleCommand;
    qvncore::VoiceCommander::subscribe(callback_);
    qvncore::VoiceCommander::startRecording();
    isSubscribed_ = true;
    qvncore::Logger::info("[VoiceCommander] subscribed and started recording");
}

void VoiceCommander::unsubscribe() {
    if (!isSubscribed_ || callback_ == nullptr) {
        return;
    }
    qvncore::VoiceCommander::stopRecording();
    qvncore::VoiceCommander::unsubscribe(callback_);
    callback_ = nullptr;
    isSubscribed_ = false;
    qvncore::Logger::info("[VoiceCommander] stopped recording and unsubscribed");
}
