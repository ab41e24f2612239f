#pragma once

// Where the icon appearance tracker reads the system's icon style and tint colour: two texts
// under the keys "AppleIconAppearanceTheme" (one of the nine style names, such as
// "TintedDark") and "AppleIconAppearanceTintColor" (a colour name such as "blue").
//
// On Linux the desktop portal's freedesktop appearance settings stand behind them
// (PortalAppearanceSettings); tests give their own source.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kIconAppearanceThemeKey = "AppleIconAppearanceTheme";
inline constexpr const char* kIconAppearanceTintColorKey = "AppleIconAppearanceTintColor";

class AppearanceSettingsSource {
public:
    virtual ~AppearanceSettingsSource() = default;
    // The text under `key`, or none when the system has none.
    virtual std::optional<std::string> stringForKey(const std::string& key) = 0;
};

// Reads "color-scheme" and "accent-color" of the portal's "org.freedesktop.appearance"
// namespace over the session bus, once per style read (the tint read that follows reuses it):
// - the style is Tinted when the portal names an accent colour, Regular otherwise; Dark or
//   Light after the preferred colour scheme, Automatic without a preference;
// - the tint is the colour name nearest to the accent colour;
// - when no portal answers, the style is RegularAutomatic, so the palette decides light or dark,
//   and there is no tint.
class PortalAppearanceSettings : public AppearanceSettingsSource {
public:
    std::optional<std::string> stringForKey(const std::string& key) override;

    // Building blocks, open for tests.
    struct Reading {
        // 0 no preference, 1 prefer dark, 2 prefer light; none when the portal did not answer.
        std::optional<uint32_t> colorScheme;
        // Red, green and blue in [0, 1]; none when the portal names no accent colour.
        std::optional<std::array<double, 3>> accentColor;
    };
    static std::string themeFor(const Reading& reading);
    // The name of the table colour nearest to the accent colour ("gray" for greys).
    static std::string tintNameFor(const std::array<double, 3>& rgb);

private:
    static Reading readPortal();

    // The tracker asks for the style and then the tint on every refresh, and each portal read is
    // a blocking round trip: the tint read right after a style read takes that style's reading.
    std::optional<Reading> readingForTint_;
};
