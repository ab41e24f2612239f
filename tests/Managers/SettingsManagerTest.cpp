#include "Managers/SettingsManager.h"
#include "Extensions/CategoryTypeExtension.h"
#include "Extensions/FeatureFlagsExtension.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/NotificationCenter.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"
#include "qvncore/Settings.h"
#include "support/QuorvaneTest.h"

#include <QSignalSpy>

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <set>

using quorvane::testing::QuorvaneTest;
using qvncore::ApplicationSettingKey;
using qvncore::CategoryType;
using qvncore::Feature;
using qvncore::FeatureFlag;
using qvncore::SettingsGroupType;

namespace {

class SettingsManagerTest : public QuorvaneTest {
protected:
    static void setPanelFeature(FeatureFlag::State state) {
        qvncore::FeatureFlags::setFeatureState(Feature::desktopPanels, state);
    }

    std::vector<std::string> diagnostics() {
        std::vector<std::string> lines;
        for (const auto& text : log().texts()) {
            if (text.rfind("[SettingsDiagnostics] ", 0) == 0) {
                lines.push_back(text);
            }
        }
        return lines;
    }

    static std::shared_ptr<SettingsGroupData>
    findGroup(const std::vector<std::shared_ptr<SettingsGroupData>>& groups,
              SettingsGroupType type) {
        for (const auto& group : groups) {
            if (group->groupType == type) {
                return group;
            }
        }
        return nullptr;
    }

