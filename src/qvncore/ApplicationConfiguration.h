#pragma once

// The root of the configuration tree: categories, their settings groups and settings. The core
// builds it once and keeps it for the whole run; starting the core loads the stored values into
// it, so references into the tree stay valid across a restart of the core.

#include "qvncore/Category.h"
#include "qvncore/ConfigurationLayout.h"
#include "qvncore/Storable.h"

#include <memory>
#include <utility>
#include <vector>

namespace qvncore {

class ApplicationConfiguration : public Storable {
public:
    using CategoryType = qvncore::CategoryType;

    explicit ApplicationConfiguration(const ConfigurationLayout& layout);

    std::string name() const override { return "application"; }
    std::string textForm() const override;

    // The category of that type; an unknown type answers an empty category without groups.
    Category& operator[](CategoryType type);
    // (type, category) in the core's order.
    std::vector<std::pair<CategoryType, Category*>> categoriesEntries() const;

    // Core internals: read every stored value (absent ones take their defaults), or drop them.
    void load();
    void resetToDefaults();

private:
    std::vector<std::pair<CategoryType, std::unique_ptr<Category>>> categories_;
    std::unique_ptr<Category> absent_;
};

} // namespace qvncore
