// The stored hotkey text: "+"-separated modifier names followed by the key, for example
// "Ctrl+Alt+K", "Shift+Left" or "Ctrl+<122>" (a key code in angle brackets).

#include "Managers/HotkeyManager.h"

#include <QString>

#include <charconv>

using platform::ModifierFlags;

namespace {

struct ModifierName {
    ModifierFlags flag;
    const char* written;
    // Lower case only, because `modifierFlagFrom` lowers the name before it compares.
    std::vector<std::string> accepted;
    // The key symbol that older texts and the modifier keys' own names use for it.
    const char* symbol;
};

// The row order is also the order in which modifiers are written, so reordering the rows changes
// the text stored for new hotkeys.
const std::vector<ModifierName>& modifierNames() {
    static const std::vector<ModifierName> names = {
        {ModifierFlags::control, "Ctrl", {"ctrl", "control"}, "\u2303"},
        {ModifierFlags::option, "Alt", {"alt", "option", "opt"}, "\u2325"},
        {ModifierFlags::shift, "Shift", {"shift"}, "\u21E7"},
        {ModifierFlags::command, "Super", {"super", "command", "cmd"}, "\u2318"},
    };
    return names;
}

// What a person reads for a key: a modifier by the name printed on Linux keyboards ("Ctrl",
// "Alt", "Shift", "Super"), not by a key symbol they have never seen on one.
std::string displayedKeyName(const ShortcutKey& key) {
    for (const auto& modifier : modifierNames()) {
        if (key.displayName() == modifier.symbol) {
            return modifier.written;
        }
    }
    return key.displayName();
}

std::string lowered(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

// Split at "+", empty pieces dropped.
std::vector<std::string> pieces(const std::string& text) {
    // A missing "+" gives npos, which is capped to the text's length so that the last piece is
    // taken too. In "Ctrl++K" the pieces are "Ctrl", an empty one at position 5 that is dropped,
    // and "K".
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('+', start), text.size());
        if (end > start) {
            out.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

std::string trimmedSpacesAndTabs(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<ModifierFlags> HotkeyManager::modifierFlagFrom(const std::string& name) {
    const std::string key = lowered(name);
    for (const auto& modifier : modifierNames()) {
        for (const auto& accepted : modifier.accepted) {
            if (accepted == key) {
                return modifier.flag;
            }
        }
    }
    return std::nullopt;
}

// Tries three readings in turn: an arrow word in any letter case, a key code in angle brackets,
// then a name from the key table. A well-formed code settles the answer even if no key has it;
// malformed brackets fall through to the name lookup.
std::optional<ShortcutKey> HotkeyManager::parseKey(const std::string& piece) {
    const std::string lower = lowered(piece);
    const std::pair<const char*, uint32_t> arrows[] = {
        {"leftarrow", 123}, {"left", 123}, {"rightarrow", 124}, {"right", 124},
        {"downarrow", 125}, {"down", 125}, {"uparrow", 126},    {"up", 126}};
    for (const auto& [word, code] : arrows) {
        if (lower == word) {
            return ShortcutKey::fromKeyCode(code);
        }
    }
    if (piece.size() >= 2 && piece.front() == '<' && piece.back() == '>') {
        const std::string inside = piece.substr(1, piece.size() - 2);
        uint32_t code = 0;
        const auto [end, error] =
            std::from_chars(inside.data(), inside.data() + inside.size(), code);
        // The whole content must be one number that fits 32 bits. "<12x>" stops at the x, "<>" is
        // empty and "<4294967296>" overflows, so none of them is read as a code.
        if (!inside.empty() && error == std::errc() && end == inside.data() + inside.size()) {
            return ShortcutKey::fromKeyCode(code);
        }
    }
    return ShortcutKey::fromName(piece);
}

// The last piece is the key and those before it are modifiers, in any order; a key alone is valid.
// Pieces are trimmed, so "Ctrl + K" reads like "Ctrl+K".
std::optional<Hotkey> HotkeyManager::parseHotkey(const std::string& text) {
    std::vector<std::string> parts = pieces(text);
    if (parts.empty()) {
        return std::nullopt;
    }
    for (auto& part : parts) {
        part = trimmedSpacesAndTabs(part);
    }
    ModifierFlags modifiers = ModifierFlags::none;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        // A piece that names no modifier is skipped rather than failing the text, and a repeated
        // one changes nothing because flags are combined bitwise.
        if (auto flag = modifierFlagFrom(parts[i])) {
            modifiers |= *flag;
        }
    }
    auto key = parseKey(parts.back());
    if (!key) {
        return std::nullopt;
    }
    return Hotkey{*key, modifiers};
}

std::vector<std::string> HotkeyManager::formatModifiers(ModifierFlags modifiers) {
    std::vector<std::string> out;
    for (const auto& modifier : modifierNames()) {
        if (platform::contains(modifiers, modifier.flag)) {
            out.emplace_back(modifier.written);
        }
    }
    return out;
}

std::string HotkeyManager::buildHotkeyString(const ShortcutKey& key, ModifierFlags modifiers) {
    std::string text;
    for (const auto& name : formatModifiers(modifiers)) {
        text += name + "+";
    }
    // The name is written only if the key table can read it back; otherwise the code is, so that
    // `parseKey` can still find the key. A key with code 122 and no readable name becomes "<122>".
    if (ShortcutKey::fromName(key.displayName())) {
        text += key.displayName();
    } else {
        text += "<" + std::to_string(key.keyCode()) + ">";
    }
    return text;
}

std::optional<std::string> HotkeyManager::formattedHotkey(const platform::KeyEvent& event) {
    std::optional<ShortcutKey> key;
    // The typed character is tried first; the key code serves keys that give no character or one
    // the table does not know.
    if (!event.charactersIgnoringModifiers.empty()) {
        key = ShortcutKey::fromName(event.charactersIgnoringModifiers);
    }
    if (!key) {
        key = ShortcutKey::fromKeyCode(event.keyCode);
    }
    if (!key) {
        return std::nullopt;
    }
    // Modifier bits outside the four named ones are left out of the text, as `formatModifiers`
    // looks only for those in its table.
    return buildHotkeyString(*key, event.modifierFlags);
}

// Each piece gives exactly one token, whatever its position, so the caps follow the text. The key
// reading comes first, and `displayedKeyName` turns a modifier key's symbol into its written name;
// a piece that is neither key nor modifier is kept as it stands.
std::vector<std::string> HotkeyManager::formattedHotkey(const std::string& text) {
    std::vector<std::string> tokens;
    for (const auto& piece : pieces(text)) {
        if (auto key = parseKey(piece)) {
            tokens.push_back(displayedKeyName(*key));
        } else if (auto flag = modifierFlagFrom(piece)) {
            for (const auto& modifier : modifierNames()) {
                // The flag came from this same table, so one row matches: a piece read as "cmd" is
                // shown as "Super".
                if (modifier.flag == *flag) {
                    tokens.emplace_back(modifier.written);
                }
            }
        } else {
            tokens.push_back(piece);
        }
    }
    return tokens;
}
