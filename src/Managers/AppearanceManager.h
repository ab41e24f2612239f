#pragma once

// The system's icon style and tint colour, and the colour the program's own icon backgrounds
// take from them (the Explorer's selected sidebar item). Read only on refresh(), which every
// window calls when it is shown; the light or dark resolution of the automatic styles is made
// afresh on every colour request, from the application's palette.

#include "Components/DesignSystem/SystemColor.h"
#include "Managers/AppearanceSettingsSource.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

class AppearanceManager : public QObject {
    Q_OBJECT

public:
    enum class IconStyle {
        regularLight,
        regularDark,
        regularAutomatic,
        clearLight,
        clearDark,
        clearAutomatic,
        tintedLight,
        tintedDark,
        tintedAutomatic,
    };
    static std::string rawValue(IconStyle style);
    // Exact, case-sensitive match with a raw value.
    static std::optional<IconStyle> iconStyleFrom(const std::string& text);

    static AppearanceManager& shared();
    AppearanceManager();

    // Tests give their own; the program reads the desktop portal.
    void setSettingsSource(std::shared_ptr<AppearanceSettingsSource> source);

    IconStyle iconStyle() const { return iconStyle_; }
    const std::optional<std::string>& tintColorName() const { return tintColorName_; }

    void refresh();
    SystemColor iconBackgroundColor(const SystemColor& originalColor) const;

signals:
    void iconStyleChanged();
    void tintColorNameChanged();

private:
    IconStyle effectiveStyle() const;
    static bool isDarkMode();
    static SystemColor colorFromName(const std::string& name);

    std::shared_ptr<AppearanceSettingsSource> source_;
    IconStyle iconStyle_ = IconStyle::regularLight;
    std::optional<std::string> tintColorName_;
};
