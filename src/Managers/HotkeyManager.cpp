/*
 * Turns the hotkey settings into system-wide registrations and runs the action behind each press.
 * Registration reads the settings through a fixed table, keeps the parsed bindings and records
 * which combinations were refused. A press is queued to the main loop and then reaches
 * `handleHotkeyAction`, which checks suspension and the panels feature before it passes the work
 * to the Explorer, the command dispatcher or the workspace model. Notifications and the settings
 * group's switch drive registering and releasing; a changed setting takes effect only after the
 * old registrations are released, because registering twice does nothing.
 */
#include "Managers/HotkeyManager.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Extensions/CategoryTypeExtension.h"
#include "Managers/CommandDispatcher.h"
#include "Managers/ExplorerPresenter.h"
#include "Managers/SettingsManager.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/LogCollector.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"
#include "qvncore/WorkspaceManager.h"

#include <QPointer>

#include <utility>

using platform::ModifierFlags;
using qvncore::ApplicationSettingKey;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;
using Command = qvncore::VoiceCommander::Command;

namespace {

struct BindingRow {
    ApplicationSettingKey key;
    HotkeyAction action;
};

// Built once, on first use. The row order is the order in which hotkeys are registered and in
// which `bindings_` lists them.
const std::vector<BindingRow>& bindingTable() {
    using Kind = HotkeyAction::Kind;
    static const std::vector<BindingRow> rows = {
        {ApplicationSettingKey::openExplorerHotkey,
         {Kind::openExplorerTab, SidebarItem::workspaces()}},
        {ApplicationSettingKey::cycleDimmingHotkey, {Kind::cycleDimming, std::nullopt}},
        {ApplicationSettingKey::cyclePanelCountHotkey, {Kind::cyclePanelCount, std::nullopt}},
        {ApplicationSettingKey::nextWorkspaceHotkey, {Kind::nextWorkspace, std::nullopt}},
        {ApplicationSettingKey::previousWorkspaceHotkey, {Kind::previousWorkspace, std::nullopt}},
        {ApplicationSettingKey::desktopLightHotkey, {Kind::desktopLight, std::nullopt}},
        {ApplicationSettingKey::saveWorkspaceHotkey, {Kind::saveWorkspace, std::nullopt}},
        {ApplicationSettingKey::reloadWorkspaceHotkey, {Kind::reloadWorkspace, std::nullopt}},
    };
    return rows;
}

// The fixed binding that opens the log folder: L with all four modifiers.
constexpr uint32_t kLogKeyCode = 37;
constexpr ModifierFlags kLogModifiers = platform::hotkeyModifierMask;

void playWorkspaceSound(qvncore::SystemSound sound) {
    qvncore::AudioPlayer::playWorkspaceSound(qvncore::toInt(sound));
}

// The saved sound follows only a save that succeeded; the list model reports a failed one.
QCoro::Task<void> saveWorkspaceFromHotkey() {
    WorkspacesTabViewModel& model = WorkspacesTabViewModel::shared();
    // Each task awaited from its own statement: GCC 12 destroys a temporary in a co_await twice.
    auto confirmation = model.ensureFirstSaveConfirmation();
    // A declined confirmation ends the task here: nothing is saved and no sound plays.
    if (!co_await confirmation) {
        co_return;
    }
    auto saving = model.saveCurrentWorkspace();
    if (co_await saving) {
        playWorkspaceSound(qvncore::SystemSound::workspaceSaved);
    }
}

// The identifier is taken by value so that the coroutine's frame owns it; a reference could dangle
// once the task suspends and the caller has returned.
QCoro::Task<void> reloadWorkspaceFromHotkey(std::string workspaceID) {
    const bool opened = co_await WorkspacesTabViewModel::shared().open(workspaceID);
    if (opened) {
        playWorkspaceSound(qvncore::SystemSound::workspaceOpened);
    }
}

} // namespace

HotkeyManager& HotkeyManager::shared() {
    return platform::SharedInstances::get<HotkeyManager>();
}

