#include "Windows/ExplorerView.h"

#include "Components/AsyncActionButton.h"
#include "Components/BadgeComponentView.h"
#include "Components/DesignSystem/Appearance.h"
#include "Components/HotkeyRecorderView.h"
#include "Components/WorkspaceThumbnailView.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/BrowserDetection.h"
#include "Managers/HotkeyManager.h"
#include "Managers/SettingsManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/ProductLinks.h"
#include "ViewModels/NotificationsViewModel.h"
#include "Windows/DialogScreenshot.h"
#include "Windows/ExplorerDetailScreens.h"
#include "Windows/ExplorerToolbar.h"
#include "Windows/ExplorerWindow.h"
#include "Windows/Settings/SettingsTabView.h"
#include "Windows/SidebarView.h"
#include "Windows/SmallScreen.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/WorkspaceTagsField.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "platform/URLOpener.h"
#include "platform/sim/SimulatedInput.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/WorkspaceManager.h"
#include "support/FakeBrowsers.h"
#include "support/MessageFeedWriter.h"
#include "support/QuorvaneTest.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvncore::ApplicationSettingKey;
using qvncore::AudioPlayer;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;

constexpr AudioPlayer::Request kClick{AudioPlayer::Kind::explorer, 17};

class ExplorerViewTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        savedPalette_ = QApplication::palette();
        platform::URLOpener::setHandler([this](const QUrl& url) { opened.push_back(url); });
        // Before the Explorer is built: its sidebar looks at the browsers when it first shows,
        // and this machine's own browsers are none of the test's business.
        browsers.emplace(homePath().toStdString());
        ExplorerWindow::connectToPresenter();
    }
    void TearDown() override {
        QApplication::setPalette(savedPalette_);
        QuorvaneTest::TearDown();
        browsers.reset();
    }

    static ExplorerWindow& explorer() { return ExplorerWindow::shared(); }
    static ExplorerView& view() { return *explorer().view(); }
    static SidebarView& sidebar() { return *view().sidebar(); }
    static ExplorerViewModel& model() { return ExplorerViewModel::shared(); }

    static void clickRow(const SidebarItem& item) {
        SidebarRow* row = sidebar().row(item);
        ASSERT_NE(row, nullptr) << item.id();
        QTest::mouseClick(row, Qt::LeftButton);
        runUntilIdle();
    }

    static std::shared_ptr<SettingData> hotkeySetting(ApplicationSettingKey key) {
        for (const auto& group :
             SettingsManager::shared().settingsGroups(CategoryType::personalization)) {
            for (const auto& setting : group->settings) {
                if (group->groupType == SettingsGroupType::hotkeys && setting->key == key) {
                    return setting;
                }
            }
        }
        return nullptr;
    }

    // A screen lays itself out over a few rounds of posted events (nested layouts, rows loaded
    // after it shows), which the event loop would run before the window is painted.
    static void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
        }
        runUntilIdle();
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
        }
    }

    static void registerHotkeys() {
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::registerHotkeys);
        runUntilIdle();
        ASSERT_TRUE(HotkeyManager::shared().isRegistered());
    }

    std::vector<QUrl> opened;
    std::optional<quorvane::testing::FakeBrowsers> browsers;

private:
    QPalette savedPalette_;
};

TEST_F(ExplorerViewTest, TheSidebarShowsTheSectionsRowsAndTooltips) {
    EXPECT_EQ(sidebar().sectionTitles(),
              (std::vector<QString>{"General", "Customization", "Settings", "Need Help?"}));
    std::vector<std::string> ids;
    for (const SidebarRow* row : sidebar().rows()) {
        ids.push_back(row->item().id());
        const bool untipped = row->item() == SidebarItem::notifications() ||
                              row->item() == SidebarItem::permissions();
        EXPECT_EQ(row->toolTip().isEmpty(), untipped) << ids.back();
        EXPECT_EQ(row->toolTip(), row->item().tooltipText());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"workspaces", "notifications", "wallpaperGallery",
                                             "category_0", "category_1", "category_2", "category_3",
                                             "permissions", "browserAdapters", "contactSupport",
                                             "quickStart"}));
    EXPECT_GE(sidebar().width(), SidebarView::kMinimumWidth);
    EXPECT_TRUE(sidebar().row(SidebarItem::workspaces())->isSelected());
}

