#include "Managers/AppearanceManager.h"

#include "Components/DesignSystem/Appearance.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <QString>

#include <array>
#include <utility>

namespace {

using Style = AppearanceManager::IconStyle;

constexpr std::array<std::pair<Style, const char*>, 9> kRawValues = {{
    {Style::regularLight, "RegularLight"},
    {Style::regularDark, "RegularDark"},
    {Style::regularAutomatic, "RegularAutomatic"},
    {Style::clearLight, "ClearLight"},
    {Style::clearDark, "ClearDark"},
    {Style::clearAutomatic, "ClearAutomatic"},
    {Style::tintedLight, "TintedLight"},
    {Style::tintedDark, "TintedDark"},
    {Style::tintedAutomatic, "TintedAutomatic"},
}};

} // namespace

std::string AppearanceManager::rawValue(IconStyle style) {
    for (const auto& [candidate, text] : kRawValues) {
        if (candidate == style) {
            return text;
        }
    }
    return {};
}

std::optional<AppearanceManager::IconStyle>
AppearanceManager::iconStyleFrom(const std::string& text) {
    for (const auto& [style, raw] : kRawValues) {
        if (text == raw) {
            return style;
        }
    }
    return std::nullopt;
}

AppearanceManager& AppearanceManager::shared() {
    return platform::SharedInstances::get<AppearanceManager>();
}

AppearanceManager::AppearanceManager()
    : source_(std::make_shared<PortalAppearanceSettings>()) {}

void AppearanceManager::setSettingsSource(std::shared_ptr<AppearanceSettingsSource> source) {
    source_ = std::move(source);
}

void AppearanceManager::refresh() {
    const std::optional<std::string> theme = source_->stringForKey(kIconAppearanceThemeKey);
    std::optional<std::string> tint = source_->stringForKey(kIconAppearanceTintColorKey);
    if (tint != tintColorName_) {
        tintColorName_ = std::move(tint);
        emit tintColorNameChanged();
    }
    const IconStyle style =
        theme ? iconStyleFrom(*theme).value_or(IconStyle::regularLight) : IconStyle::regularLight;
    if (style == iconStyle_) {
        return;
    }
    qvncore::Logger::info("Appearance changed from '" + rawValue(iconStyle_) + "' to '" +
                          rawValue(style) + "'");
    iconStyle_ = style;
    emit iconStyleChanged();
}

bool AppearanceManager::isDarkMode() {
    return effectiveAppearance() == Appearance::darkAqua;
}

AppearanceManager::IconStyle AppearanceManager::effectiveStyle() const {
    const bool dark = isDarkMode();
    switch (iconStyle_) {
    case IconStyle::regularAutomatic:
        return dark ? IconStyle::regularDark : IconStyle::regularLight;
    case IconStyle::clearAutomatic:
        return dark ? IconStyle::clearDark : IconStyle::clearLight;
    case IconStyle::tintedAutomatic:
        return dark ? IconStyle::tintedDark : IconStyle::tintedLight;
    default:
        return iconStyle_;
    }
}

SystemColor AppearanceManager::iconBackgroundColor(const SystemColor& originalColor) const {
    switch (effectiveStyle()) {
    case IconStyle::regularLight:
        return originalColor;
    case IconStyle::clearLight:
        return DesignSystem::Colors::secondary();
    case IconStyle::tintedLight:
        return tintColorName_ ? colorFromName(*tintColorName_) : DesignSystem::Colors::accent();
    default:
        // regularDark, clearDark and tintedDark; the automatic styles are resolved above.
        return DesignSystem::Colors::primary();
    }
}

SystemColor AppearanceManager::colorFromName(const std::string& name) {
    using Role = SystemColor::Role;
    const QString lowered = QString::fromStdString(name).toLower();
    const std::pair<const char*, Role> table[] = {
        {"red", Role::systemRed},       {"orange", Role::systemOrange},
        {"yellow", Role::systemYellow}, {"green", Role::systemGreen},
        {"blue", Role::systemBlue},     {"purple", Role::systemPurple},
        {"pink", Role::systemPink},     {"brown", Role::systemBrown},
        {"gray", Role::systemGray},     {"grey", Role::systemGray},
    };
    for (const auto& [text, role] : table) {
        if (lowered == QLatin1String(text)) {
            return SystemColor(role);
        }
    }
    return SystemColor(Role::controlAccent);
}
