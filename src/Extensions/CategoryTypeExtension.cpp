#include "Extensions/CategoryTypeExtension.h"

#include "Managers/SettingsManager.h"

namespace CategoryTypeExtension {

std::vector<qvncore::CategoryType> allCases() {
    std::vector<qvncore::CategoryType> types;
    for (const auto& entry : SettingsManager::shared().config.categoriesEntries()) {
        types.push_back(entry.first);
    }
    return types;
}

std::string label(qvncore::CategoryType type) {
    return SettingsManager::shared().config[type].label();
}

std::string icon(qvncore::CategoryType type) {
    switch (qvncore::toInt(type)) {
    case 0:
        return "speaker.wave.2";
    case 1:
        return "eye";
    case 2:
        return "gearshape.2";
    case 3:
        return "flask";
    default:
        return "questionmark.circle";
    }
}

} // namespace CategoryTypeExtension