TEST_F(ExplorerViewTest, ATabRowSelectsItsTabAndTheActionRowsOnlyOpenTheirPages) {
    AudioPlayer::clearPlayedSounds();
    clickRow(SidebarItem::permissions());
    EXPECT_EQ(model().selectedTab(), SidebarItem::permissions());
    EXPECT_TRUE(sidebar().row(SidebarItem::permissions())->isSelected());
    EXPECT_FALSE(sidebar().row(SidebarItem::workspaces())->isSelected());
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{kClick}));
    EXPECT_EQ(explorer().window()->windowTitle(), "Permissions");

    AudioPlayer::clearPlayedSounds();
    clickRow(SidebarItem::contactSupport());
    clickRow(SidebarItem::quickStart());
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(ProductLinks::kSupportPage),
                                         QUrl(ProductLinks::kGettingStarted)}));
    EXPECT_EQ(model().selectedTab(), SidebarItem::permissions());
    EXPECT_TRUE(sidebar().row(SidebarItem::permissions())->isSelected());
    EXPECT_FALSE(sidebar().row(SidebarItem::quickStart())->isSelected());
    EXPECT_TRUE(AudioPlayer::playedSounds().empty()) << "no click for the action rows";
}

// From the keyboard the sidebar is one stop of the Tab chain: the arrows, Home and End move the
// focus between the rows without choosing, and Return or Space chooses the focused row as a
// click would (a tab row selects its tab, an action row opens its page). Each key goes where the
// window system sends it, to the focused widget.
TEST_F(ExplorerViewTest, TheKeyboardMovesAmongTheRowsAndChoosesWithReturnOrSpace) {
    explorer().show();
    runUntilIdle();
    QApplication::setActiveWindow(explorer().window());
    const auto tabStops = [] {
        std::vector<std::string> stops;
        for (const SidebarRow* row : sidebar().rows()) {
            if (row->focusPolicy() & Qt::TabFocus) {
                stops.push_back(row->item().id());
            }
        }
        return stops;
    };
    const auto focused = []() -> std::string {
        const auto* row = qobject_cast<const SidebarRow*>(QApplication::focusWidget());
        return row ? row->item().id() : std::string("(not a row)");
    };
    const auto press = [](Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
        runUntilIdle();
    };
    for (const SidebarRow* row : sidebar().rows()) {
        EXPECT_EQ(row->accessibleName(), row->item().displayTitle()) << row->item().id();
    }
    EXPECT_EQ(tabStops(), std::vector<std::string>{"workspaces"});

    sidebar().row(SidebarItem::workspaces())->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), "workspaces");
    AudioPlayer::clearPlayedSounds();
    struct Step {
        Qt::Key key;
        std::string focus;
        SidebarItem selected;
        std::vector<QUrl> opened;
    };
    const SidebarItem notifications = SidebarItem::notifications();
    const QUrl guide(ProductLinks::kGettingStarted);
    const QUrl support(ProductLinks::kSupportPage);
    const std::vector<Step> steps = {
        {Qt::Key_Up, "workspaces", SidebarItem::workspaces(), {}},
        {Qt::Key_Down, "notifications", SidebarItem::workspaces(), {}},
        {Qt::Key_Return, "notifications", notifications, {}},
        {Qt::Key_End, "quickStart", notifications, {}},
        {Qt::Key_Down, "quickStart", notifications, {}},
        {Qt::Key_Space, "quickStart", notifications, {guide}},
        {Qt::Key_Up, "contactSupport", notifications, {guide}},
        {Qt::Key_Enter, "contactSupport", notifications, {guide, support}},
        {Qt::Key_Up, "browserAdapters", notifications, {guide, support}},
        {Qt::Key_Space, "browserAdapters", SidebarItem::browserAdapters(), {guide, support}},
        {Qt::Key_Home, "workspaces", SidebarItem::browserAdapters(), {guide, support}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << (&step - steps.data()));
        press(step.key);
        EXPECT_EQ(focused(), step.focus);
        EXPECT_EQ(model().selectedTab(), step.selected);
        EXPECT_EQ(opened, step.opened);
        // The Tab chain comes back to the row the keyboard last reached.
        EXPECT_EQ(tabStops(), std::vector<std::string>{step.focus});
    }
    // Two tabs chosen, one click each; the page rows and the arrows make no sound.
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{kClick, kClick}));
    quorvane::testing::saveWindowScreenshot(sidebar(), "explorer-sidebar-keyboard-focus");

    // Chosen elsewhere while the keyboard is not in the sidebar: the chain enters at the
    // selected row.
    sidebar().row(SidebarItem::workspaces())->clearFocus();
    model().setSelectedTab(SidebarItem::permissions());
    EXPECT_EQ(tabStops(), std::vector<std::string>{"permissions"});
}

