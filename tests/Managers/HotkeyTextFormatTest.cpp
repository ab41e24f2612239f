#include "Managers/HotkeyManager.h"
#include "Managers/ShortcutKey.h"

#include <gtest/gtest.h>

#include <set>

using platform::ModifierFlags;

namespace {

constexpr ModifierFlags ctrl = ModifierFlags::control;
constexpr ModifierFlags alt = ModifierFlags::option;
constexpr ModifierFlags shift = ModifierFlags::shift;
constexpr ModifierFlags super = ModifierFlags::command;
constexpr ModifierFlags none = ModifierFlags::none;

TEST(ShortcutKeyTable, CoversEveryCodeUpTo126ExceptTheGapsOnce) {
    const std::set<uint32_t> gaps = {52, 66, 68, 70, 77, 93, 94, 95, 102, 104, 108, 110, 112};
    std::set<uint32_t> seen;
    for (const auto& key : ShortcutKey::allKeys()) {
        EXPECT_TRUE(seen.insert(key.keyCode()).second) << "code " << key.keyCode() << " twice";
        for (const auto& name : key.names()) {
            EXPECT_EQ(ShortcutKey::fromName(name), key) << name;
        }
    }
    EXPECT_EQ(ShortcutKey::allKeys().size(), 114u);
    for (uint32_t code = 0; code <= 130; ++code) {
        EXPECT_EQ(ShortcutKey::fromKeyCode(code).has_value(), code <= 126 && !gaps.contains(code))
            << code;
    }
}

TEST(ShortcutKeyTable, NamesAreMatchedInAnyCase) {
    struct Case {
        const char* name;
        std::optional<uint32_t> code;
    };
    const Case cases[] = {
        {"A", 0},
        {"q", 12},
        {"Zero", 29},
        {"NINE", 25},
        {"period", 47},
        {"\"", 39},
        {"]", 30},
        {"[", 33},
        {"\\", 42},
        {"`", 50},
        {"\u02CB", 50},
        {"\uFF40", 50},
        {"\u00A7", 10},
        {"Section", 10},
        {"space", 49},
        {" ", 49},
        {"\u2423", 49},
        {"\t", 48},
        {"\r", 36},
        {"\u23CE", 36},
        {"\u2B90", 36},
        {"\u21A9\uFE0E", 36},
        {"ESCAPE", 53},
        {"?\u20DD", 114},
        {"\uF8FF", 55},
        {"rightcommand", 54},
        {"rightoption", 61},
        {"rightcontrol", 62},
        {"rightshift", 60},
        {"Fn", 63},
        {"F1", 122},
        {"f12", 111},
        {"f13", 105},
        {"F20", 90},
        {"keypad0", 82},
        {"keypad9", 92},
        {"KeypadEnter", 76},
        {"keypadmultiply", 67},
        {"keypadplus", 69},
        {"\U0001F507", 74},
        {"volumeup", 72},
        {"\u21DE", 116},
        {"end", 119},
        // Arrow words are only read as the key piece of a stored text.
        {"left", std::nullopt},
        {"up", std::nullopt},
        {"ctrl", std::nullopt},
        {"f21", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto key = ShortcutKey::fromName(c.name);
        ASSERT_EQ(key.has_value(), c.code.has_value()) << c.name;
        if (key) {
            EXPECT_EQ(key->keyCode(), *c.code) << c.name;
        }
    }
}

TEST(HotkeyTextFormat, ParsesTheGrammar) {
    struct Case {
        const char* text;
        std::optional<uint32_t> code;
        ModifierFlags modifiers = none;
    };
    const Case cases[] = {
        {"Ctrl+Alt+K", 40, ctrl | alt},
        {"ctrl + alt + k", 40, ctrl | alt},
        {"\tCONTROL\t+ Option +k ", 40, ctrl | alt},
        {"Ctrl+Ctrl+K", 40, ctrl},
        {"Hyper+K", 40, none},
        {"opt+cmd+shift+super+K", 40, alt | shift | super},
        {"+Ctrl++K+", 40, ctrl},
        {"Shift", 56, none},
        {"Ctrl+<122>", 122, ctrl},
        {"Ctrl+F1", 122, ctrl},
        {"Alt+Left", 123, alt},
        {"Alt+LEFTARROW", 123, alt},
        {"Super+down", 125, super},
        {"Ctrl+Right", 124, ctrl},
        {"Ctrl+Up", 126, ctrl},
        {"<0>", 0, none},
        {"Ctrl+\u2190", 123, ctrl},
        // Invalid texts.
        {"", std::nullopt},
        {"+++", std::nullopt},
        {"Ctrl", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"Ctrl+ ", std::nullopt},
        {"Ctrl+<200>", std::nullopt},
        {"Ctrl+<52>", std::nullopt},
        {"Ctrl+<>", std::nullopt},
        {"Ctrl+<x1>", std::nullopt},
        {"Ctrl+<-1>", std::nullopt},
        {"Ctrl+<4294967296>", std::nullopt},
        {"Ctrl+K+Hyper", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hotkey = HotkeyManager::parseHotkey(c.text);
        ASSERT_EQ(hotkey.has_value(), c.code.has_value()) << "'" << c.text << "'";
        if (hotkey) {
            EXPECT_EQ(hotkey->key.keyCode(), *c.code) << c.text;
            EXPECT_EQ(hotkey->modifiers, c.modifiers) << c.text;
        }
    }
}

TEST(HotkeyTextFormat, ModifierNamesAreNotTrimmed) {
    EXPECT_EQ(HotkeyManager::modifierFlagFrom("OPT"), alt);
    EXPECT_EQ(HotkeyManager::modifierFlagFrom("Command"), super);
    EXPECT_EQ(HotkeyManager::modifierFlagFrom(" ctrl"), std::nullopt);
    EXPECT_EQ(HotkeyManager::modifierFlagFrom("meta"), std::nullopt);
}

TEST(HotkeyTextFormat, WritesModifiersInFixedOrderAndKeysByTheirReadableName) {
    struct Case {
        uint32_t code;
        ModifierFlags modifiers;
        const char* written;
        std::optional<uint32_t> readsBackAs; // the key code the written text reads as
    };
    const Case cases[] = {
        {40, super | shift | alt | ctrl, "Ctrl+Alt+Shift+Super+K", 40},
        {122, ctrl, "Ctrl+<122>", 122},
        {90, shift, "Shift+<90>", 90},
        {83, ctrl, "Ctrl+1", 18},
        {67, alt, "Alt+<67>", 67},
        {69, alt, "Alt+<69>", 69},
        {76, ctrl, "Ctrl+\u21A9\uFE0E", 36},
        {65, ctrl, "Ctrl+.", 47},
        {54, ctrl, "Ctrl+\u2318", 55},
        {61, ctrl, "Ctrl+\u2325", 58},
        {62, alt, "Alt+\u2303", 59},
        {60, ctrl, "Ctrl+\u21E7", 56},
        {63, ctrl, "Ctrl+fn", 63},
        {49, ctrl, "Ctrl+\u2423", 49},
        {50, none, "`", 50},
    };
    for (const auto& c : cases) {
        const auto key = ShortcutKey::fromKeyCode(c.code);
        ASSERT_TRUE(key) << c.code;
        const std::string written = HotkeyManager::buildHotkeyString(*key, c.modifiers);
        EXPECT_EQ(written, c.written) << c.code;
        const auto back = HotkeyManager::parseHotkey(written);
        ASSERT_TRUE(back) << written;
        EXPECT_EQ(back->key.keyCode(), *c.readsBackAs) << written;
        EXPECT_EQ(back->modifiers, c.modifiers) << written;
    }
}

TEST(HotkeyTextFormat, CapturedPressPrefersTheTypedCharacterAndIgnoresOtherFlags) {
    struct Case {
        platform::KeyEvent event;
        std::optional<std::string> written;
    };
    const Case cases[] = {
        // The key at the US position of Q types A on this layout: written and read as A.
        {{12, "a", ctrl}, "Ctrl+A"},
        {{122, "", ctrl | ModifierFlags::function}, "Ctrl+<122>"},
        {{0, "a", alt | ModifierFlags::capsLock | ModifierFlags::numericPad}, "Alt+A"},
        {{87, "5", ctrl | ModifierFlags::numericPad}, "Ctrl+5"},
        // Characters that name no key fall back to the key code.
        {{18, "!", shift}, "Shift+1"},
        {{67, "*", alt}, "Alt+<67>"},
        {{52, "", ctrl}, std::nullopt},
        {{200, "\u00E9", ctrl}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HotkeyManager::formattedHotkey(c.event), c.written) << c.event.keyCode;
    }
}

TEST(HotkeyTextFormat, DisplayTokensFollowTheTextsOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"Ctrl+<122>", {"Ctrl", "\uF860F1"}},
        {"Shift+Super+k", {"Shift", "Super", "K"}},
        {"Super+Alt+Ctrl+F12", {"Super", "Alt", "Ctrl", "\uF861F12"}},
        {"Option+Control+Command+Shift+Left", {"Alt", "Ctrl", "Super", "Shift", "\u2190"}},
        {"cmd+opt+<67>", {"Super", "Alt", "\U0001D5D1"}},
        // Texts written with the key symbols read the same.
        {"\u2303+\u2325+<54>+\u21E7", {"Ctrl", "Alt", "Super", "Shift"}},
        {"Hyper+ K ", {"Hyper", " K "}},
        {"++Ctrl++", {"Ctrl"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HotkeyManager::formattedHotkey(std::string(c.text)), c.tokens) << c.text;
    }
}

} // namespace