    static std::vector<int> keys(const SettingsGroupData& group) {
        std::vector<int> out;
        for (const auto& setting : group.settings) {
            out.push_back(qvncore::toInt(setting->key));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SettingsManagerTest, DesktopPanelFeatureGatesPanelGroupsAndRows) {
    struct Case {
        FeatureFlag::State state;
        bool focalRegionShown;
        std::vector<int> hotkeyKeys;
        std::vector<int> voiceKeys;
        bool betaTag;
    };
    const std::vector<int> allHotkeys = {3, 6, 7, 10, 11, 12, 27, 28};
    const std::vector<int> allVoice = {0, 1, 2, 4, 24};
    const Case cases[] = {
        {FeatureFlag::State::enabled, true, allHotkeys, allVoice, true},
        {FeatureFlag::State::disabled, true, allHotkeys, allVoice, true},
        {FeatureFlag::State::hidden, false, {10, 11, 12, 27, 28}, {}, false},
    };
    const std::set<int> panelKeys = {0, 1, 2, 3, 4, 6, 7, 24};
    for (const auto& c : cases) {
        SCOPED_TRACE(FeatureFlag::stateToString(c.state));
        setPanelFeature(c.state);
        SettingsManager& manager = SettingsManager::shared();

        const auto visual = manager.settingsGroups(CategoryType::visual);
        const auto focal = findGroup(visual, SettingsGroupType::focalRegion);
        ASSERT_EQ(focal != nullptr, c.focalRegionShown);
        if (focal) {
            ASSERT_EQ(focal->settings.size(), 1u);
            EXPECT_EQ(focal->settings[0]->betaTagVisible(), c.betaTag);
            EXPECT_FALSE(focal->settings[0]->hiddenByFeature());
        }

        const auto personal = manager.settingsGroups(CategoryType::personalization);
        const auto hotkeys = findGroup(personal, SettingsGroupType::hotkeys);
        ASSERT_NE(hotkeys, nullptr);
        EXPECT_EQ(keys(*hotkeys), c.hotkeyKeys);
        for (const auto& setting : hotkeys->settings) {
            EXPECT_EQ(setting->betaTagVisible(),
                      c.betaTag && panelKeys.count(qvncore::toInt(setting->key)) > 0);
        }
        // Rows of other groups are never gated.
        for (const auto& setting : findGroup(personal, SettingsGroupType::startup)->settings) {
            EXPECT_FALSE(setting->betaTagVisible());
        }

        // The voice group is togglable, so it stays even with every row hidden.
        const auto voice = findGroup(manager.settingsGroups(CategoryType::previewFeatures),
                                     SettingsGroupType::voiceCommands);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(keys(*voice), c.voiceKeys);
    }
}

TEST_F(SettingsManagerTest, DiagnosticLinesTellWhatWasHiddenKeptAndDropped) {
    setPanelFeature(FeatureFlag::State::hidden);
    SettingsManager::shared().settingsGroups(CategoryType::previewFeatures);
    SettingsManager::shared().settingsGroups(CategoryType::visual);
    const std::string voice = "category=Preview Features (3); group=Voice Commands (9)";
    const std::string visual = "category=Visual (1)";
    const std::vector<std::string> expected = {
        "[SettingsDiagnostics] Loading category=Preview Features (3); DevAridod=hidden",
        "[SettingsDiagnostics] Hiding setting " + voice +
            "; key=0; label=Dimming Commands; reason=DevAridodHidden",
        "[SettingsDiagnostics] Hiding setting " + voice +
            "; key=1; label=Desktop Light On Command; reason=DevAridodHidden",
        "[SettingsDiagnostics] Hiding setting " + voice +
            "; key=2; label=Desktop Light Off Command; reason=DevAridodHidden",
        "[SettingsDiagnostics] Hiding setting " + voice +
            "; key=4; label=Panel Arrangement Commands; reason=DevAridodHidden",
        "[SettingsDiagnostics] Hiding setting " + voice +
            "; key=24; label=Focus Desktop Command; reason=DevAridodHidden",
        "[SettingsDiagnostics] Group summary " + voice +
            "; totalEntries=5; visibleSettings=0; hiddenByFeature=5; missingSettings=0",
        "[SettingsDiagnostics] Keeping toggle-only group " + voice,
        "[SettingsDiagnostics] Keeping group " + voice + "; visibleSettings=0",
        "[SettingsDiagnostics] Loading category=Visual (1); DevAridod=hidden",
        "[SettingsDiagnostics] Group summary " + visual +
            "; group=System Appearance (2); totalEntries=0; visibleSettings=0; "
            "hiddenByFeature=0; missingSettings=0",
        "[SettingsDiagnostics] Dropping empty non-togglable group " + visual +
            "; group=System Appearance (2)",
        "[SettingsDiagnostics] Group summary " + visual +
            "; group=Workspace Audio and Visual (3); totalEntries=0; visibleSettings=0; "
            "hiddenByFeature=0; missingSettings=0",
        "[SettingsDiagnostics] Dropping empty non-togglable group " + visual +
            "; group=Workspace Audio and Visual (3)",
        "[SettingsDiagnostics] Group summary " + visual +
            "; group=Desktop Icons (4); totalEntries=0; visibleSettings=0; hiddenByFeature=0; "
            "missingSettings=0",
        "[SettingsDiagnostics] Keeping toggle-only group " + visual + "; group=Desktop Icons (4)",
        "[SettingsDiagnostics] Keeping group " + visual +
            "; group=Desktop Icons (4); visibleSettings=0",
        "[SettingsDiagnostics] Group summary " + visual +
            "; group=Tooltips (5); totalEntries=0; visibleSettings=0; hiddenByFeature=0; "
            "missingSettings=0",
        "[SettingsDiagnostics] Keeping toggle-only group " + visual + "; group=Tooltips (5)",
        "[SettingsDiagnostics] Keeping group " + visual + "; group=Tooltips (5); visibleSettings=0",
        "[SettingsDiagnostics] Hiding group " + visual +
            "; group=Focal Region (11); reason=DevAridodHidden",
    };
    EXPECT_EQ(diagnostics(), expected);
    for (const auto& line : log().lines()) {
        if (line.text.rfind("[SettingsDiagnostics] ", 0) == 0) {
            EXPECT_EQ(line.level, spdlog::level::info) << line.text;
        }
    }
}

// A layout of our own: labels that show the sort order, and slots the core cannot fill.
qvncore::ConfigurationLayout sortingLayout() {
    using qvncore::GroupDefinition;
    using qvncore::SettingDefinition;
    auto setting = [](int key, std::string label, bool missing = false) {
        SettingDefinition s;
        s.key = ApplicationSettingKey{key};
        s.name = "s" + std::to_string(key);
        s.label = std::move(label);
        s.defaultValue = "x";
        s.missing = missing;
        return s;
    };
    auto group = [](int type, std::string label, std::vector<SettingDefinition> settings,
                    bool missing = false) {
        GroupDefinition g;
        g.type = SettingsGroupType{type};
        g.name = "g" + std::to_string(type);
        g.label = std::move(label);
        g.settings = std::move(settings);
        g.missing = missing;
        return g;
    };
    return {{CategoryType::audio,
             "audio",
             "Sounds",
             {
                 group(1, "alpha", {setting(40, "zeta"), setting(41, "Same"), setting(42, "Same")}),
                 group(2, "", {}, true),
                 group(3, "Beta", {setting(50, "b"), setting(51, "", true), setting(52, "B")}),
                 group(4, "Beta", {setting(60, "only")}),
             }}};
}

TEST_F(SettingsManagerTest, GroupsAndRowsSortByCodePointKeepingCoreOrderForTies) {
    qvncore::Core::useConfigurationLayout(sortingLayout());
    const auto groups = SettingsManager::shared().settingsGroups(CategoryType::audio);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->label, "Beta");
    EXPECT_EQ(groups[0]->id, 3);
    EXPECT_EQ(groups[1]->id, 4);
    EXPECT_EQ(groups[2]->label, "alpha");

    std::vector<std::string> rows;
    for (const auto& setting : groups[2]->settings) {
        rows.push_back(setting->id.toStdString() + ":" + setting->label.toStdString());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1-41:Same", "1-42:Same", "1-40:zeta"}));
    EXPECT_EQ(groups[0]->settings[0]->label, "B");

    EXPECT_TRUE(log().contains(
        "[SettingsDiagnostics] Skipping nil group in category=Sounds (0); groupType=2"));
    EXPECT_TRUE(log().contains("[SettingsDiagnostics] Group summary category=Sounds (0); "
                               "group=Beta (3); totalEntries=3; visibleSettings=2; "
                               "hiddenByFeature=0; missingSettings=1"));
    for (const auto& line : log().lines()) {
        if (line.text.find("Skipping nil group") != std::string::npos) {
            EXPECT_EQ(line.level, spdlog::level::warn);
        }
    }
}

TEST_F(SettingsManagerTest, ViewModelsCarryTheCoreTextsAndIdentifiers) {
    const auto groups = SettingsManager::shared().settingsGroups(CategoryType::personalization);
    const auto hotkeys = findGroup(groups, SettingsGroupType::hotkeys);
    ASSERT_NE(hotkeys, nullptr);
    EXPECT_EQ(hotkeys->id, 7);
    EXPECT_TRUE(hotkeys->isTogglable());
    EXPECT_TRUE(hotkeys->isToggledOn());
    ASSERT_TRUE(hotkeys->description.has_value());
    std::shared_ptr<SettingData> openExplorer;
    for (const auto& setting : hotkeys->settings) {
        if (setting->key == ApplicationSettingKey::openExplorerHotkey) {
            openExplorer = setting;
        }
    }
    ASSERT_NE(openExplorer, nullptr);
    EXPECT_EQ(openExplorer->id, "7-12");
    EXPECT_EQ(openExplorer->groupType, SettingsGroupType::hotkeys);
    EXPECT_EQ(openExplorer->label, "Open Explorer");
    EXPECT_EQ(openExplorer->stringValue(), "Ctrl+Alt+E");
    EXPECT_EQ(&openExplorer->settingRef,
              &SettingsManager::shared().getSetting(CategoryType::personalization,
                                                    SettingsGroupType::hotkeys,
                                                    ApplicationSettingKey::openExplorerHotkey));
}

TEST_F(SettingsManagerTest, EditTypesFollowTheCoreNumbersWithStringAsFallback) {
    using E = SettingData::EditType;
    const std::pair<int, E> cases[] = {
        {0, E::string},   {1, E::text},   {2, E::checkBox},
        {3, E::dropdown}, {4, E::label},  {5, E::maskedEditPercentage},
        {6, E::string},   {7, E::button}, {8, E::string},
        {-1, E::string},
    };
    for (const auto& [number, type] : cases) {
        EXPECT_EQ(SettingData::from(number), type) << number;
    }
}

TEST_F(SettingsManagerTest, BoolValueReadsOneOrTrueInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},   {"true", true}, {"TRUE", true}, {"True", true}, {"0", false},
        {" 1", false}, {"yes", false}, {"on", false},  {"", false},    {"10", false},
    };
    auto& setting = SettingsManager::shared().getSetting(CategoryType::personalization,
                                                         SettingsGroupType::startup,
                                                         ApplicationSettingKey::showStartupScreen);
    SettingData data(ApplicationSettingKey::showStartupScreen, setting, SettingsGroupType::startup);
    for (const auto& [text, expected] : cases) {
        setting.setValue<std::string>(text);
        EXPECT_EQ(data.boolValue(), expected) << '"' << text << '"';
        EXPECT_EQ(SettingsManager::shared().isSettingEnabled(
                      CategoryType::personalization, SettingsGroupType::startup,
                      ApplicationSettingKey::showStartupScreen),
                  expected)
            << '"' << text << '"';
    }
}

// Records what the setting held when each sound was requested.
class SoundMoment : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit SoundMoment(qvncore::ApplicationSetting& setting)
        : setting_(setting) {}
    std::vector<std::string> valuesAtSound;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const std::string text(msg.payload.data(), msg.payload.size());
        // Each request is logged once, played or not.
        if (text.rfind("AudioPlayer: ", 0) == 0 && text.find(" sound ") != std::string::npos) {
            valuesAtSound.push_back(setting_.value());
        }
    }
    void flush_() override {}

