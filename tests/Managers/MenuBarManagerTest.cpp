#include "Managers/MenuBarManager.h"
#include "Managers/MenuBarServices.h"
#include "Managers/SettingsManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Updates/SoftwareUpdaterController.h"
#include "platform/NSApplication.h"
#include "platform/NotificationCenter.h"
#include "qvncore/AudioPlayer.h"
#include "support/QuorvaneTest.h"
#include "support/RecordingExplorer.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

using qvncore::ApplicationSettingKey;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;

namespace {

class FakeMenuBarServices : public MenuBarServices {
public:
    bool workspacesAvailable() override { return available; }
    std::vector<Workspace> workspaces() override { return list; }
    bool canGoPrevious() override { return previousPossible; }
    bool canGoNext() override { return nextPossible; }
    void createNewWorkspace() override { calls.push_back("new"); }
    void saveCurrentWorkspace() override { calls.push_back("save"); }
    void previousWorkspace() override {
        calls.push_back("previous");
        previousPossible = false;
        nextPossible = true;
    }
    void nextWorkspace() override {
        calls.push_back("next");
        nextPossible = false;
        previousPossible = true;
    }
    void openWorkspace(const std::string& id) override { calls.push_back("open " + id); }
    bool explorerAvailable() override { return explorer; }
    void toggleExplorer() override { calls.push_back("explorer"); }
    void showAbout() override { calls.push_back("about"); }
    // A part of the hotkey names: enough to tell that the menu asks for every modifier piece.
    std::optional<Qt::KeyboardModifier> modifierFlag(const std::string& name) override {
        const QString lowered = QString::fromStdString(name).toLower();
        if (lowered == "ctrl") {
            return Qt::ControlModifier;
        }
        if (lowered == "alt") {
            return Qt::AltModifier;
        }
        if (lowered == "shift") {
            return Qt::ShiftModifier;
        }
        if (lowered == "super") {
            return Qt::MetaModifier;
        }
        return std::nullopt;
    }

    std::vector<Workspace> list;
    bool previousPossible = false;
    bool nextPossible = true;
    bool explorer = false;
    bool available = true;
    std::vector<std::string> calls;
};

class Updater : public SoftwareUpdaterController {
public:
    bool canCheckForUpdates() const override { return true; }
    void startUpdater() override {}
    void checkForUpdatesInBackground() override {}
    void checkForUpdates() override { ++checks; }
    void resetLastCheckTime() override {}
    int checks = 0;
};

class MenuBarManagerTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        services = std::make_shared<FakeMenuBarServices>();
        manager().setServices(services);
    }

    static MenuBarManager& manager() { return MenuBarManager::shared(); }

    static void setHotkey(ApplicationSettingKey key, const std::string& text) {
        SettingsManager::shared()
            .getSetting(CategoryType::personalization, SettingsGroupType::hotkeys, key)
            .setValue(text);
    }

    static const MenuBarEntry& entry(const MenuBarMenu& menu, const QString& title) {
        for (const auto& e : menu) {
            if (e.title == title) {
                return e;
            }
        }
        static const MenuBarEntry missing;
        ADD_FAILURE() << "no entry " << title.toStdString();
        return missing;
    }

    static std::vector<std::string> recentTitles(const MenuBarMenu& menu) {
        std::vector<std::string> titles;
        for (const auto& e : entry(menu, "Recent Workspaces").submenu) {
            titles.push_back(e.title.toStdString() + (e.enabled ? "" : " (disabled)"));
        }
        return titles;
    }

    std::shared_ptr<FakeMenuBarServices> services;
};

