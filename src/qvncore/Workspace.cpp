#include "qvncore/Workspace.h"

#include "qvncore/Core.h"

namespace qvncore {

std::string Workspace::getApplicationConfigurationValue(WorkspaceSetting setting) const {
    switch (setting) {
    case WorkspaceSetting::dimLevel: {
        return Core::applicationConfiguration()[CategoryType::visual]
                                               [SettingsGroupType::focalRegion]
                                               [ApplicationSettingKey::dimLevel]
                                                   .value();
    }
    case WorkspaceSetting::useApplicationAudioSettings:
    case WorkspaceSetting::useApplicationVisualSettings:
    case WorkspaceSetting::storage:
        return {};
    }
    return {};
}

} // namespace qvncore