HotkeyManager::HotkeyManager() {
    namespace names = qvnshared::notifications;
    auto& center = platform::NotificationCenter::defaultCenter();
    QPointer<HotkeyManager> self(this);
    // Each reaction runs in a later turn of the main loop, after the post has returned.
    const auto later = [self](std::function<void(HotkeyManager&)> work) {
        platform::dispatch::MainQueue::async([self, work = std::move(work)] {
            // The manager may be destroyed between the post and this turn; the QPointer is null by
            // then and the work is dropped.
            if (self) {
                work(*self);
            }
        });
    };
    // Unlike the two notifications below, the switch acts directly in its callback, without an
    // extra turn of the main loop.
    hotkeysGroupObserver_.emplace(SettingsGroupType::hotkeys, [this](bool on) {
        if (on) {
            registerAll();
        } else {
            unregisterAll();
        }
    });
    observers_.emplace_back(
        center, center.addObserver(names::registerHotkeys, platform::Delivery::mainQueue,
                                   [later](const platform::Notification&) {
                                       later([](HotkeyManager& m) { m.registerAll(); });
                                   }));
    observers_.emplace_back(center,
                            center.addObserver(names::hotkeyChanged, platform::Delivery::mainQueue,
                                               [later](const platform::Notification&) {
                                                   later([](HotkeyManager& m) { m.refresh(); });
                                               }));
}

HotkeyManager::~HotkeyManager() = default;

bool HotkeyManager::isGroupOn() const {
    return SettingsManager::shared().isGroupEnabled(CategoryType::personalization,
                                                    SettingsGroupType::hotkeys);
}

// Works in two passes: first the settings are parsed into bindings, then each binding is
// registered. A second call returns at once, so changed settings are read only after a release,
// which is why `refresh` unregisters first.
void HotkeyManager::registerAll() {
    if (isRegistered_ || !isGroupOn()) {
        return;
    }
    const bool panelsOn = qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels);
    std::vector<HotkeyBinding> newBindings;
    std::vector<ApplicationSettingKey> settingKeys;
    for (const auto& row : bindingTable()) {
        if (!panelsOn && row.action.isPanelAction()) {
            continue;
        }
        const std::string text =
            SettingsManager::shared()
                .getSetting(CategoryType::personalization, SettingsGroupType::hotkeys, row.key)
                .value();
        // An empty or unreadable text adds to neither vector, so they stay parallel. If the second
        // row cannot be parsed, index 1 means the panel-count hotkey in both, and a refusal below
        // is filed under the right setting.
        if (auto hotkey = parseHotkey(text)) {
            newBindings.push_back({*hotkey, row.action});
            settingKeys.push_back(row.key);
        }
    }
    bindings_ = std::move(newBindings);

    QPointer<HotkeyManager> self(this);
    refusals_.clear();
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const HotkeyBinding& binding = bindings_[i];
        // The handler holds its own copy of the action, since `bindings_` is cleared on release
        // and rebuilt on the next registration. The weak pointer covers a press whose turn comes
        // after the manager is gone.
        const platform::GlobalHotKey& registration = registerHotkey(
            binding.hotkey.key, binding.hotkey.modifiers, [self, action = binding.action] {
                if (self) {
                    self->handleHotkeyAction(action);
                }
            });
        // A refused hotkey stays in `bindings_` as well, so its caps can still be shown; only the
        // entry in `refusals_` tells it from a working one.
        if (!registration.isInstalled()) {
            refusals_[settingKeys[i]] = {
                buildHotkeyString(binding.hotkey.key, binding.hotkey.modifiers),
                registration.isHeldByAnotherProgram(), registration.refusal()};
        }
    }
    // Registered outside the table, so it has no binding, and a refusal is only logged, not
    // recorded. It also bypasses `handleHotkeyAction`, hence its own test for suspension. The
    // dereference relies on the key table knowing code 37.
    registerHotkey(*ShortcutKey::fromKeyCode(kLogKeyCode), kLogModifiers, [self] {
        if (self && !self->isSuspended_) {
            LogCollector::openLogDirectoryInFinder();
        }
    });
    // Set even when no setting gave a valid hotkey: the log binding has been handled, and
    // `refresh` needs the flag to pick up a hotkey that is set later.
    isRegistered_ = true;
    ++bindingsVersion_;
    emit stateChanged();
}