private:
    qvncore::ApplicationSetting& setting_;
};

TEST_F(SettingsManagerTest, WritingABooleanPlaysTheToggleSoundBeforeStoring) {
    auto& setting = SettingsManager::shared().getSetting(
        CategoryType::personalization, SettingsGroupType::startup,
        ApplicationSettingKey::playStartupAnimation);
    SettingData data(ApplicationSettingKey::playStartupAnimation, setting,
                     SettingsGroupType::startup);
    QSignalSpy updates(&data, &SettingData::updateTriggerChanged);
    auto moment = std::make_shared<SoundMoment>(setting);
    qvncore::Logger::addSink(moment);

    data.setBoolValue(false);
    data.setBoolValue(true);
    data.setBoolValue(true);
    qvncore::Logger::removeSink(moment);

    using Request = qvncore::AudioPlayer::Request;
    const auto explorer = qvncore::AudioPlayer::Kind::explorer;
    EXPECT_EQ(qvncore::AudioPlayer::playedSounds(),
              (std::vector<Request>{{explorer, 8}, {explorer, 7}, {explorer, 7}}));
    EXPECT_EQ(moment->valuesAtSound, (std::vector<std::string>{"1", "0", "1"}));
    EXPECT_EQ(setting.value(), "1");
    EXPECT_EQ(updates.count(), 3);
    EXPECT_EQ(data.updateTrigger(), 3);

    restartCore();
    EXPECT_EQ(setting.value(), "1");
}

