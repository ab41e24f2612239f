#include "qvncore/Workspace.h"

#include "qvncore/Core.h"

#include <cctype>

namespace qvncore {

namespace {

// Blanks around an optional sign and at least one digit, nothing else.
bool isWholeNumber(const std::string& text) {
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
    };
    skipBlanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i == digits) {
        return false;
    }
    skipBlanks();
    return i == text.size();
}

} // namespace

std::string Workspace::getApplicationConfigurationValue(WorkspaceSetting setting) const {
    switch (setting) {
    case WorkspaceSetting::dimLevel: {
        std::string text =
            Core::applicationConfiguration()[CategoryType::visual][SettingsGroupType::focalRegion]
                                            [ApplicationSettingKey::dimLevel]
                                                .value();
        return isWholeNumber(text) ? text : std::string();
    }
    case WorkspaceSetting::useApplicationAudioSettings:
    case WorkspaceSetting::useApplicationVisualSettings:
    case WorkspaceSetting::storage:
        return {};
    }
    return {};
}

} // namespace qvncore