// Stores the registration even when it was refused, so the caller can ask it for the reason. The
// returned reference survives later additions, because the vector holds pointers and only those
// move when it grows; it ends when `releaseAll` clears the list.
const platform::GlobalHotKey& HotkeyManager::registerHotkey(const ShortcutKey& key,
                                                            ModifierFlags modifiers,
                                                            std::function<void()> action) {
    auto hotkey = std::make_unique<platform::GlobalHotKey>(key.keyCode(), modifiers);
    if (!hotkey->isInstalled()) {
        // The window system refused: another program holds the combination.
        qvncore::Logger::warn("HotkeyManager: " + buildHotkeyString(key, modifiers) +
                              " could not be registered: " + hotkey->refusal());
    }
    hotkey->setKeyDownHandler([action = std::move(action)] {
        // Key presses arrive from the window system; the action runs in its own main-loop turn.
        platform::dispatch::MainQueue::async(action);
    });
    registeredHotkeys_.push_back(std::move(hotkey));
    return *registeredHotkeys_.back();
}

std::optional<HotkeyRefusal> HotkeyManager::refusal(ApplicationSettingKey key) const {
    if (auto found = refusals_.find(key); found != refusals_.end()) {
        return found->second;
    }
    return std::nullopt;
}

// Refusals are cleared even when nothing is registered, because `suspend` releases the hotkeys but
// keeps them. Switching the group off during a capture therefore still empties them. The signal
// goes out once: here when only refusals changed, otherwise from `releaseAll`.
void HotkeyManager::unregisterAll() {
    const bool hadRefusals = !refusals_.empty();
    refusals_.clear();
    if (!isRegistered_) {
        if (hadRefusals) {
            emit stateChanged();
        }
        return;
    }
    releaseAll();
}

void HotkeyManager::releaseAll() {
    if (!isRegistered_) {
        return;
    }
    // The list owns the registrations, so clearing it destroys them, the log binding included.
    registeredHotkeys_.clear();
    isRegistered_ = false;
    bindings_.clear();
    ++bindingsVersion_;
    emit stateChanged();
}

// A change during a capture needs no work here, since `resume` registers from the current
// settings. Otherwise listeners hear two signals, one with no bindings and one with the new ones,
// and `bindingsVersion_` rises by two.
void HotkeyManager::refresh() {
    if (isSuspended_ || !isRegistered_ || !isGroupOn()) {
        return;
    }
    unregisterAll();
    registerAll();
}

// Suspension is a flag, not a count: after two calls, a single `resume` ends it.
void HotkeyManager::suspend() {
    if (isSuspended_) {
        return;
    }
    // The rows keep telling which hotkeys were refused while a new one is recorded.
    releaseAll();
    // Set after the release, so the signal from `releaseAll` still reports the manager as not
    // suspended; the one below announces the new state.
    isSuspended_ = true;
    emit stateChanged();
}

void HotkeyManager::resume() {
    if (!isSuspended_) {
        return;
    }
    // With the group off this registers nothing, yet the suspension must still end. The signal
    // below then is the only one that tells listeners.
    registerAll();
    isSuspended_ = false;
    emit stateChanged();
}

void HotkeyManager::handleHotkeyAction(const HotkeyAction& action) {
    // Both conditions are tested again at the press: it may have been queued before a suspension
    // began, and the panels feature may have changed since registration.
    if (isSuspended_ || (action.isPanelAction() &&
                         !qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels))) {
        return;
    }
    using Kind = HotkeyAction::Kind;
    switch (action.kind) {
    case Kind::openExplorerTab:
        ExplorerPresenter::shared().toggleVisibility(action.tab);
        break;
    case Kind::cycleDimming:
        CommandDispatcher::shared().execute(Command::cycleDimming, "");
        break;
    case Kind::desktopLight: {
        auto& stepper = BackgroundLayerController::shared().dimStepper;
        // Any step other than 0 counts as lit: from 40 a press goes to 0, and the next one goes to
        // 100.
        stepper.setCurrentStep(stepper.currentStep() == 0 ? 100 : 0);
        break;
    }
    case Kind::cyclePanelCount:
        cyclePanelCount();
        break;
    case Kind::nextWorkspace:
        CommandDispatcher::shared().execute(Command::nextWorkspace, "");
        break;
    case Kind::previousWorkspace:
        CommandDispatcher::shared().execute(Command::previousWorkspace, "");
        break;
    case Kind::saveWorkspace:
        platform::startDetached(saveWorkspaceFromHotkey(), "save workspace hotkey");
        break;
    case Kind::reloadWorkspace:
        // The identifier is taken at the press, before anything can switch the workspace.
        platform::startDetached(
            reloadWorkspaceFromHotkey(qvncore::WorkspaceManager::currentWorkspace().id),
            "reload workspace hotkey");
        break;
    case Kind::openLogs:
        LogCollector::openLogDirectoryInFinder();
        break;
    }
}

