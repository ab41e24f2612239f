// The adapter status list: each state's row, hover feedback, the two buttons, the order and
// the "All Set!" card.

#include "Components/BrowserExtensionWidget.h"
#include "Components/ComponentTest.h"
#include "Components/StyledLabel.h"
#include "Managers/BrowserDetection.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"
#include "support/FakeBrowsers.h"

#include <QPushButton>

namespace quorvane::testing {
namespace {

using qvncore::AudioPlayer;
using Role = SystemColor::Role;

BrowserInfo info(BrowserType type, bool installed, bool hasAdapter, bool running, bool connected,
                 bool disabled) {
    return {type, installed, "/usr/bin/x", running, hasAdapter, connected, disabled};
}

class BrowserExtensionWidgetTest : public ComponentTest {};

TEST_F(BrowserExtensionWidgetTest, EachStatusHasItsTextColourMarkAndAction) {
    struct Case {
        BrowserInfo browser;
        QString status;
        Role colour;
        QString button;
        QString mark;
        bool indicator;
    };
    const auto edge = BrowserType::edge;
    const std::vector<Case> cases = {
        {info(edge, false, false, false, false, false), "Adapter not installed",
         Role::secondaryLabel, "Install Adapter", "", false},
        {info(edge, true, true, true, true, true), "Adapter disabled", Role::systemRed,
         "Enable Adapter", "", true},
        {info(edge, true, true, true, false, false), "Adapter not connected", Role::systemRed, "",
         "exclamationmark.circle.fill", true},
        {info(edge, true, true, false, true, false), "Adapter connected", Role::systemGreen, "",
         "checkmark.circle.fill", false},
        {info(edge, true, true, false, false, false), "Adapter installed", Role::secondaryLabel, "",
         "", false},
    };
    for (const auto& c : cases) {
        BrowserExtensionRow row(c.browser, false);
        EXPECT_EQ(row.statusText(), c.status);
        EXPECT_EQ(row.statusColor().role(), c.colour) << c.status.toStdString();
        EXPECT_EQ(row.actionButton() ? row.actionButton()->text() : QString(), c.button)
            << c.status.toStdString();
        EXPECT_EQ(row.trailingSymbol(), c.mark) << c.status.toStdString();
        EXPECT_EQ(row.showsIndicator(), c.indicator) << c.status.toStdString();
        EXPECT_EQ(row.rowOpacity(), c.colour == Role::systemGreen ? 0.9 : 1.0);
    }
}

TEST_F(BrowserExtensionWidgetTest, TheChromeRowOfChromiumIsCalledChromium) {
    BrowserInfo chromium = info(BrowserType::chrome, true, false, false, false, false);
    chromium.executablePath = "/usr/bin/chromium";
    BrowserExtensionRow row(chromium, false);
    ASSERT_NE(row.findChild<StyledLabel*>("name"), nullptr);
    EXPECT_EQ(row.findChild<StyledLabel*>("name")->text(), "Chromium");
    chromium.executablePath = "/usr/bin/google-chrome";
    BrowserExtensionRow chrome(chromium, false);
    EXPECT_EQ(chrome.findChild<StyledLabel*>("name")->text(), "Chrome");
}

TEST_F(BrowserExtensionWidgetTest, HoverScalesOnlyAMissingAdapterAndTipsOnlyAWarning) {
    BrowserExtensionRow missing(info(BrowserType::chrome, true, false, false, false, false), false);
    BrowserExtensionRow warning(info(BrowserType::chrome, true, true, true, false, false), false);
    BrowserExtensionRow connected(info(BrowserType::chrome, true, true, true, true, false), false);
    for (auto* row : {&missing, &warning, &connected}) {
        EXPECT_EQ(row->scale(), 1.0);
        EXPECT_TRUE(row->toolTip().isEmpty());
        row->setHovering(true);
    }
    EXPECT_EQ(missing.scale(), 1.01);
    EXPECT_EQ(warning.scale(), 1.0);
    EXPECT_EQ(connected.scale(), 1.0);
    EXPECT_TRUE(missing.toolTip().isEmpty());
    EXPECT_TRUE(warning.toolTip().startsWith("Shows browser connection status"));
    EXPECT_EQ(missing.borderColorForState().role(), Role::controlAccent);
    warning.setHovering(false);
    EXPECT_TRUE(warning.toolTip().isEmpty());
    missing.setHovering(false);
    EXPECT_EQ(missing.borderColorForState().role(), Role::separator);
}

TEST_F(BrowserExtensionWidgetTest, TheButtonsClickAndOpenTheirPageInThatBrowser) {
    FakeBrowsers browsers(homePath().toStdString());
    RecordingLauncher launcher;
    const auto chrome = browsers.installed("chrome", true);
    const auto firefox = browsers.installed("firefox", true, true, false, true);
    browsers.report({chrome, firefox});
    const auto detected = BrowserDetection::shared().detectInstalledBrowsers();

    BrowserExtensionRow install(detected[0], false);
    BrowserExtensionRow enable(detected[1], false);
    ASSERT_TRUE(install.actionButton() && enable.actionButton());
    AudioPlayer::clearPlayedSounds();
    install.actionButton()->click();
    enable.actionButton()->click();
    const AudioPlayer::Request click{AudioPlayer::Kind::explorer,
                                     qvncore::toInt(qvncore::SystemSound::click)};
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{click, click}));
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[0].program, chrome.executablePath);
    EXPECT_EQ(launcher.starts[0].arguments.back(),
              browser_type::fallbackStoreURL(BrowserType::chrome));
    EXPECT_EQ(launcher.starts[1].program, firefox.executablePath);
    EXPECT_EQ(launcher.starts[1].arguments, (std::vector<std::string>{"about:addons"}));
}

TEST_F(BrowserExtensionWidgetTest, TheListSortsKeepsRowsAcrossReloadsAndIsAllSetWhenEmpty) {
    BrowserExtensionWidget list({info(BrowserType::opera, true, true, false, true, false),
                                 info(BrowserType::chrome, true, false, false, false, false),
                                 info(BrowserType::brave, true, false, false, false, false)},
                                true, false);
    auto order = [&list] {
        std::vector<std::string> ids;
        for (auto* row : list.rows()) {
            ids.push_back(row->browser().id());
        }
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"brave", "chrome", "opera"}));
    EXPECT_TRUE(list.showsTitle());
    EXPECT_FALSE(list.isShowingEmptyView());
    saveScreenshot(list, "BrowserExtensionWidget", QSize(520, 330));

    BrowserExtensionRow* opera = list.rows()[2];
    opera->setHovering(true);
    list.setBrowsers({info(BrowserType::opera, true, false, false, false, false),
                      info(BrowserType::chrome, true, true, true, true, false)});
    EXPECT_EQ(order(), (std::vector<std::string>{"opera", "chrome"}));
    EXPECT_EQ(list.rows()[0], opera) << "the same row, found again by browser";
    EXPECT_TRUE(opera->isHovering());
    EXPECT_EQ(opera->statusText(), "Adapter not installed");

    list.setBrowsers({});
    EXPECT_TRUE(list.isShowingEmptyView());
    EXPECT_TRUE(list.rows().empty());
    saveScreenshot(list, "BrowserExtensionWidget-empty", QSize(520, 160));
}

} // namespace
} // namespace quorvane::testing
