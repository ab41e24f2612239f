#include "Managers/Tooltips.h"

#include "Managers/SettingsManager.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

using qvncore::CategoryType;
using qvncore::SettingsGroupType;

Tooltips& Tooltips::shared() {
    return platform::SharedInstances::get<Tooltips>();
}

Tooltips::Tooltips() {
    enable(SettingsManager::shared().isGroupEnabled(CategoryType::visual,
                                                    SettingsGroupType::tooltips));
    observer_.emplace(SettingsGroupType::tooltips, [this](bool on) { enable(on); });
}

void Tooltips::enable(bool value) {
    if (enabled_ != value) {
        enabled_ = value;
        emit enabledChanged(value);
    }
    qvncore::Logger::info(std::string("[Tooltips] ") + (value ? "enabled" : "disabled"));
}
