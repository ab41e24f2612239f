#include "Managers/MenuBarManager.h"

#include "Components/DesignSystem/AppIcon.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Managers/MenuBarServices.h"
#include "Managers/SettingsManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Updates/SoftwareUpdaterController.h"
#include "Utilities/Graphemes.h"
#include "platform/Dispatch.h"
#include "platform/NSApplication.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWindow>

#include <algorithm>

using qvncore::ApplicationSettingKey;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;

namespace {

constexpr int kRecentWorkspaceCount = 5;
constexpr int kIconEdge = 18;

MenuBarEntry separator() {
    MenuBarEntry entry;
    entry.isSeparator = true;
    return entry;
}

MenuBarEntry item(const char* title, MenuBarAction action, bool enabled = true) {
    MenuBarEntry entry;
    entry.title = QString::fromUtf8(title);
    entry.action = action;
    entry.enabled = enabled;
    return entry;
}

// Spaces and tabs only, as the hotkey text is trimmed.
QString trimmedPiece(const QString& piece) {
    qsizetype start = 0;
    qsizetype end = piece.size();
    auto blank = [](QChar c) {
        return c == ' ' || c == '\t';
    };
    while (start < end && blank(piece[start])) {
        ++start;
    }
    while (end > start && blank(piece[end - 1])) {
        --end;
    }
    return piece.mid(start, end - start);
}

QKeySequence keySequence(const MenuBarKeyEquivalent& key) {
    const QKeySequence bare(key.key.toUpper(), QKeySequence::PortableText);
    if (bare.isEmpty()) {
        return {};
    }
    return QKeySequence(QKeyCombination(key.modifiers, bare[0].key()));
}

// The program's icon, else (where Qt cannot draw SVG) the grid symbol, else the letters "QVN".
QIcon statusItemIcon() {
    const QPixmap applicationIcon = DesignSystem::AppIcon::icon().pixmap(kIconEdge, kIconEdge);
    if (!applicationIcon.isNull()) {
        return QIcon(applicationIcon);
    }
    if (SymbolImage::isThemed("square.grid.3x3")) {
        return QIcon(
            QPixmap::fromImage(SymbolImage::image("square.grid.3x3", kIconEdge, Qt::white)));
    }
    QPixmap letters(kIconEdge, kIconEdge);
    letters.fill(Qt::transparent);
    QPainter painter(&letters);
    QFont font = painter.font();
    font.setPixelSize(7);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(letters.rect(), Qt::AlignCenter, "QVN");
    return QIcon(letters);
}

} // namespace

MenuBarManager& MenuBarManager::shared() {
    return platform::SharedInstances::get<MenuBarManager>();
}

MenuBarManager::MenuBarManager()
    : openURL([](const QString& url) { QDesktopServices::openUrl(QUrl(url)); }) {
    auto& center = platform::NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = lifetime_;
    hotkeyObserver_ = platform::ScopedObserver(
        center,
        center.addObserver(qvnshared::notifications::hotkeyChanged, platform::Delivery::mainQueue,
                           [this, alive](const platform::Notification&) {
                               platform::dispatch::MainQueue::async([this, alive] {
                                   if (!alive.expired()) {
                                       updateMenu();
                                   }
                               });
                           }));
}

MenuBarManager::~MenuBarManager() = default;

QString MenuBarManager::quickStartURL() {
    return QStringLiteral("https://quorvane.example/getting-started");
}

void MenuBarManager::setUpdaterController(
    const std::shared_ptr<SoftwareUpdaterController>& controller) {
    updaterController_ = controller;
    updateMenu();
}

void MenuBarManager::show() {
    if (!statusItem_) {
        setupMenuBar();
    }
}

void MenuBarManager::updateMenu() {
    if (menuObject_) {
        setupMenu(*menuObject_);
    }
}

void MenuBarManager::attachMenu(QMenu& menu) {
    menuObject_ = &menu;
    // The key shown beside "Quit" acts while the menu is open: the open menu holds the keyboard,
    // and an entry's own shortcut acts only in the windows its menu belongs to, which a tray's
    // menu has none of.
    auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &menu);
    quitKey->setContext(Qt::WindowShortcut);
    connect(quitKey, &QShortcut::activated, &menu, [&menu] {
        menu.close();
        platform::NSApplication::terminate();
    });
    // What the menu shows may have changed since the last rebuild (a hotkey, a workspace).
    connect(&menu, &QMenu::aboutToShow, this, [this] { updateMenu(); });
    setupMenu(menu);
}

void MenuBarManager::setServices(std::shared_ptr<MenuBarServices> services) {
    services_ = std::move(services);
}

MenuBarServices& MenuBarManager::services() const {
    return services_ ? *services_ : MenuBarServices::standard();
}

