#pragma once

// The closed table of keys a hotkey can use: each key's positional key code, the name shown for
// it and the names accepted when a stored hotkey text is read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ShortcutKey {
public:
    // The key that lists the lower-cased `name` among its accepted names.
    static std::optional<ShortcutKey> fromName(const std::string& name);
    // The key with that code; none for codes no key has (above 126, and a few gaps below).
    static std::optional<ShortcutKey> fromKeyCode(uint32_t keyCode);

    static const std::vector<ShortcutKey>& allKeys();

    uint32_t keyCode() const { return keyCode_; }
    const std::string& displayName() const { return displayName_; }
    // All lower case.
    const std::vector<std::string>& names() const { return names_; }

    bool operator==(const ShortcutKey& other) const { return keyCode_ == other.keyCode_; }

    ShortcutKey(uint32_t keyCode, std::string displayName, std::vector<std::string> names)
        : keyCode_(keyCode)
        , displayName_(std::move(displayName))
        , names_(std::move(names)) {}

private:
    uint32_t keyCode_;
    std::string displayName_;
    std::vector<std::string> names_;
};
