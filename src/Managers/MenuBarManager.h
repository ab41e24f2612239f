#pragma once

// The program's item in the desktop's system tray, with its menu: the Explorer, the getting-
// started page, new, save, previous and next workspace, the five most recently opened
// workspaces, the update check, About and Quit. Key equivalents come from the hotkey settings.
//
// The menu is described by a plain model (MenuBarMenu), rebuilt from scratch whenever it may
// have changed and every time the menu is about to open; the Qt menu is then made from the
// model, so tests read the model and the tray shows the same thing. Without a tray on the
// desktop there is no item and no menu.

#include "platform/NotificationCenter.h"
#include "qvncore/ConfigurationTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MenuBarServices;
class SoftwareUpdaterController;
class QMenu;
class QMouseEvent;
class QSystemTrayIcon;
class QWidget;

struct MenuBarKeyEquivalent {
    // One character, lower-case. Modifiers: Control, Alt (option), Shift and Meta (command).
    QString key;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const MenuBarKeyEquivalent&) const = default;
};

enum class MenuBarAction {
    none,
    openExplorer,
    openQuickStartGuide,
    createNewWorkspace,
    saveCurrentWorkspace,
    previousWorkspace,
    nextWorkspace,
    openRecentWorkspace,
    checkForUpdates,
    showAbout,
    quit,
};

struct MenuBarEntry {
    bool isSeparator = false;
    QString title;
    QString toolTip;
    MenuBarAction action = MenuBarAction::none;
    bool enabled = true;
    std::optional<MenuBarKeyEquivalent> keyEquivalent;
    // The workspace identifier of a recent-workspace entry.
    std::optional<std::string> representedObject;
    std::vector<MenuBarEntry> submenu;
};

using MenuBarMenu = std::vector<MenuBarEntry>;

class MenuBarManager : public QObject {
    Q_OBJECT

public:
    static MenuBarManager& shared();
    MenuBarManager();
    ~MenuBarManager() override;

    // The product's getting-started page.
    static QString quickStartURL();

    // Held weakly; the "Check for Updates…" entry is enabled while it lives and can check.
    void setUpdaterController(const std::shared_ptr<SoftwareUpdaterController>& controller);
    // Creates the tray item once; nothing when the desktop has no tray.
    void show();
    // Refills the menu when there is one; otherwise nothing.
    void updateMenu();
    // Makes `menu` this manager's menu, filled now and rebuilt whenever it is about to open;
    // the tray item's own menu goes through here too.
    void attachMenu(QMenu& menu);

    // The neighbours the menu reads and acts on; tests give their own.
    void setServices(std::shared_ptr<MenuBarServices> services);

    // Opens a web address; the desktop's browser unless a test sets another.
    std::function<void(const QString&)> openURL;

    // The menu as it was last built; empty before the first build.
    const MenuBarMenu& menu() const { return menu_; }
    // The menu that would be built now.
    MenuBarMenu buildMenu() const;
    bool hasStatusItem() const { return statusItem_ != nullptr; }
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }

    // A press that another window of ours took where the tray icon shows (the Explorer's
    // backdrop stands in front of the tray) goes on to the icon, which answers it as its own:
    // the menu on the right button. Whether the press lay on the icon.
    bool passPressToStatusItem(const QMouseEvent& press);

    // Runs an entry's action as a click on it would.
    void perform(const MenuBarEntry& entry);

    // The key equivalent of a hotkey setting, read with the hotkey text's modifier names: none
    // while the hotkey group is switched off, for a key the group lacks, and for a key that is
    // not one character (Space, F5, a key code in angle brackets).
    std::optional<MenuBarKeyEquivalent>
    getMenuKeyEquivalent(qvncore::ApplicationSettingKey key) const;

private:
    void setupMenuBar();
    void setupMenu(QMenu& menu);
    void fillMenu(QMenu& menu, const MenuBarMenu& entries);
    void addRecentWorkspacesToSubmenu(MenuBarEntry& submenu) const;
    // The window that shows the tray icon on the screen; none where the tray shows it by
    // itself (a tray spoken to over D-Bus) or there is no icon.
    QWidget* statusItemWindow() const;

    MenuBarServices& services() const;

    std::shared_ptr<MenuBarServices> services_;
    std::unique_ptr<QMenu> ownMenu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    QPointer<QMenu> menuObject_;
    std::weak_ptr<SoftwareUpdaterController> updaterController_;
    MenuBarMenu menu_;
    platform::ScopedObserver hotkeyObserver_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
