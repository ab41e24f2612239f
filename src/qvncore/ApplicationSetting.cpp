#include "qvncore/ApplicationSetting.h"

#include "qvncore/Logger.h"
#include "qvncore/StoredText.h"

namespace qvncore {

ApplicationSetting::ApplicationSetting(const Storable* parent, SettingDefinition definition)
    : Storable(parent)
    , definition_(std::move(definition))
    , value_(definition_.defaultValue) {}

std::string ApplicationSetting::textForm() const {
    return storedtext::dump(nlohmann::json{{"value", value_}});
}

void ApplicationSetting::restore(const std::string& storedText) {
    const auto object = storedtext::parseObject(storedText);
    if (!object || !object->contains("value") || !(*object)["value"].is_string()) {
        Logger::warn("Core: ignoring the unreadable stored value of " + key());
        value_ = definition_.defaultValue;
        return;
    }
    value_ = (*object)["value"].get<std::string>();
}

} // namespace qvncore
