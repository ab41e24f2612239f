#include "qvncore/ApplicationConfiguration.h"

#include "qvncore/StoredText.h"

namespace qvncore {

ApplicationConfiguration::ApplicationConfiguration(const ConfigurationLayout& layout)
    : Storable(nullptr) {
    for (const auto& category : layout) {
        categories_.emplace_back(category.type, std::make_unique<Category>(this, category));
    }
    absent_ =
        std::make_unique<Category>(this, CategoryDefinition{CategoryType{-1}, "absent", "", {}});
}

std::string ApplicationConfiguration::textForm() const {
    return storedtext::dump(nlohmann::json{{"categories", categories_.size()}});
}

Category& ApplicationConfiguration::operator[](CategoryType type) {
    for (auto& [categoryType, category] : categories_) {
        if (categoryType == type) {
            return *category;
        }
    }
    return *absent_;
}

std::vector<std::pair<CategoryType, Category*>>
ApplicationConfiguration::categoriesEntries() const {
    std::vector<std::pair<CategoryType, Category*>> entries;
    entries.reserve(categories_.size());
    for (const auto& [type, category] : categories_) {
        entries.emplace_back(type, category.get());
    }
    return entries;
}

void ApplicationConfiguration::load() {
    for (auto& entry : categories_) {
        entry.second->load();
    }
}

void ApplicationConfiguration::resetToDefaults() {
    for (auto& entry : categories_) {
        entry.second->resetToDefaults();
    }
}

} // namespace qvncore
