#include "qvncore/Storable.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace qvncore {

namespace {
std::string demangledTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}
} // namespace

std::string Storable::baseKey() const {
    std::string key;
    if (parent_) {
        key = parent_->key() + "::";
    }
    return key + demangledTypeName(typeid(*this));
}

std::string Storable::key() const {
    return baseKey() + "::" + name();
}

std::ostream& operator<<(std::ostream& out, const Storable& storable) {
    return out << storable.textForm();
}

} // namespace qvncore
