#pragma once

// The properties of one window that were written from the moment a PropertyLog is made, read
// on a connection of its own: what the window's owner or the window manager told each other
// about it.

#include <cstdint>
#include <map>
#include <string>

struct xcb_connection_t;

namespace quorvane::testing::x11 {

class PropertyLog {
public:
    explicit PropertyLog(uint32_t window);
    ~PropertyLog();
    PropertyLog(const PropertyLog&) = delete;
    PropertyLog& operator=(const PropertyLog&) = delete;

    // How often each property was written or deleted so far, by name.
    std::map<std::string, int> writes();

private:
    xcb_connection_t* connection_ = nullptr;
    std::map<uint32_t, int> counts_;
};

} // namespace quorvane::testing::x11