TEST_F(MenuBarManagerTest, ListsTheEntriesInOrderWithTheirStates) {
    const MenuBarMenu menu = manager().buildMenu();
    struct Row {
        const char* title; // "-" for a separator
        MenuBarAction action;
        bool enabled;
    };
    const Row expected[] = {
        {"Open Explorer", MenuBarAction::openExplorer, false},
        {"Quick Start Guide", MenuBarAction::openQuickStartGuide, true},
        {"-", MenuBarAction::none, true},
        {"New Workspace", MenuBarAction::createNewWorkspace, true},
        {"Save Workspace", MenuBarAction::saveCurrentWorkspace, true},
        {"-", MenuBarAction::none, true},
        {"Previous Workspace", MenuBarAction::previousWorkspace, false},
        {"Next Workspace", MenuBarAction::nextWorkspace, true},
        {"-", MenuBarAction::none, true},
        {"Recent Workspaces", MenuBarAction::none, true},
        {"-", MenuBarAction::none, true},
        {"Check for Updates…", MenuBarAction::checkForUpdates, false},
        {"About Quorvane", MenuBarAction::showAbout, true},
        {"-", MenuBarAction::none, true},
        {"Quit", MenuBarAction::quit, true},
    };
    ASSERT_EQ(menu.size(), std::size(expected));
    for (size_t i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(menu[i].isSeparator, std::string(expected[i].title) == "-");
        if (!menu[i].isSeparator) {
            EXPECT_EQ(menu[i].title, QString::fromUtf8(expected[i].title));
        }
        EXPECT_EQ(menu[i].action, expected[i].action);
        EXPECT_EQ(menu[i].enabled, expected[i].enabled);
    }
    EXPECT_EQ(entry(menu, "Quick Start Guide").toolTip, "Open the Quorvane Quick Start guide.");
    EXPECT_EQ(entry(menu, "Quit").keyEquivalent, (MenuBarKeyEquivalent{"q", Qt::ControlModifier}));

    // The entries of windows and services that exist follow them.
    services->explorer = true;
    auto updater = std::make_shared<Updater>();
    manager().setUpdaterController(updater);
    const MenuBarMenu connected = manager().buildMenu();
    EXPECT_TRUE(entry(connected, "Open Explorer").enabled);
    EXPECT_TRUE(entry(connected, "Check for Updates…").enabled);
    updater.reset();
    EXPECT_FALSE(entry(manager().buildMenu(), "Check for Updates…").enabled)
        << "the updater is held weakly";
    // The program's own updater: package managers update it, so there is nothing to check.
    const auto none = std::make_shared<NoSoftwareUpdater>();
    manager().setUpdaterController(none);
    EXPECT_FALSE(entry(manager().buildMenu(), "Check for Updates…").enabled);
}

TEST_F(MenuBarManagerTest, KeyEquivalentsComeFromTheHotkeyTexts) {
    struct Case {
        std::string text;
        std::optional<MenuBarKeyEquivalent> expected;
    };
    const Case cases[] = {
        {"Ctrl+Alt+K", MenuBarKeyEquivalent{"k", Qt::ControlModifier | Qt::AltModifier}},
        {"Super+Shift+1", MenuBarKeyEquivalent{"1", Qt::MetaModifier | Qt::ShiftModifier}},
        {"K", MenuBarKeyEquivalent{"k", Qt::NoModifier}},
        {" ctrl + alt + k ", MenuBarKeyEquivalent{"k", Qt::ControlModifier | Qt::AltModifier}},
        {"Hyper+Ctrl+K", MenuBarKeyEquivalent{"k", Qt::ControlModifier}},
        {"++Ctrl++K++", MenuBarKeyEquivalent{"k", Qt::ControlModifier}},
        // One character with its presentation selector, two UTF-16 units.
        {"Ctrl+\xE2\x86\xA9\xEF\xB8\x8E",
         MenuBarKeyEquivalent{QString::fromUtf8("\xE2\x86\xA9\xEF\xB8\x8E"), Qt::ControlModifier}},
        {"Ctrl+Space", std::nullopt},
        {"Ctrl+F5", std::nullopt},
        {"Ctrl+<122>", std::nullopt},
        {"Ctrl+<", std::nullopt},
        {"Ctrl+Alt+Left", std::nullopt},
        {"", std::nullopt},
        {"+++", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setHotkey(ApplicationSettingKey::saveWorkspaceHotkey, c.text);
        EXPECT_EQ(manager().getMenuKeyEquivalent(ApplicationSettingKey::saveWorkspaceHotkey),
                  c.expected);
    }
}

TEST_F(MenuBarManagerTest, NoKeyEquivalentsWhileTheHotkeysAreOffExceptQuit) {
    SettingsManager::shared()
        .getGroup(CategoryType::personalization, SettingsGroupType::hotkeys)
        .toggle();
    const MenuBarMenu menu = manager().buildMenu();
    for (const auto& e : menu) {
        if (e.action != MenuBarAction::quit) {
            EXPECT_FALSE(e.keyEquivalent.has_value()) << e.title.toStdString();
        }
    }
    EXPECT_TRUE(entry(menu, "Quit").keyEquivalent.has_value());
    // A key the hotkey group does not hold has none either.
    EXPECT_FALSE(manager().getMenuKeyEquivalent(ApplicationSettingKey::dimLevel));
}

TEST_F(MenuBarManagerTest, RecentWorkspacesAreTheFiveNewestOpened) {
    EXPECT_EQ(recentTitles(manager().buildMenu()),
              std::vector<std::string>{"No Recent Workspaces (disabled)"});

    services->list = {
        {"a", "Alpha", 100},   {"b", "Bravo", std::nullopt},
        {"c", "Charlie", 300}, {"d", "Delta", 300},
        {"e", "Echo", 50},     {"f", "Foxtrot", 400},
        {"g", "Golf", 200},    {"h", "Hotel", 10},
    };
    const MenuBarMenu menu = manager().buildMenu();
    EXPECT_EQ(recentTitles(menu),
              (std::vector<std::string>{"Foxtrot", "Charlie", "Delta", "Golf", "Alpha"}));
    const auto& first = entry(menu, "Recent Workspaces").submenu.front();
    EXPECT_EQ(first.representedObject, "f");
    EXPECT_EQ(first.action, MenuBarAction::openRecentWorkspace);

    services->list = {{"b", "Bravo", std::nullopt}};
    EXPECT_EQ(recentTitles(manager().buildMenu()),
              std::vector<std::string>{"No Recent Workspaces (disabled)"});
}

TEST_F(MenuBarManagerTest, ActionsReachTheirServices) {
    auto updater = std::make_shared<Updater>();
    manager().setUpdaterController(updater);
    std::vector<QString> opened;
    manager().openURL = [&](const QString& url) {
        opened.push_back(url);
    };
    services->explorer = true;
    services->list = {{"w1", "One", 5}};

    const MenuBarMenu menu = manager().buildMenu();
    for (const char* title :
         {"Open Explorer", "New Workspace", "Save Workspace", "Previous Workspace",
          "Next Workspace", "About Quorvane", "Check for Updates…"}) {
        manager().perform(entry(menu, QString::fromUtf8(title)));
    }
    manager().perform(entry(menu, "Recent Workspaces").submenu.front());
    EXPECT_EQ(services->calls, (std::vector<std::string>{"explorer", "new", "save", "previous",
                                                         "next", "about", "open w1"}));
    EXPECT_EQ(updater->checks, 1);

    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty());
    manager().perform(entry(menu, "Quick Start Guide"));
    EXPECT_EQ(opened, std::vector<QString>{MenuBarManager::quickStartURL()});
    EXPECT_TRUE(opened.front().endsWith("/getting-started"));
    using Request = qvncore::AudioPlayer::Request;
    EXPECT_EQ(qvncore::AudioPlayer::playedSounds(),
              (std::vector<Request>{{qvncore::AudioPlayer::Kind::explorer, 17}}));

    // Quit asks the application to terminate, the one way every quit goes.
    platform::NSApplication::setTerminateHandler([] {});
    manager().perform(entry(menu, "Quit"));
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 1);
}