// The Notifications row's dot follows the unread messages on every tab. The Browser Adapters
// row's follows the browsers that lack their adapter as they were when the sidebar first came on
// screen or the Explorer was last opened, not as they are in between.
TEST_F(ExplorerViewTest, TheRowDotsShowUnreadMessagesAndBrowsersWithoutTheirAdapter) {
    SidebarRow& notificationsRow = *sidebar().row(SidebarItem::notifications());
    SidebarRow& adaptersRow = *sidebar().row(SidebarItem::browserAdapters());
    runUntilIdle();
    EXPECT_FALSE(notificationsRow.showsDot());
    EXPECT_FALSE(adaptersRow.showsDot());

    model().setSelectedTab(SidebarItem::permissions());
    quorvane::testing::writeFeedMessage({"news-1"});
    quorvane::testing::rescanFeed();
    runUntilIdle();
    EXPECT_TRUE(notificationsRow.showsDot()) << "on another tab too";
    NotificationsViewModel::shared().markRead("news-1");
    runUntilIdle();
    EXPECT_FALSE(notificationsRow.showsDot());

    const auto reportBrowsers = [this](std::vector<qvncore::BrowserStatus> statuses) {
        browsers->report(std::move(statuses));
        BrowserDetection::shared().invalidateCache();
    };
    reportBrowsers({browsers->installed("chrome")});
    explorer().show();
    runUntilIdle();
    EXPECT_FALSE(adaptersRow.showsDot()) << "a show without the toggle looks at nothing";
    explorer().hide();
    explorer().toggleVisibility(std::nullopt);
    runUntilIdle();
    EXPECT_TRUE(adaptersRow.showsDot()) << "Chrome lacks its adapter";
    EXPECT_TRUE(sidebar().browserAdaptersNeedAction());

    // Each opening looks again; while hidden the dot keeps what the last look found.
    struct Case {
        const char* what;
        qvncore::BrowserStatus chrome;
        bool dot;
    };
    const Case cases[] = {
        {"its adapter installed", browsers->installed("chrome", false, true), false},
        {"the adapter gone again", browsers->installed("chrome"), true},
        {"its adapter switched off", browsers->installed("chrome", false, true, false, true),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool before = adaptersRow.showsDot();
        reportBrowsers({c.chrome});
        explorer().toggleVisibility(std::nullopt);
        runUntilIdle();
        ASSERT_FALSE(explorer().isVisible());
        EXPECT_EQ(adaptersRow.showsDot(), before);
        explorer().toggleVisibility(std::nullopt);
        runUntilIdle();
        EXPECT_EQ(adaptersRow.showsDot(), c.dot);
    }
}

TEST_F(ExplorerViewTest, TheTitleFollowsTheTabAndTheUnreadCount) {
    struct Case {
        SidebarItem tab;
        int unread;
        QString title;
    };
    const Case cases[] = {
        {SidebarItem::workspaces(), 3, "Workspaces"},
        {SidebarItem::notifications(), 0, "Notifications"},
        {SidebarItem::notifications(), 3, "Notifications (3)"},
        {SidebarItem::notifications(), 12, "Notifications (12)"},
        {SidebarItem::wallpaperGallery(), 0, "Wallpaper Gallery"},
        {SidebarItem::configCategory(CategoryType::visual), 0, "Visual"},
        {SidebarItem::configCategory(CategoryType::previewFeatures), 0, "Preview Features"},
        {SidebarItem::permissions(), 0, "Permissions"},
        {SidebarItem::browserAdapters(), 0, "Browser Adapters"},
        {SidebarItem::contactSupport(), 0, "Support & Feedback"},
        {SidebarItem::quickStart(), 0, "Quick Start"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExplorerView::navigationTitle(c.tab, c.unread), c.title) << c.tab.id();
    }
    model().setSelectedTab(SidebarItem::configCategory(CategoryType::audio));
    EXPECT_EQ(explorer().window()->windowTitle(), "Audio");
}

// The count is the message centre's own: a message arriving while the tab is shown puts it in
// the title, and reading it takes it out again.
TEST_F(ExplorerViewTest, TheNotificationsTitleCountsTheMessageCentresUnreadMessages) {
    model().setSelectedTab(SidebarItem::notifications());
    EXPECT_EQ(explorer().window()->windowTitle(), "Notifications");
    quorvane::testing::writeFeedMessage({"news-1"});
    quorvane::testing::writeFeedMessage({"news-2"});
    quorvane::testing::rescanFeed();
    runUntilIdle();
    EXPECT_EQ(explorer().window()->windowTitle(), "Notifications (2)");
    NotificationsViewModel::shared().markRead("news-1");
    runUntilIdle();
    EXPECT_EQ(explorer().window()->windowTitle(), "Notifications (1)");
}

TEST_F(ExplorerViewTest, EachTabBuildsItsScreenAndARepeatedSelectionKeepsIt) {
    // The tabs whose screens are built, by the screen's class; the others are empty.
    const std::map<SidebarItem::Kind, std::string> builtScreens = {
        {SidebarItem::Kind::notifications, "NotificationsTabView"},
        {SidebarItem::Kind::wallpaperGallery, "GalleryTabView"},
        {SidebarItem::Kind::configCategory, "SettingsTabView"},
        {SidebarItem::Kind::permissions, "PermissionsTabView"},
        {SidebarItem::Kind::workspaces, "WorkspacesTabView"},
        {SidebarItem::Kind::browserAdapters, "BrowserAdaptersTabView"},
    };
    for (const SidebarItem& item : SidebarItem::allCases()) {
        std::unique_ptr<QWidget> screen(ExplorerDetailScreens::currentDetailView(item, nullptr));
        ASSERT_NE(screen, nullptr);
        const auto built = builtScreens.find(item.kind);
        if (built != builtScreens.end()) {
            EXPECT_EQ(screen->metaObject()->className(), built->second) << item.id();
            if (const auto* settings = qobject_cast<SettingsTabView*>(screen.get())) {
                EXPECT_EQ(settings->categoryType(), *item.category);
            }
        } else {
            EXPECT_EQ(screen->objectName().toStdString(), "empty:" + item.id());
        }
    }
    std::vector<std::string> built;
    view().setDetailFactory([&built](const SidebarItem& item, QWidget* parent) {
        built.push_back(item.id());
        return new QWidget(parent);
    });
    QPointer<QWidget> first = view().detailScreen();
    model().setSelectedTab(SidebarItem::workspaces());
    EXPECT_EQ(view().detailScreen(), first) << "the same tab keeps its screen";
    model().setSelectedTab(SidebarItem::configCategory(CategoryType::audio));
    model().setSelectedTab(SidebarItem::configCategory(CategoryType::visual));
    model().setSelectedTab(SidebarItem::workspaces());
    EXPECT_EQ(built,
              (std::vector<std::string>{"workspaces", "category_0", "category_1", "workspaces"}));
    EXPECT_TRUE(first.isNull()) << "the old screen is gone";
    EXPECT_EQ(view().detailScreen()->parentWidget()->objectName(), "detailColumn");
}

// A screen that records a hotkey while its tab changes, or while the Explorer hides by itself,
// lets go: no global hotkey stays suspended.
TEST_F(ExplorerViewTest, ARecordingNeverOutlivesItsScreenOrTheShownExplorer) {
    registerHotkeys();
    QPointer<HotkeyRecorderView> recorder;
    view().setDetailFactory([&recorder](const SidebarItem& item, QWidget* parent) {
        auto* screen = new QWidget(parent);
        if (item.kind == SidebarItem::Kind::configCategory) {
            auto* column = new QVBoxLayout(screen);
            recorder = new HotkeyRecorderView(
                hotkeySetting(ApplicationSettingKey::openExplorerHotkey), screen);
            column->addWidget(recorder);
        }
        return screen;
    });
    const auto startRecording = [&recorder] {
        ASSERT_TRUE(recorder);
        QTest::mouseClick(recorder, Qt::LeftButton);
        runUntilIdle();
        ASSERT_TRUE(recorder->isRecording());
        ASSERT_TRUE(HotkeyManager::shared().isSuspended());
    };

    explorer().toggleVisibility(SidebarItem::configCategory(CategoryType::personalization));
    startRecording();
    model().setSelectedTab(SidebarItem::workspaces());
    EXPECT_TRUE(recorder.isNull());
    EXPECT_FALSE(HotkeyManager::shared().isSuspended()) << "after a tab change";

    model().setSelectedTab(SidebarItem::configCategory(CategoryType::personalization));
    runUntilIdle();
    startRecording();
    platform::sim::SimulatedInput::shared().setApplicationActive(false);
    runUntilIdle();
    ASSERT_FALSE(explorer().isVisible());
    EXPECT_TRUE(log().contains("[Explorer] Hiding: app lost focus"));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(HotkeyManager::shared().isSuspended()) << "after an auto-hide";
    EXPECT_TRUE(HotkeyManager::shared().isRegistered());
}

TEST_F(ExplorerViewTest, TheToolbarShowsTheOpenHotkeyOnItsTabAndQuickStartOpensTheGuide) {
    ExplorerToolbar& toolbar = *view().toolbar();
    hotkeySetting(ApplicationSettingKey::openExplorerHotkey)->setStringValue("");
    registerHotkeys();
    EXPECT_EQ(toolbar.hotkeyHint(), nullptr) << "no hotkey opens the Explorer";

    // Recorded in the settings: the hint shows without reopening, on the workspaces tab only.
    hotkeySetting(ApplicationSettingKey::openExplorerHotkey)->setStringValue("Ctrl+Alt+E");
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::hotkeyChanged);
    runUntilIdle();
    ASSERT_NE(toolbar.hotkeyHint(), nullptr);
    EXPECT_FALSE(toolbar.hotkeyHint()->text().isEmpty());
    EXPECT_EQ(toolbar.hotkeyHint()->text().toStdString(),
              *HotkeyManager::shared().formattedHotkey(SidebarItem::workspaces()));
    model().setSelectedTab(SidebarItem::permissions());
    EXPECT_EQ(toolbar.hotkeyHint(), nullptr);
    model().setSelectedTab(SidebarItem::workspaces());
    EXPECT_NE(toolbar.hotkeyHint(), nullptr);

    // The hotkey group switched off: no hint on any tab.
    HotkeyManager::shared().unregisterAll();
    runUntilIdle();
    EXPECT_EQ(toolbar.hotkeyHint(), nullptr);

    QuickStartButton* quickStart = toolbar.quickStartButton();
    ASSERT_NE(quickStart, nullptr);
    EXPECT_EQ(quickStart->toolTip(), "Open the Quick Start guide.");
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(quickStart, &enter);
    EXPECT_TRUE(quickStart->isHovering());
    AudioPlayer::clearPlayedSounds();
    QTest::mouseClick(quickStart, Qt::LeftButton);
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{kClick}));
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(ProductLinks::kGettingStarted)}));
    EXPECT_EQ(model().selectedTab(), SidebarItem::workspaces());
}

