#include "qvncore/ApplicationConfiguration.h"
#include "qvncore/Core.h"
#include "qvncore/Settings.h"
#include "support/QuorvaneTest.h"

#include <map>
#include <set>

using namespace qvncore;
using quorvane::testing::QuorvaneTest;

namespace qvncore {
// A storable of its own, to show how keys are formed outside the configuration tree.
class AdapterUrls : public Storable {
public:
    using Storable::Storable;
    std::string name() const override { return "adapters"; }
    std::string textForm() const override { return "urls"; }
};
} // namespace qvncore

namespace {

class ConfigurationTest : public QuorvaneTest {
protected:
    ApplicationSetting& dimLevel() {
        return Core::applicationConfiguration()[CategoryType::visual]
                                               [SettingsGroupType::focalRegion]
                                               [ApplicationSettingKey::dimLevel];
    }
};

TEST_F(ConfigurationTest, StorableKeysChainParentKeysTypeNamesAndNames) {
    AdapterUrls adapters;
    EXPECT_EQ(adapters.baseKey(), "qvncore::AdapterUrls");
    EXPECT_EQ(adapters.key(), "qvncore::AdapterUrls::adapters");

    AdapterUrls child(&adapters);
    EXPECT_EQ(child.key(), "qvncore::AdapterUrls::adapters::qvncore::AdapterUrls::adapters");

    EXPECT_EQ(dimLevel().key(), "qvncore::ApplicationConfiguration::application"
                                "::qvncore::Category::visual"
                                "::qvncore::SettingsGroup::focalRegion"
                                "::qvncore::ApplicationSetting::dimLevel");
    std::ostringstream text;
    text << adapters;
    EXPECT_EQ(text.str(), "urls");
}

TEST_F(ConfigurationTest, DefaultTreeHoldsEveryCategoryGroupAndNamedSettingOnce) {
    ApplicationConfiguration& config = Core::applicationConfiguration();
    std::vector<int> categories;
    std::set<int> groups;
    std::map<int, int> keyGroup;
    for (const auto& [type, category] : config.categoriesEntries()) {
        categories.push_back(toInt(type));
        ASSERT_NE(category, nullptr);
        EXPECT_FALSE(category->label().empty());
        for (const auto& [groupType, group] : category->settingsGroupsEntries()) {
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(groups.insert(toInt(groupType)).second) << toInt(groupType);
            EXPECT_FALSE(group->label().empty());
            int previous = -1;
            for (const auto& [key, setting] : group->applicationSettingsEntries()) {
                ASSERT_NE(setting, nullptr);
                EXPECT_GT(toInt(key), previous) << "keys ascend";
                previous = toInt(key);
                EXPECT_TRUE(keyGroup.emplace(toInt(key), toInt(groupType)).second)
                    << "key " << toInt(key) << " in two groups";
                EXPECT_FALSE(setting->label().empty());
                EXPECT_FALSE(setting->description().empty());
                EXPECT_FALSE(setting->value().empty()) << "key " << toInt(key);
            }
        }
    }
    EXPECT_EQ(categories, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(groups, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // Where the program looks for the settings it reads.
    const std::map<int, int> expected = {
        {8, 11}, {25, 6}, {30, 6}, {3, 7},  {6, 7},  {7, 7},
        {10, 7}, {11, 7}, {12, 7}, {27, 7}, {28, 7},
    };
    for (const auto& [key, group] : expected) {
        EXPECT_EQ(keyGroup[key], group) << "key " << key;
    }
    EXPECT_EQ(config[CategoryType::visual][SettingsGroupType::focalRegion].label(), "Focal Region");
    EXPECT_EQ(config[CategoryType::personalization][SettingsGroupType::startup]
                    [ApplicationSettingKey::showStartupScreen]
                        .suggestedEditType(),
              2);
    EXPECT_TRUE(config[CategoryType::personalization][SettingsGroupType::hotkeys].togglable());
    EXPECT_TRUE(
        config[CategoryType::previewFeatures][SettingsGroupType::voiceCommands].togglable());
}

TEST_F(ConfigurationTest, UnknownAddressesAnswerEmptyObjectsThatCannotBeWritten) {
    ApplicationConfiguration& config = Core::applicationConfiguration();
    EXPECT_TRUE(config[CategoryType{42}].settingsGroupsEntries().empty());
    SettingsGroup& noGroup = config[CategoryType::audio][SettingsGroupType::focalRegion];
    EXPECT_FALSE(noGroup.togglable());
    ApplicationSetting& noSetting =
        config[CategoryType::visual][SettingsGroupType::focalRegion][ApplicationSettingKey{99}];
    EXPECT_EQ(noSetting.setValue<std::string>("x"), "x");
    EXPECT_EQ(noSetting.value(), "");
    EXPECT_EQ(Settings::settings().readString(noSetting.key(), "none"), "none");
}

TEST_F(ConfigurationTest, SetValueStoresTheTextFormAndSurvivesARestart) {
    EXPECT_EQ(dimLevel().value(), "40");
    EXPECT_EQ(dimLevel().setValue<std::string>("65"), "65");
    EXPECT_EQ(Settings::settings().readString(dimLevel().key(), ""), R"({"value":"65"})");

    ApplicationSetting& animation =
        Core::applicationConfiguration()[CategoryType::personalization][SettingsGroupType::startup]
                                        [ApplicationSettingKey::playStartupAnimation];
    EXPECT_FALSE(animation.setValue<bool>(false));
    EXPECT_EQ(animation.value(), "0");

    ApplicationSetting* const before = &dimLevel();
    restartCore();
    EXPECT_EQ(&dimLevel(), before) << "the tree stays valid across a restart";
    EXPECT_EQ(dimLevel().value(), "65");
    EXPECT_EQ(animation.value(), "0");
}

TEST_F(ConfigurationTest, ToggleFlipsAndPersistsTheGroupSwitch) {
    SettingsGroup& hotkeys =
        Core::applicationConfiguration()[CategoryType::personalization][SettingsGroupType::hotkeys];
    ASSERT_TRUE(hotkeys.toggledOn());
    EXPECT_TRUE(hotkeys.toggle());
    EXPECT_FALSE(hotkeys.toggledOn());
    restartCore();
    EXPECT_FALSE(hotkeys.toggledOn());
    hotkeys.toggle();
    restartCore();
    EXPECT_TRUE(hotkeys.toggledOn());
}

TEST_F(ConfigurationTest, SwitchingAGroupTheConfigurationLacksWritesNothing) {
    const auto keysBefore = Settings::settings().getKeys();
    SettingsGroup& unknownGroup =
        Core::applicationConfiguration()[CategoryType::personalization][SettingsGroupType{999}];
    SettingsGroup& inUnknownCategory =
        Core::applicationConfiguration()[CategoryType{999}][SettingsGroupType::hotkeys];
    for (SettingsGroup* group : {&unknownGroup, &inUnknownCategory}) {
        const bool before = group->toggledOn();
        EXPECT_FALSE(group->toggle());
        EXPECT_EQ(group->toggledOn(), before);
    }
    EXPECT_EQ(Settings::settings().getKeys(), keysBefore);
    restartCore();
    EXPECT_EQ(Settings::settings().getKeys(), keysBefore);
}

TEST_F(ConfigurationTest, UnreadableStoredValuesFallBackToDefaultsWithAWarning) {
    SettingsGroup& voice = Core::applicationConfiguration()[CategoryType::previewFeatures]
                                                           [SettingsGroupType::voiceCommands];
    Settings::settings().writeString(dimLevel().key(), "{not json");
    Settings::settings().writeString(voice.key(), R"({"toggledOn":"yes"})");
    restartCore();
    EXPECT_EQ(dimLevel().value(), "40");
    EXPECT_FALSE(voice.toggledOn());
    EXPECT_TRUE(
        log().contains("Core: ignoring the unreadable stored value of " + dimLevel().key()));
    EXPECT_TRUE(log().contains("Core: ignoring the unreadable stored switch of " + voice.key()));
}

TEST_F(ConfigurationTest, InvalidUtf8IsRepairedWhenStored) {
    dimLevel().setValue<std::string>("a\xff"
                                     "b");
    restartCore();
    EXPECT_EQ(dimLevel().value(), "a\xEF\xBF\xBD"
                                  "b");
}

TEST_F(ConfigurationTest, StoppedCoreReturnsTheTreeToItsDefaults) {
    dimLevel().setValue<std::string>("10");
    Core::deinit();
    EXPECT_EQ(dimLevel().value(), "40");
    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
    EXPECT_EQ(dimLevel().value(), "10");
}

} // namespace