void HotkeyManager::cyclePanelCount() {
    // Presses that come quickly reach us together, all before the desktop layer takes up the
    // count the first of them asked for (it does so in a later turn of the main loop): until it
    // has, a press steps on from the count asked for, not from the one still in place.
    const int count = panelCountAsked_.value_or(qvnshared::PanInfo::getArrangementCount());
    // Steps 0, 1, 2, 3 and back to 0; any other count also leads to 0. With one panel in place,
    // two quick presses ask for two and then three: the second starts from the remembered 2, not
    // from the 1 still in place.
    const auto [command, panels] = count == 0   ? std::pair{Command::onePanel, 1}
                                   : count == 1 ? std::pair{Command::twoPanels, 2}
                                   : count == 2 ? std::pair{Command::threePanels, 3}
                                                : std::pair{Command::noPanels, 0};
    CommandDispatcher::shared().execute(command, "");
    panelCountAsked_ = panels;
    // Numbers the presses so that only the latest one's turn forgets the count. If requests 5 and
    // 6 are both waiting, the turn of 5 sees 6 and leaves the count alone, and the turn of 6
    // clears it.
    const uint64_t request = ++panelCountRequests_;
    // The post above has queued the layer's turn; this one comes after it.
    QPointer<HotkeyManager> self(this);
    platform::dispatch::MainQueue::async([self, request] {
        if (self && self->panelCountRequests_ == request) {
            self->panelCountAsked_.reset();
        }
    });
}

// Searches the hotkey groups of all categories, whether or not they are switched on, and returns
// the first match. Empty settings are passed over, so an empty `text` has no duplicate.
std::optional<DuplicateHotkey> HotkeyManager::findDuplicateHotkey(const std::string& text,
                                                                  const QString& excludingID) {
    const auto wanted = parseHotkey(text);
    for (CategoryType category : CategoryTypeExtension::allCases()) {
        for (const auto& group : SettingsManager::shared().settingsGroups(category)) {
            if (group->groupType != SettingsGroupType::hotkeys) {
                continue;
            }
            for (const auto& setting : group->settings) {
                if (setting->id == excludingID) {
                    continue;
                }
                const std::string value = setting->stringValue().toStdString();
                if (value.empty()) {
                    continue;
                }
                // Equal texts match even when neither can be parsed. Different spellings are
                // compared by meaning: "Ctrl+Left" and "control+leftarrow" both give key code 123
                // with the control modifier.
                bool same = value == text;
                if (!same && wanted) {
                    const auto held = parseHotkey(value);
                    same = held && held->key == wanted->key && held->modifiers == wanted->modifiers;
                }
                if (same) {
                    return DuplicateHotkey{setting->label, setting};
                }
            }
        }
    }
    return std::nullopt;
}

// Answers from the live bindings, so there is no result while the hotkeys are off or suspended.
// The text is rebuilt from the parsed hotkey, which puts the modifiers in the standard order
// however the setting spells them.
std::optional<std::string> HotkeyManager::formattedHotkey(const SidebarItem& tab) const {
    for (const auto& binding : bindings_) {
        if (binding.action.kind == HotkeyAction::Kind::openExplorerTab &&
            binding.action.tab == tab) {
            std::string joined;
            for (const auto& token :
                 formattedHotkey(buildHotkeyString(binding.hotkey.key, binding.hotkey.modifiers))) {
                // The separator goes before each token but the first: "Ctrl", "Alt" and "K" become
                // "Ctrl+Alt+K".
                joined += (joined.empty() ? "" : "+") + token;
            }
            return joined;
        }
    }
    return std::nullopt;
}
