#include "qvncore/AdapterIdentifiers.h"

namespace qvncore::adapters {

std::string chromiumAdapterID() {
    return QUORVANE_CHROMIUM_ADAPTER_ID;
}

std::string firefoxAdapterID() {
    return QUORVANE_FIREFOX_ADAPTER_ID;
}

std::string firefoxAdapterSlug() {
    return QUORVANE_FIREFOX_ADAPTER_SLUG;
}

std::string chromiumStoreHost() {
    return QUORVANE_CHROMIUM_STORE_HOST;
}

std::string firefoxStoreHost() {
    return QUORVANE_FIREFOX_STORE_HOST;
}

} // namespace qvncore::adapters