void MenuBarManager::setupMenuBar() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    statusItem_->setIcon(statusItemIcon());
    statusItem_->setToolTip("Quorvane");
    ownMenu_ = std::make_unique<QMenu>();
    attachMenu(*ownMenu_);
    statusItem_->setContextMenu(ownMenu_.get());
    statusItem_->show();
}

QWidget* MenuBarManager::statusItemWindow() const {
    if (!statusItem_ || !statusItem_->isVisible()) {
        return nullptr;
    }
    // Qt's tray item does not hand out the window it docks in the tray; no other window of the
    // program is of its class.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("QSystemTrayIconSys") && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

bool MenuBarManager::passPressToStatusItem(const QMouseEvent& press) {
    QWidget* icon = statusItemWindow();
    if (icon == nullptr || icon->windowHandle() == nullptr) {
        return false;
    }
    // Asked of the window system at each press: the tray moves its icons as others come and
    // go, and it never tells Qt where it put ours.
    const QRect onScreen =
        platform::WindowCompositing::current().geometryOnScreen(*icon->windowHandle());
    const QPoint global = press.globalPosition().toPoint();
    if (!onScreen.contains(global)) {
        return false;
    }
    QMouseEvent forwarded(QEvent::MouseButtonPress, QPointF(global - onScreen.topLeft()),
                          press.globalPosition(), press.button(), press.buttons(),
                          press.modifiers(), press.pointingDevice());
    QCoreApplication::sendEvent(icon, &forwarded);
    return true;
}

MenuBarMenu MenuBarManager::buildMenu() const {
    MenuBarMenu entries;
    MenuBarEntry explorer =
        item("Open Explorer", MenuBarAction::openExplorer, services().explorerAvailable());
    explorer.keyEquivalent = getMenuKeyEquivalent(ApplicationSettingKey::openExplorerHotkey);
    entries.push_back(std::move(explorer));
    MenuBarEntry quickStart = item("Quick Start Guide", MenuBarAction::openQuickStartGuide);
    quickStart.toolTip = "Open the Quorvane Quick Start guide.";
    entries.push_back(std::move(quickStart));
    entries.push_back(separator());

    const bool workspaces = services().workspacesAvailable();
    entries.push_back(item("New Workspace", MenuBarAction::createNewWorkspace, workspaces));
    MenuBarEntry save = item("Save Workspace", MenuBarAction::saveCurrentWorkspace, workspaces);
    save.keyEquivalent = getMenuKeyEquivalent(ApplicationSettingKey::saveWorkspaceHotkey);
    entries.push_back(std::move(save));
    entries.push_back(separator());

    MenuBarEntry previous =
        item("Previous Workspace", MenuBarAction::previousWorkspace, services().canGoPrevious());
    previous.keyEquivalent = getMenuKeyEquivalent(ApplicationSettingKey::previousWorkspaceHotkey);
    entries.push_back(std::move(previous));
    MenuBarEntry next =
        item("Next Workspace", MenuBarAction::nextWorkspace, services().canGoNext());
    next.keyEquivalent = getMenuKeyEquivalent(ApplicationSettingKey::nextWorkspaceHotkey);
    entries.push_back(std::move(next));
    entries.push_back(separator());

    MenuBarEntry recent = item("Recent Workspaces", MenuBarAction::none);
    addRecentWorkspacesToSubmenu(recent);
    entries.push_back(std::move(recent));
    entries.push_back(separator());

    const auto updater = updaterController_.lock();
    entries.push_back(item("Check for Updates…", MenuBarAction::checkForUpdates,
                           updater && updater->canCheckForUpdates()));
    entries.push_back(item("About Quorvane", MenuBarAction::showAbout));
    entries.push_back(separator());
    MenuBarEntry quit = item("Quit", MenuBarAction::quit);
    // The quit key of an application here is Ctrl+Q, the one every window of the program takes;
    // the open menu takes it too (attachMenu). Super+Q is no key of ours: it reaches whatever
    // program has the keyboard.
    quit.keyEquivalent = MenuBarKeyEquivalent{"q", Qt::ControlModifier};
    entries.push_back(std::move(quit));
    return entries;
}

void MenuBarManager::addRecentWorkspacesToSubmenu(MenuBarEntry& submenu) const {
    std::vector<MenuBarServices::Workspace> opened;
    for (auto& workspace : services().workspaces()) {
        if (workspace.lastOpened) {
            opened.push_back(std::move(workspace));
        }
    }
    std::stable_sort(opened.begin(), opened.end(),
                     [](const auto& a, const auto& b) { return *a.lastOpened > *b.lastOpened; });
    if (opened.size() > kRecentWorkspaceCount) {
        opened.resize(kRecentWorkspaceCount);
    }
    for (const auto& workspace : opened) {
        MenuBarEntry entry = item("", MenuBarAction::openRecentWorkspace);
        entry.title = QString::fromStdString(workspace.name);
        entry.representedObject = workspace.id;
        submenu.submenu.push_back(std::move(entry));
    }
    if (opened.empty()) {
        submenu.submenu.push_back(item("No Recent Workspaces", MenuBarAction::none, false));
    }
}

void MenuBarManager::setupMenu(QMenu& menu) {
    menu_ = buildMenu();
    fillMenu(menu, menu_);
}

namespace {

// A menu takes "&" for the mark of a shortcut letter; these titles, workspace names among them,
// mean every "&" they hold.
QString menuText(const QString& title) {
    return QString(title).replace(u'&', QStringLiteral("&&"));
}

} // namespace

void MenuBarManager::fillMenu(QMenu& menu, const MenuBarMenu& entries) {
    menu.clear();
    // clear() leaves the submenus of the last build behind.
    for (QMenu* submenu : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        delete submenu;
    }
    for (const MenuBarEntry& entry : entries) {
        if (entry.isSeparator) {
            menu.addSeparator();
            continue;
        }
        if (!entry.submenu.empty()) {
            QMenu* submenu = menu.addMenu(menuText(entry.title));
            submenu->setEnabled(entry.enabled);
            fillMenu(*submenu, entry.submenu);
            continue;
        }
        QAction* action = menu.addAction(menuText(entry.title));
        action->setEnabled(entry.enabled);
        action->setToolTip(entry.toolTip);
        if (entry.keyEquivalent) {
            action->setShortcut(keySequence(*entry.keyEquivalent));
            // Shown in the menu; the global hotkeys do the work.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        if (entry.action != MenuBarAction::none) {
            // In a later turn: the action may rebuild the menu, which deletes this QAction.
            const std::weak_ptr<int> alive = lifetime_;
            connect(action, &QAction::triggered, this, [this, alive, entry] {
                platform::dispatch::MainQueue::async([this, alive, entry] {
                    if (!alive.expired()) {
                        perform(entry);
                    }
                });
            });
        }
    }
}

std::optional<MenuBarKeyEquivalent>
MenuBarManager::getMenuKeyEquivalent(qvncore::ApplicationSettingKey key) const {
    SettingsManager& settings = SettingsManager::shared();
    qvncore::SettingsGroup& group =
        settings.getGroup(CategoryType::personalization, SettingsGroupType::hotkeys);
    if (group.togglable() && !group.toggledOn()) {
        return std::nullopt;
    }
    const auto entries = group.applicationSettingsEntries();
    const auto found = std::find_if(entries.begin(), entries.end(), [key](const auto& entry) {
        return entry.first == key && entry.second != nullptr;
    });
    if (found == entries.end()) {
        return std::nullopt;
    }
    QStringList pieces;
    for (const QString& piece :
         QString::fromStdString(found->second->value()).split('+', Qt::SkipEmptyParts)) {
        pieces << trimmedPiece(piece);
    }
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    MenuBarKeyEquivalent result;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (const auto flag = services().modifierFlag(pieces[i].toStdString())) {
            result.modifiers |= *flag;
        }
    }
    const QString last = pieces.back();
    // One character as a person sees it ("↩︎" is two UTF-16 units).
    if (Graphemes::count(last) != 1 || last.startsWith('<')) {
        return std::nullopt;
    }
    result.key = last.toLower();
    return result;
}