TEST_F(MenuBarManagerTest, UntilItsNeighboursExistTheMenuOffersOnlyWhatWorks) {
    manager().setServices(nullptr);
    const MenuBarMenu menu = manager().buildMenu();
    for (const char* title : {"Open Explorer", "Check for Updates…"}) {
        EXPECT_FALSE(entry(menu, QString::fromUtf8(title)).enabled) << title;
    }
    // The workspace list is there: new and save act; with nothing saved there is nowhere to step.
    EXPECT_TRUE(entry(menu, "New Workspace").enabled);
    EXPECT_TRUE(entry(menu, "Save Workspace").enabled);
    EXPECT_FALSE(entry(menu, "Previous Workspace").enabled);
    EXPECT_FALSE(entry(menu, "Next Workspace").enabled);
    EXPECT_TRUE(entry(menu, "Quick Start Guide").enabled);
    EXPECT_TRUE(entry(menu, "About Quorvane").enabled);
    EXPECT_TRUE(entry(menu, "Quit").enabled);
    EXPECT_EQ(recentTitles(menu), std::vector<std::string>{"No Recent Workspaces (disabled)"});
    // The default hotkeys show with every modifier name of the hotkey texts.
    EXPECT_EQ(entry(menu, "Save Workspace").keyEquivalent,
              (MenuBarKeyEquivalent{"s", Qt::ControlModifier | Qt::AltModifier}));
    setHotkey(ApplicationSettingKey::saveWorkspaceHotkey, "control+option+Command+SHIFT+x");
    EXPECT_EQ(manager().getMenuKeyEquivalent(ApplicationSettingKey::saveWorkspaceHotkey),
              (MenuBarKeyEquivalent{"x", Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier |
                                             Qt::ShiftModifier}));
    setHotkey(ApplicationSettingKey::saveWorkspaceHotkey, "opt+cmd+x");
    EXPECT_EQ(manager().getMenuKeyEquivalent(ApplicationSettingKey::saveWorkspaceHotkey),
              (MenuBarKeyEquivalent{"x", Qt::AltModifier | Qt::MetaModifier}));

    // A request that still arrives does nothing.
    log().clear();
    manager().perform(entry(menu, "Open Explorer"));
    EXPECT_TRUE(log().texts().empty());
    EXPECT_FALSE(ExplorerPresenter::shared().isVisible());
}

