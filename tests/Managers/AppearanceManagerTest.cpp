/*
 * These tests drive the shared AppearanceManager from two sides: a map that stands in for the
 * system's appearance settings, and the application palette that decides between light and dark. A
 * test writes the theme and tint through setSystem, which also refreshes the manager, and then
 * reads the style, the tint name or the icon background back. The palette can change afterwards
 * without another refresh. The last test leaves the manager's state alone and checks the static
 * conversions from portal readings to the theme and tint strings.
 */
#include "Managers/AppearanceManager.h"
#include "Components/DesignSystem/Appearance.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Managers/ServiceTestSupport.h"
#include "support/QuorvaneTest.h"

#include <QApplication>
#include <QSignalSpy>

#include <map>

using Style = AppearanceManager::IconStyle;
using Role = SystemColor::Role;

namespace {

class FakeAppearanceSettings : public AppearanceSettingsSource {
public:
    // A missing key gives nullopt and a stored empty string gives an empty string. The tint test
    // relies on that difference, because the two lead to different colours.
    std::optional<std::string> stringForKey(const std::string& key) override {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::map<std::string, std::string> values;
};

// The manager is shared by the whole process, so the fixture gives it a fresh settings source
// before each test.
class AppearanceManagerTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // The palette belongs to the whole application, so it is saved before setDark can replace
        // it and put back in TearDown.
        savedPalette_ = QApplication::palette();
        settings_ = std::make_shared<FakeAppearanceSettings>();
        // The fixture keeps its own pointer to the source, so setSystem can change the answers in
        // place.
        AppearanceManager::shared().setSettingsSource(settings_);
    }
    void TearDown() override {
        QApplication::setPalette(savedPalette_);
        QuorvaneTest::TearDown();
    }

    void setSystem(std::optional<std::string> theme, std::optional<std::string> tint) {
        // Cleared first, so that an argument left out means a missing key and not the value of the
        // call before.
        settings_->values.clear();
        if (theme) {
            settings_->values[kIconAppearanceThemeKey] = *theme;
        }
        if (tint) {
            settings_->values[kIconAppearanceTintColorKey] = *tint;
        }
        // Refreshed only after both keys are written, so the manager never reads a new theme with
        // an old tint.
        AppearanceManager::shared().refresh();
    }
    static void setDark(bool dark) {
        QApplication::setPalette(paletteFor(dark ? Appearance::darkAqua : Appearance::aqua));
    }

    // A colour no style would produce by itself: getting it back shows that the icon's own
    // background was passed through.
    static const SystemColor& original() {
        static const SystemColor color = SystemColor::fixed(QColor(10, 20, 30));
        return color;
    }

private:
    QPalette savedPalette_;
    std::shared_ptr<FakeAppearanceSettings> settings_;
};

// Light and Dark styles ignore the palette, while Automatic ones follow it: RegularAutomatic gives
// the original colour under aqua and primary under darkAqua.
TEST_F(AppearanceManagerTest, EveryStyleGivesItsBackgroundInLightAndDark) {
    const SystemColor blue(Role::systemBlue);
    const SystemColor& primary = DesignSystem::Colors::primary();
    const SystemColor& secondary = DesignSystem::Colors::secondary();
    struct Case {
        const char* theme;
        Style style;
        SystemColor light;
        SystemColor dark;
    };
    const Case cases[] = {
        {"RegularLight", Style::regularLight, original(), original()},
        {"RegularDark", Style::regularDark, primary, primary},
        {"RegularAutomatic", Style::regularAutomatic, original(), primary},
        {"ClearLight", Style::clearLight, secondary, secondary},
        {"ClearDark", Style::clearDark, primary, primary},
        {"ClearAutomatic", Style::clearAutomatic, secondary, primary},
        {"TintedLight", Style::tintedLight, blue, blue},
        {"TintedDark", Style::tintedDark, primary, primary},
        {"TintedAutomatic", Style::tintedAutomatic, blue, primary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        // The tint is set for every row, so the Regular and Clear rows also show that it has no
        // effect outside the Tinted styles.
        setSystem(c.theme, "Blue");
        EXPECT_EQ(AppearanceManager::shared().iconStyle(), c.style);
        EXPECT_EQ(AppearanceManager::rawValue(c.style), c.theme);
        setDark(false);
        EXPECT_EQ(AppearanceManager::shared().iconBackgroundColor(original()), c.light);
        // Resolved at every call, without a refresh.
        setDark(true);
        EXPECT_EQ(AppearanceManager::shared().iconBackgroundColor(original()), c.dark);
    }
}

// An unknown name such as "teal" and an empty one give the control accent, but a missing name
// gives the design system's accent.
TEST_F(AppearanceManagerTest, TintNamesMapToTheSystemColoursIgnoringCase) {
    struct Case {
        std::optional<std::string> name;
        SystemColor color;
    };
    const Case cases[] = {
        {"red", SystemColor(Role::systemRed)},          {"Orange", SystemColor(Role::systemOrange)},
        {"YELLOW", SystemColor(Role::systemYellow)},    {"green", SystemColor(Role::systemGreen)},
        {"blue", SystemColor(Role::systemBlue)},        {"purple", SystemColor(Role::systemPurple)},
        {"pink", SystemColor(Role::systemPink)},        {"brown", SystemColor(Role::systemBrown)},
        {"gray", SystemColor(Role::systemGray)},        {"Grey", SystemColor(Role::systemGray)},
        {"teal", SystemColor(Role::controlAccent)},     {"", SystemColor(Role::controlAccent)},
        {std::nullopt, DesignSystem::Colors::accent()},
    };
    setDark(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("(none)"));
        setSystem("TintedLight", c.name);
        // The name is stored as it was given, so "YELLOW" stays in capitals; only the choice of
        // colour ignores case.
        EXPECT_EQ(AppearanceManager::shared().tintColorName(), c.name);
        EXPECT_EQ(AppearanceManager::shared().iconBackgroundColor(original()), c.color);
    }
}