void MenuBarManager::perform(const MenuBarEntry& entry) {
    switch (entry.action) {
    case MenuBarAction::none:
        return;
    case MenuBarAction::openExplorer:
        services().toggleExplorer();
        return;
    case MenuBarAction::openQuickStartGuide:
        if (!quickStartURL().isEmpty()) {
            qvncore::AudioPlayer::playExplorerSound(17);
            openURL(quickStartURL());
        }
        return;
    case MenuBarAction::createNewWorkspace:
        services().createNewWorkspace();
        return;
    case MenuBarAction::saveCurrentWorkspace:
        services().saveCurrentWorkspace();
        return;
    case MenuBarAction::previousWorkspace:
        services().previousWorkspace();
        updateMenu();
        return;
    case MenuBarAction::nextWorkspace:
        services().nextWorkspace();
        updateMenu();
        return;
    case MenuBarAction::openRecentWorkspace:
        if (entry.representedObject) {
            services().openWorkspace(*entry.representedObject);
        }
        return;
    case MenuBarAction::checkForUpdates:
        if (const auto controller = updaterController_.lock()) {
            controller->checkForUpdates();
        }
        return;
    case MenuBarAction::showAbout:
        services().showAbout();
        return;
    case MenuBarAction::quit:
        platform::NSApplication::terminate();
        return;
    }
}
