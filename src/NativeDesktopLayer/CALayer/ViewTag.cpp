#include "NativeDesktopLayer/CALayer/ViewTag.h"

#include <charconv>

namespace ViewTag {

std::string word(ViewType type) {
    switch (type) {
    case ViewType::buttonIcon:
        return "buttonIcon";
    case ViewType::buttonGlass:
        return "buttonGlass";
    case ViewType::buttonHighlight:
        return "buttonHighlight";
    case ViewType::flyout:
        return "flyout";
    case ViewType::gradient:
        return "gradient";
    case ViewType::panelFrame:
        return "panelFrame";
    case ViewType::title:
        return "title";
    case ViewType::tray:
        return "tray";
    }
    return {};
}

std::string makeIdentifier(int64_t panelID, ViewType type,
                           std::optional<qvnshared::TrackingAreas> tracking) {
    std::string identifier = word(type) + "_" + std::to_string(panelID);
    if (tracking) {
        identifier += "_" + std::to_string(static_cast<int32_t>(*tracking));
    }
    return identifier;
}

std::optional<int64_t> panelID(const std::string& identifier) {
    const size_t first = identifier.find('_');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const size_t begin = first + 1;
    size_t end = identifier.find('_', begin);
    if (end == std::string::npos) {
        end = identifier.size();
    }
    if (end == begin) {
        return std::nullopt;
    }
    int64_t value = 0;
    const char* last = identifier.data() + end;
    const auto [ptr, error] = std::from_chars(identifier.data() + begin, last, value);
    if (error != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return value;
}

} // namespace ViewTag
