// The adapter status list: each state's row, hover feedback, the two buttons, the order and
// the "All Set!" card.

#include "Components/BrowserExtensionWidget.h"
#include "Components/ComponentTest.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/StyledLabel.h"
#include "Managers/BrowserDetection.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"
#include "support/FakeBrowsers.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quorvane::testing {
namespace {

using qvncore::AudioPlayer;
using Role = SystemColor::Role;

BrowserInfo info(BrowserType type, bool installed, bool hasAdapter, bool running, bool connected,
                 bool disabled) {
    return {type, installed, "/usr/bin/x", running, hasAdapter, connected, disabled, {}};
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

// The pointer's coming and going shows over 0.15 s, a change of the adapter's state over 0.2 s,
// and a hovered row without its adapter grows as a whole: its name moves out with its edge.
TEST_F(BrowserExtensionWidgetTest, HoverAndStateChangesAnimateAndTheWholeRowGrows) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(12, 12, 12, 12);
    auto* row =
        new BrowserExtensionRow(info(BrowserType::chrome, true, false, false, false, false), false);
    column->addWidget(row);
    const auto between = [](double value, double from, double to) {
        return value > std::min(from, to) && value < std::max(from, to);
    };
    // The leftmost column of the name's text, in the host.
    const auto nameStart = [&host, row](const QImage& image) {
        const auto* name = row->findChild<QWidget*>("name");
        const QRect area(name->mapTo(&host, QPoint(-6, 0)), name->size() + QSize(6, 0));
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                if (image.pixelColor(x, y).lightness() < 110) {
                    return x;
                }
            }
        }
        return -1;
    };
    const QImage resting = render(host, QSize(600, 120));
    const int restingStart = nameStart(resting);
    ASSERT_GT(restingStart, 0);

    row->setHovering(true);
    advance(0.075);
    EXPECT_TRUE(between(row->displayedScale(), 1.0, 1.01)) << row->displayedScale();
    advance(0.08);
    EXPECT_EQ(row->displayedScale(), 1.01);
    EXPECT_EQ(row->displayedBorder(),
              DesignSystem::Colors::accent().withAlphaComponent(0.3).resolve(row->palette()));
    const QImage grown = saveScreenshot(host, "browser-adapter-row-hovered", QSize(600, 120));
    EXPECT_LT(nameStart(grown), restingStart) << "the name grows with the row";

    // Connected: the row fades to 0.9 and shrinks back over 0.2 s, its colours crossing over.
    const QColor before = row->displayedBackground();
    row->setBrowser(info(BrowserType::chrome, true, true, true, true, false));
    advance(0.1);
    EXPECT_TRUE(between(row->displayedOpacity(), 1.0, 0.9)) << row->displayedOpacity();
    EXPECT_TRUE(between(row->displayedScale(), 1.0, 1.01)) << row->displayedScale();
    EXPECT_NE(row->displayedBackground(), before);
    EXPECT_NE(row->displayedBackground(), row->backgroundColorForState().resolve(row->palette()));
    advance(0.11);
    EXPECT_DOUBLE_EQ(row->displayedOpacity(), 0.9);
    EXPECT_EQ(row->displayedScale(), 1.0);
    EXPECT_EQ(row->displayedBackground(), row->backgroundColorForState().resolve(row->palette()));
}

// The button's symbol follows its label with a gap, in both labels.
TEST_F(BrowserExtensionWidgetTest, TheButtonsSymbolStandsApartFromItsLabel) {
    for (const bool disabled : {false, true}) {
        BrowserExtensionRow row(info(BrowserType::chrome, true, disabled, false, false, disabled),
                                false);
        QPushButton* button = row.actionButton();
        ASSERT_NE(button, nullptr);
        render(row, QSize(600, 90));
        const QImage image = button->grab().toImage();
        const QColor face = image.pixelColor(3, image.height() / 2);
        // The columns that hold ink of the label or the symbol, inside the button's edges.
        std::vector<bool> ink(static_cast<size_t>(image.width()), false);
        for (int x = 4; x < image.width() - 4; ++x) {
            for (int y = 4; y < image.height() - 4; ++y) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.lightness() - face.lightness()) > 60) {
                    ink[static_cast<size_t>(x)] = true;
                }
            }
        }
        // The blank columns between the symbol (the last run of ink) and the label before it.
        int x = image.width() - 1;
        while (x > 0 && !ink[static_cast<size_t>(x)]) {
            --x;
        }
        while (x > 0 && ink[static_cast<size_t>(x)]) {
            --x;
        }
        int gap = 0;
        while (x > 0 && !ink[static_cast<size_t>(x)]) {
            --x;
            ++gap;
        }
        EXPECT_GE(gap, 3) << button->text().toStdString();
    }
    BrowserExtensionRow row(info(BrowserType::chrome, true, false, false, false, false), false);
    saveScreenshot(row, "browser-adapter-row-install", QSize(600, 90));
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