TEST_F(ExplorerViewTest, ABadgeFillsWithItsGradientOverItsBackgroundAndOutlinesOnlyWithABorder) {
    const auto pixelAt = [](BadgeComponentView& badge, QPoint point) {
        badge.resize(badge.sizeHint());
        QImage image(badge.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Without the window's background: a badge without a parent is a window.
        badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(point);
    };
    BadgeComponentView plain("Ctrl Alt E", QFont::DemiBold, SystemColor::fixed(Qt::white),
                             SystemColor::fixed(Qt::blue), std::nullopt, std::nullopt);
    BadgeComponentView gradient(
        "Ctrl Alt E", QFont::DemiBold, SystemColor::fixed(Qt::white), SystemColor::fixed(Qt::blue),
        SystemColor::fixed(Qt::green),
        std::vector<SystemColor>{SystemColor::fixed(Qt::red), SystemColor::fixed(Qt::red)});
    EXPECT_EQ(pixelAt(plain, QPoint(3, 3)), QColor(Qt::blue));
    EXPECT_EQ(pixelAt(gradient, QPoint(3, 3)), QColor(Qt::red)) << "the gradient, not blue";
    // The left edge, beside the padding: no glyph of the text reaches it.
    const QPoint edge(0, plain.sizeHint().height() / 2);
    EXPECT_EQ(pixelAt(plain, edge).green(), 0) << "no outline";
    EXPECT_GT(pixelAt(gradient, edge).green(), 100) << "the border";
}

// Every tab, in the light and the dark appearance, for people to look at.
// The scroll bar's thumb stands out from its track and stands where the list is: at the top
// while the list is at its top, at the bottom at its end, in both appearances. The default look
// drew a thumb as light as the window in a darker groove, which read as a thumb at the other end.
TEST_F(ExplorerViewTest, TheScrollBarsThumbStandsOutWhereTheListIs) {
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(qvncore::WorkspaceManager::saveAs("Workspace " + std::to_string(i), true));
    }
    WorkspacesTabViewModel::shared().syncWorkspaceData(false, true);
    model().setSelectedTab(SidebarItem::workspaces());
    explorer().show();
    runUntilIdle();
    for (const Appearance appearance : {Appearance::aqua, Appearance::darkAqua}) {
        SCOPED_TRACE(appearance == Appearance::aqua ? "light" : "dark");
        QApplication::setPalette(paletteFor(appearance));
        QApplication::processEvents();
        auto* screen = qobject_cast<QScrollArea*>(view().detailScreen());
        ASSERT_NE(screen, nullptr);
        QScrollBar* bar = screen->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        ASSERT_GT(bar->maximum(), 0);
        const int window = paletteFor(appearance).color(QPalette::Window).lightness();
        // How far the bar's middle column stands out from the window, near its top and its end.
        const auto standOut = [&](const QString& name) {
            QCoreApplication::sendPostedEvents();
            const QImage shot = quorvane::testing::saveWindowScreenshot(*explorer().window(), name);
            const QRect area(bar->mapTo(explorer().window(), QPoint(0, 0)), bar->size());
            const int x = area.center().x();
            const auto at = [&](double fraction) {
                const int y = area.top() + static_cast<int>(area.height() * fraction);
                return std::abs(shot.pixelColor(x, y).lightness() - window);
            };
            return std::pair{at(0.06), at(0.94)};
        };
        const QString look = appearance == Appearance::aqua ? "light" : "dark";
        bar->setValue(0);
        const auto [topAtTop, endAtTop] = standOut("explorer-scroll-bar-top-" + look);
        EXPECT_GT(topAtTop, endAtTop + 30) << "the thumb at the top";
        bar->setValue(bar->maximum());
        const auto [topAtEnd, endAtEnd] = standOut("explorer-scroll-bar-end-" + look);
        EXPECT_GT(endAtEnd, topAtEnd + 30) << "the thumb at the end";
    }
}