// Unlike tint names, themes must match exactly: a small first letter or a trailing space is enough
// to miss.
TEST_F(AppearanceManagerTest, UnknownOrMissingThemesFallBackToRegularLight) {
    for (const std::optional<std::string>& theme :
         {std::optional<std::string>(), std::optional<std::string>("tintedDark"),
          std::optional<std::string>("TintedDark "), std::optional<std::string>("")}) {
        SCOPED_TRACE(theme.value_or("(none)"));
        // Starting from another style proves the fallback: if an unknown theme merely kept the old
        // style, clearDark would show up below.
        setSystem("ClearDark", std::nullopt);
        setSystem(theme, "red");
        EXPECT_EQ(AppearanceManager::shared().iconStyle(), Style::regularLight);
        EXPECT_EQ(AppearanceManager::shared().iconBackgroundColor(original()), original());
    }
}

// The tint goes from none to pink to green, which makes two signals; the style moves once, and the
// repeated setting adds nothing.
TEST_F(AppearanceManagerTest, LogsAndSignalsOnlyRealChanges) {
    AppearanceManager& manager = AppearanceManager::shared();
    QSignalSpy styles(&manager, &AppearanceManager::iconStyleChanged);
    QSignalSpy tints(&manager, &AppearanceManager::tintColorNameChanged);
    setSystem("TintedDark", "pink");
    setSystem("TintedDark", "pink");
    setSystem("TintedDark", "green");
    EXPECT_EQ(quorvane::testing::serviceLines(log()),
              std::vector<std::string>{"Appearance changed from 'RegularLight' to 'TintedDark'"});
    EXPECT_EQ(styles.count(), 1);
    EXPECT_EQ(tints.count(), 2);
    EXPECT_EQ(manager.tintColorName(), "green") << "the tint is stored even when the style stays";
}

// In a reading, 1 means dark and 2 light; 0, 7 and a missing value all become automatic. An accent
// colour turns Regular into Tinted.
TEST_F(AppearanceManagerTest, PortalReadingsBecomeStylesAndTintNames) {
    using Reading = PortalAppearanceSettings::Reading;
    using RGB = std::array<double, 3>;
    struct ThemeCase {
        Reading reading;
        const char* theme;
    };
    const ThemeCase themes[] = {
        {{std::nullopt, std::nullopt}, "RegularAutomatic"},
        {{0u, std::nullopt}, "RegularAutomatic"},
        {{1u, std::nullopt}, "RegularDark"},
        {{2u, std::nullopt}, "RegularLight"},
        {{1u, RGB{0.2, 0.5, 0.9}}, "TintedDark"},
        {{2u, RGB{0.2, 0.5, 0.9}}, "TintedLight"},
        {{7u, RGB{0.2, 0.5, 0.9}}, "TintedAutomatic"},
    };
    for (const ThemeCase& c : themes) {
        EXPECT_EQ(PortalAppearanceSettings::themeFor(c.reading), c.theme) << c.theme;
        // The theme must also be a name the manager knows, or it would end up as regular light.
        EXPECT_TRUE(AppearanceManager::iconStyleFrom(c.theme).has_value()) << c.theme;
    }

    // GNOME's accent colours and a few edges.
    const std::pair<RGB, const char*> tints[] = {
        {{0.208, 0.518, 0.894}, "blue"},  {{0.129, 0.565, 0.643}, "blue"},
        {{0.227, 0.580, 0.290}, "green"}, {{0.784, 0.533, 0.0}, "yellow"},
        {{0.929, 0.357, 0.0}, "orange"},  {{0.902, 0.176, 0.259}, "red"},
        {{0.835, 0.380, 0.620}, "pink"},  {{0.569, 0.255, 0.675}, "purple"},
        {{0.435, 0.514, 0.588}, "gray"},  {{0.5, 0.5, 0.5}, "gray"},
        {{0.95, 0.85, 0.1}, "yellow"},    {{0.45, 0.3, 0.15}, "brown"},
    };
    // Names cover ranges, not exact colours. The first gray has channels 0.153 apart (0.588 -
    // 0.435) and still counts as gray, and the brown has a hue of 30 degrees, between the orange
    // and the first yellow, but is darker than both.
    for (const auto& [rgb, name] : tints) {
        EXPECT_EQ(PortalAppearanceSettings::tintNameFor(rgb), name)
            << rgb[0] << "," << rgb[1] << "," << rgb[2];
    }
}

} // namespace
