#include "Components/HotkeyRecorderViewModel.h"

#include "Managers/HotkeyManager.h"
#include "platform/SharedInstances.h"

HotkeyRecorderViewModel& HotkeyRecorderViewModel::shared() {
    return platform::SharedInstances::get<HotkeyRecorderViewModel>();
}

void HotkeyRecorderViewModel::setActiveRecorderID(std::optional<QUuid> id) {
    if (activeRecorderID_ == id) {
        return;
    }
    activeRecorderID_ = id;
    emit activeRecorderIDChanged();
}

void HotkeyRecorderViewModel::stopRecording(const QUuid& id) {
    if (activeRecorderID_ != id) {
        return;
    }
    setActiveRecorderID(std::nullopt);
    HotkeyManager::shared().resume();
}
