#include "Managers/ShortcutKey.h"

#include <QString>

#include <map>

namespace {

std::vector<ShortcutKey> makeTable() {
    std::vector<ShortcutKey> keys;
    const auto add = [&keys](uint32_t code, std::string display, std::vector<std::string> names) {
        keys.emplace_back(code, std::move(display), std::move(names));
    };

    const std::pair<char, uint32_t> letters[] = {
        {'a', 0},  {'b', 11}, {'c', 8},  {'d', 2},  {'e', 14}, {'f', 3},  {'g', 5},
        {'h', 4},  {'i', 34}, {'j', 38}, {'k', 40}, {'l', 37}, {'m', 46}, {'n', 45},
        {'o', 31}, {'p', 35}, {'q', 12}, {'r', 15}, {'s', 1},  {'t', 17}, {'u', 32},
        {'v', 9},  {'w', 13}, {'x', 7},  {'y', 16}, {'z', 6}};
    for (const auto& [letter, code] : letters) {
        add(code, std::string(1, static_cast<char>(letter - 'a' + 'A')), {std::string(1, letter)});
    }

    const uint32_t digitCodes[] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const char* const digitWords[] = {"zero", "one", "two",   "three", "four",
                                      "five", "six", "seven", "eight", "nine"};
    for (int digit = 0; digit < 10; ++digit) {
        const std::string text(1, static_cast<char>('0' + digit));
        add(digitCodes[digit], text, {text, digitWords[digit]});
    }

    add(47, ".", {".", "period"});
    add(39, "\"", {"\"", "quote"});
    add(30, "]", {"]"});
    add(41, ";", {";", "semicolon"});
    add(44, "/", {"/", "slash"});
    add(42, "\\", {"\\", "backslash"});
    add(43, ",", {",", "comma"});
    add(24, "=", {"=", "equal"});
    add(50, "`", {"`", "grave", "\u02CB", "\uFF40"});
    add(33, "[", {"["});
    add(27, "-", {"-", "minus"});
    add(10, "\u00A7", {"\u00A7", "section"});

    add(49, "\u2423", {"space", " ", "\u2423"});
    add(48, "\u21E5", {"tab", "\t", "\u21E5"});
    add(36, "\u21A9\uFE0E", {"return", "\r", "\u21A9\uFE0E", "\u23CE", "\u2B90"});
    add(53, "\u238B", {"escape", "\u238B"});
    add(51, "\u232B", {"delete", "\u232B"});
    add(117, "\u2326", {"forwarddelete", "\u2326"});
    add(114, "?\u20DD", {"help", "?\u20DD"});

    add(55, "\u2318", {"command", "\u2318", "\uF8FF"});
    add(54, "\u2318", {"rightcommand"});
    add(58, "\u2325", {"option", "\u2325"});
    add(61, "\u2325", {"rightoption"});
    add(59, "\u2303", {"control", "\u2303"});
    add(62, "\u2303", {"rightcontrol"});
    add(56, "\u21E7", {"shift", "\u21E7"});
    add(60, "\u21E7", {"rightshift"});
    add(63, "fn", {"function", "fn"});
    add(57, "\u21EA", {"capslock", "\u21EA"});

    add(116, "\u21DE", {"pageup", "\u21DE"});
    add(121, "\u21DF", {"pagedown", "\u21DF"});
    add(115, "\u2196", {"home", "\u2196"});
    add(119, "\u2198", {"end", "\u2198"});
    add(126, "\u2191", {"uparrow", "\u2191"});
    add(124, "\u2192", {"rightarrow", "\u2192"});
    add(125, "\u2193", {"downarrow", "\u2193"});
    add(123, "\u2190", {"leftarrow", "\u2190"});

    const uint32_t functionCodes[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                      103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    for (int number = 1; number <= 20; ++number) {
        // The private-use prefix tells the views which width of function-key cap to draw.
        const std::string prefix = number < 10 ? "\uF860" : "\uF861";
        add(functionCodes[number - 1], prefix + "F" + std::to_string(number),
            {"f" + std::to_string(number)});
    }

    const uint32_t keypadDigitCodes[] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    for (int digit = 0; digit < 10; ++digit) {
        add(keypadDigitCodes[digit], std::string(1, static_cast<char>('0' + digit)),
            {"keypad" + std::to_string(digit)});
    }
    add(71, "\u2327", {"keypadclear", "\u2327"});
    add(65, ".", {"keypaddecimal"});
    add(75, "/", {"keypaddivide"});
    add(76, "\u21A9\uFE0E", {"keypadenter"});
    add(81, "=", {"keypadequals"});
    add(78, "-", {"keypadminus"});
    add(67, "\U0001D5D1", {"keypadmultiply"});
    add(69, "+", {"keypadplus"});

    add(72, "\U0001F50A", {"volumeup", "\U0001F50A"});
    add(73, "\U0001F509", {"volumedown", "\U0001F509"});
    add(74, "\U0001F507", {"mute", "\U0001F507"});
    return keys;
}

struct Index {
    std::map<std::string, size_t> byName;
    std::map<uint32_t, size_t> byCode;
};

const Index& index() {
    static const Index built = [] {
        Index out;
        const auto& keys = ShortcutKey::allKeys();
        for (size_t i = 0; i < keys.size(); ++i) {
            out.byCode.emplace(keys[i].keyCode(), i);
            for (const auto& name : keys[i].names()) {
                out.byName.emplace(name, i);
            }
        }
        return out;
    }();
    return built;
}

} // namespace

const std::vector<ShortcutKey>& ShortcutKey::allKeys() {
    static const std::vector<ShortcutKey> keys = makeTable();
    return keys;
}

std::optional<ShortcutKey> ShortcutKey::fromName(const std::string& name) {
    const std::string lowered = QString::fromStdString(name).toLower().toStdString();
    const auto it = index().byName.find(lowered);
    if (it == index().byName.end()) {
        return std::nullopt;
    }
    return allKeys()[it->second];
}

std::optional<ShortcutKey> ShortcutKey::fromKeyCode(uint32_t keyCode) {
    const auto it = index().byCode.find(keyCode);
    if (it == index().byCode.end()) {
        return std::nullopt;
    }
    return allKeys()[it->second];
}