// The Qt menu is only made while there is a tray; these tests drive the same path through a
// menu of their own.
TEST_F(MenuBarManagerTest, TheQtMenuShowsTheModelAndFollowsRebuilds) {
    QMenu menu;
    manager().attachMenu(menu);
    auto titles = [&] {
        std::vector<std::string> out;
        for (QAction* action : menu.actions()) {
            out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        }
        return out;
    };
    EXPECT_EQ(titles().size(), 15u);
    EXPECT_EQ(titles().front(), "Open Explorer");
    QAction* save = menu.actions()[4];
    EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+Alt+S"));
    EXPECT_EQ(menu.actions()[14]->shortcut(), QKeySequence("Ctrl+Q"));

    // A recorded hotkey reaches the menu in a later turn.
    setHotkey(ApplicationSettingKey::saveWorkspaceHotkey, "Ctrl+Shift+W");
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::hotkeyChanged);
    runUntilIdle();
    EXPECT_EQ(menu.actions()[4]->shortcut(), QKeySequence("Ctrl+Shift+W"));

    // Next from the menu rebuilds it, so the enabled states follow the switch.
    QAction* next = menu.actions()[7];
    ASSERT_EQ(next->text(), "Next Workspace");
    ASSERT_TRUE(next->isEnabled());
    next->trigger();
    runUntilIdle();
    EXPECT_FALSE(menu.actions()[7]->isEnabled());
    EXPECT_TRUE(menu.actions()[6]->isEnabled());

    // Opening the menu rebuilds it from what is current.
    services->list = {{"x", "Xray", 1}};
    emit menu.aboutToShow();
    QMenu* recent = menu.actions()[9]->menu();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions()[0]->text(), "Xray");
    recent->actions()[0]->trigger();
    runUntilIdle();
    EXPECT_EQ(services->calls.back(), "open x");

    // A name with "&" shows every one of them, with no letter taken for a shortcut. (The icon
    // text is the text as the menu shows it.)
    services->list = {{"r", "R&D & Q&&A", 1}};
    emit menu.aboutToShow();
    recent = menu.actions()[9]->menu();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions()[0]->iconText(), "R&D & Q&&A");
}

TEST_F(MenuBarManagerTest, WithoutATrayThereIsNoItemAndUpdatesDoNothing) {
    // The offscreen platform has no system tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    manager().show();
    EXPECT_FALSE(manager().hasStatusItem());
    manager().updateMenu();
    EXPECT_TRUE(manager().menu().empty());
}

// What a person sees when the menu opens on the Recent Workspaces entry, next to each other.
TEST_F(MenuBarManagerTest, RendersTheMenuWithItsRecentWorkspaces) {
    services->list = {
        {"a", "Client Review", 300}, {"b", "Morning Mail", 200}, {"c", "Release Notes", 100}};
    services->explorer = false;
    QMenu menu;
    manager().attachMenu(menu);
    menu.adjustSize();
    QMenu* recent = menu.actions()[9]->menu();
    ASSERT_NE(recent, nullptr);
    recent->adjustSize();
    const QImage main = menu.grab().toImage();
    const QImage sub = recent->grab().toImage();
    ASSERT_FALSE(main.isNull());
    ASSERT_FALSE(sub.isNull());

    const QRect recentRow = menu.actionGeometry(menu.actions()[9]);
    QImage canvas(main.width() + sub.width(),
                  std::max(main.height(), recentRow.top() + sub.height()), QImage::Format_ARGB32);
    canvas.fill(QColor(90, 110, 140));
    QPainter painter(&canvas);
    painter.drawImage(0, 0, main);
    painter.drawImage(main.width(), recentRow.top(), sub);
    painter.end();
    QDir().mkpath(QUORVANE_SCREENSHOT_DIR);
    ASSERT_TRUE(canvas.save(QString(QUORVANE_SCREENSHOT_DIR) + "/tray-menu.png"));
    // Fifteen rows, five of them separators: taller than wide rows would allow otherwise.
    EXPECT_GT(main.height(), 10 * 16);
}

// The program's own services answer the Explorer entry from the connected Explorer, and the entry
// toggles it with no tab.
TEST_F(MenuBarManagerTest, TheStandardExplorerEntryFollowsTheConnectedExplorer) {
    MenuBarServices& standard = MenuBarServices::standard();
    EXPECT_FALSE(standard.explorerAvailable());
    const auto explorer = quorvane::testing::RecordingExplorer::connect();
    EXPECT_TRUE(standard.explorerAvailable());
    standard.toggleExplorer();
    EXPECT_EQ(explorer->toggles, (std::vector<std::optional<SidebarItem>>{std::nullopt}));
}

} // namespace