TEST_F(ExplorerViewTest, ScreenshotsOfEveryTab) {
    registerHotkeys();
    explorer().show();
    runUntilIdle();
    for (const Appearance appearance : {Appearance::aqua, Appearance::darkAqua}) {
        QApplication::setPalette(paletteFor(appearance));
        QApplication::processEvents();
        for (const SidebarItem& item : SidebarItem::allCases()) {
            if (item.isAction()) {
                continue;
            }
            model().setSelectedTab(item);
            settle();
            const QString name = QStringLiteral("explorer-%1-%2")
                                     .arg(QString::fromStdString(item.id()))
                                     .arg(appearance == Appearance::aqua ? "light" : "dark");
            const QImage image =
                quorvane::testing::saveWindowScreenshot(*explorer().window(), name);
            EXPECT_EQ(image.size(), explorer().window()->size());
        }
    }
}

// A scaled screen can hold little (3200x2000 pixels at four times scale: 800x500), and the
// Explorer is then given 0.9 of it. The Workspaces screen shows all of its upper panel there:
// the buttons go below the title and the name below the preview rather than off the right edge.
TEST_F(ExplorerViewTest, TheCurrentWorkspacePanelFitsASmallWindow) {
    explorer().show();
    runUntilIdle();
    QWidget& window = *explorer().window();
    window.resize(720, 450);
    model().setSelectedTab(SidebarItem::workspaces());
    settle();
    ASSERT_EQ(window.width(), 720);
    // The sidebar's rows do not scroll: they keep the window a little higher, which the 500 of
    // such a screen still hold.
    ASSERT_LE(window.height(), 500);
    auto* tab = window.findChild<WorkspacesTabView*>();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tab->isVisible());
    auto* current = tab->findChild<CurrentWorkspaceView*>();
    ASSERT_NE(current, nullptr);
    const QRect visible = tab->viewport()->rect();
    const auto shownRect = [&](const QWidget* widget) {
        return QRect(widget->mapTo(tab->viewport(), QPoint()), widget->size());
    };
    // Without a name Save opens the sheet; with one it saves: each form has its own button.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        WorkspacesTabViewModel::shared().setNameTextField(named ? QStringLiteral("Research")
                                                                : QString());
        settle();
        QWidget* save = named ? static_cast<QWidget*>(current->saveActionButton())
                              : static_cast<QWidget*>(current->saveSheetButton());
        const std::vector<std::pair<std::string, QWidget*>> buttons = {
            {"New", current->newButton()},
            {"Duplicate", current->duplicateButton()},
            {"Save", save}};
        for (const auto& [name, button] : buttons) {
            ASSERT_TRUE(button->isVisible()) << name;
            const QRect shown = shownRect(button);
            EXPECT_TRUE(visible.contains(shown))
                << name << " at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                << shown.height() << " in " << visible.width() << "x" << visible.height();
            EXPECT_GE(button->width(), button->sizeHint().width()) << name;
        }
        // The rest of the panel scrolls into view upwards and downwards, never sideways.
        for (const QWidget* part : {static_cast<const QWidget*>(current->preview()),
                                    static_cast<const QWidget*>(current->nameField()),
                                    static_cast<const QWidget*>(current->tagsField())}) {
            const QRect shown = shownRect(part);
            EXPECT_GE(shown.left(), visible.left()) << part->metaObject()->className();
            EXPECT_LE(shown.right(), visible.right()) << part->metaObject()->className();
        }
    }
    quorvane::testing::saveWindowScreenshot(window, QStringLiteral("explorer-workspaces-small"));
}

} // namespace