TEST_F(SettingsManagerTest, WritingTextStoresItAndRaisesTheUpdateTrigger) {
    auto& setting = SettingsManager::shared().getSetting(
        CategoryType::visual, SettingsGroupType::focalRegion, ApplicationSettingKey::dimLevel);
    SettingData data(ApplicationSettingKey::dimLevel, setting, SettingsGroupType::focalRegion);
    QSignalSpy updates(&data, &SettingData::updateTriggerChanged);
    data.setStringValue("75 %");
    EXPECT_EQ(setting.value(), "75 %");
    EXPECT_EQ(data.stringValue(), "75 %");
    EXPECT_EQ(updates.count(), 1);
    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty());
}

TEST_F(SettingsManagerTest, SwitchingAGroupTogglesTheCorePlaysAndPostsOnce) {
    std::vector<SettingsGroupData*> posted;
    platform::ScopedObserver observer(
        platform::NotificationCenter::defaultCenter(),
        platform::NotificationCenter::defaultCenter().addObserver(
            qvnshared::notifications::settingsGroupToggled,
            platform::Delivery::inlineOnPostingThread, [&](const platform::Notification& n) {
                EXPECT_TRUE(n.userInfo.isEmpty());
                posted.push_back(qobject_cast<SettingsGroupData*>(n.object.value<QObject*>()));
            }));

    const auto groups = SettingsManager::shared().settingsGroups(CategoryType::personalization);
    const auto hotkeys = findGroup(groups, SettingsGroupType::hotkeys);
    ASSERT_NE(hotkeys, nullptr);
    QSignalSpy changes(hotkeys.get(), &SettingsGroupData::isToggledOnChanged);

    hotkeys->setIsToggledOn(true); // already on in the core
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty());
    EXPECT_EQ(changes.count(), 0);

    hotkeys->setIsToggledOn(false);
    EXPECT_FALSE(hotkeys->groupRef.toggledOn());
    EXPECT_FALSE(SettingsManager::shared().isGroupEnabled(CategoryType::personalization,
                                                          SettingsGroupType::hotkeys));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], hotkeys.get());
    EXPECT_EQ(changes.count(), 1);

    hotkeys->setIsToggledOn(true);
    using Request = qvncore::AudioPlayer::Request;
    const auto explorer = qvncore::AudioPlayer::Kind::explorer;
    EXPECT_EQ(qvncore::AudioPlayer::playedSounds(),
              (std::vector<Request>{{explorer, 50}, {explorer, 51}}));
    EXPECT_EQ(posted.size(), 2u);

    hotkeys->setIsToggledOn(false);
    restartCore();
    EXPECT_FALSE(SettingsManager::shared()
                     .config[CategoryType::personalization][SettingsGroupType::hotkeys]
                     .toggledOn());
}

