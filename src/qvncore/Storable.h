#pragma once

// Base of the configuration objects. Each object has a key that names it in the settings store:
// the chain of its parents' keys, its own type and its name, for example
// "qvncore::ApplicationConfiguration::application::qvncore::Category::visual::...".

#include <ostream>
#include <string>

namespace qvncore {

class Storable {
public:
    explicit Storable(const Storable* parent = nullptr)
        : parent_(parent) {}
    virtual ~Storable() = default;
    Storable(const Storable&) = delete;
    Storable& operator=(const Storable&) = delete;

    const Storable* parent() const { return parent_; }

    virtual std::string name() const = 0;
    // What `operator<<` writes and what the settings store keeps for the object.
    virtual std::string textForm() const = 0;

    // The parent's key and "::" when there is a parent, then the object's demangled type name.
    std::string baseKey() const;
    // baseKey() + "::" + name().
    std::string key() const;

private:
    const Storable* parent_;
};

std::ostream& operator<<(std::ostream& out, const Storable& storable);

} // namespace qvncore
