#pragma once

// Where the browser adapters are published: their identifiers and store addresses. They are
// set when the program is built (CMake cache variables QUORVANE_CHROMIUM_ADAPTER_ID, ...); the
// defaults are placeholders of this project's own.

#include <string>

namespace qvncore::adapters {

// The Chromium-family adapter's extension identifier (32 letters a to p): the name of its
// folder under a profile's "Extensions" and its key in the profile's extension settings.
std::string chromiumAdapterID();
// The Firefox adapter's add-on identifier, as a profile's "extensions.json" lists it.
std::string firefoxAdapterID();
// The Firefox add-on store's name for the adapter (the last part of its page's path).
std::string firefoxAdapterSlug();
// Host names of the two stores.
std::string chromiumStoreHost();
std::string firefoxStoreHost();

} // namespace qvncore::adapters