TEST_F(SettingsManagerTest, SwitchingAGroupTheConfigurationLacksAnnouncesNothing) {
    int posts = 0;
    platform::ScopedObserver observer(platform::NotificationCenter::defaultCenter(),
                                      platform::NotificationCenter::defaultCenter().addObserver(
                                          qvnshared::notifications::settingsGroupToggled,
                                          platform::Delivery::inlineOnPostingThread,
                                          [&](const platform::Notification&) { ++posts; }));
    const auto keysBefore = qvncore::Settings::settings().getKeys();
    qvncore::SettingsGroup& unknown =
        SettingsManager::shared().getGroup(CategoryType::personalization, SettingsGroupType{999});
    SettingsGroupData data(SettingsGroupType{999}, unknown, {});
    QSignalSpy changes(&data, &SettingsGroupData::isToggledOnChanged);

    data.setIsToggledOn(true);

    EXPECT_FALSE(data.isToggledOn());
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty());
    EXPECT_EQ(qvncore::Settings::settings().getKeys(), keysBefore);
    // The view's switch is told to go back.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_FALSE(changes.at(1).at(0).toBool());
}

TEST_F(SettingsManagerTest, GroupWithoutSwitchCountsAsEnabled) {
    EXPECT_TRUE(SettingsManager::shared().isGroupEnabled(CategoryType::personalization,
                                                         SettingsGroupType::startup));
    // Voice commands listen to the microphone, so they start switched off.
    EXPECT_FALSE(SettingsManager::shared().isGroupEnabled(CategoryType::previewFeatures,
                                                          SettingsGroupType::voiceCommands));
}

TEST_F(SettingsManagerTest, CategoryTypesComeFromTheConfiguration) {
    EXPECT_EQ(
        CategoryTypeExtension::allCases(),
        (std::vector<CategoryType>{CategoryType::audio, CategoryType::visual,
                                   CategoryType::personalization, CategoryType::previewFeatures}));
    EXPECT_EQ(CategoryTypeExtension::label(CategoryType::personalization), "Personalization");
    const std::pair<int, const char*> icons[] = {
        {0, "speaker.wave.2"},      {1, "eye"},
        {2, "gearshape.2"},         {3, "flask"},
        {4, "questionmark.circle"}, {-1, "questionmark.circle"},
    };
    for (const auto& [type, icon] : icons) {
        EXPECT_EQ(CategoryTypeExtension::icon(CategoryType{type}), icon) << type;
    }
}

TEST_F(SettingsManagerTest, FeatureBodyRunsOnlyWhileTheFeatureIsEnabled) {
    const std::pair<FeatureFlag::State, int> cases[] = {
        {FeatureFlag::State::enabled, 1},
        {FeatureFlag::State::disabled, 0},
        {FeatureFlag::State::hidden, 0},
    };
    for (const auto& [state, runs] : cases) {
        setPanelFeature(state);
        int count = 0;
        FeatureFlagsExtension::enabled(Feature::desktopPanels, [&] { ++count; });
        EXPECT_EQ(count, runs) << FeatureFlag::stateToString(state);
    }
}

} // namespace