// On a screen that holds little in Qt's pixels (3200x2000 scaled by 4), the Workspaces screen
// is as wide as its view: the preview narrows and the sort controls go below their title,
// instead of both panels running past the view's right edge.
TEST_F(ExplorerViewTest, OnASmallScreenTheWorkspacesScreenIsNotCutAtTheRight) {
    quorvane::testing::useSmallMainScreen();
    runUntilIdle();
    explorer().show();
    QCoreApplication::sendPostedEvents();
    auto* screen = explorer().window()->findChild<WorkspacesTabView*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->widget(), nullptr);
    EXPECT_LE(screen->widget()->width(), screen->viewport()->width());
    for (QWidget* panel :
         {static_cast<QWidget*>(screen->widget()->findChild<CurrentWorkspaceView*>()),
          static_cast<QWidget*>(screen->widget()->findChild<SavedWorkspacesSection*>())}) {
        ASSERT_NE(panel, nullptr);
        // Its right edge, rounded corners and all, inside the view (above or below it the
        // view scrolls to it).
        const int right = panel->mapTo(screen->viewport(), QPoint(panel->width(), 0)).x();
        EXPECT_LE(right, screen->viewport()->width()) << panel->metaObject()->className();
    }
    quorvane::testing::saveWindowScreenshot(*explorer().window(), "explorer-small-screen");
}
