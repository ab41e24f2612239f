#pragma once

// The global hotkeys: one system-wide hot key per valid hotkey setting plus a fixed one that
// opens the log folder, registered while the hotkey settings group is on and suspended while a
// hotkey recorder listens. Also the stored hotkey text format ("Ctrl+Alt+K", "Ctrl+<122>"): how
// it is read, written from a key press and shown as key caps. Main thread only.
//
// Start with `registerAll()` and `handleHotkeyAction()`; the text format is in
// HotkeyManagerTextFormat.cpp.

#include "ExplorerTabs/SidebarItem.h"
#include "Managers/SettingData.h"
#include "Managers/SettingsGroupToggleObserver.h"
#include "Managers/ShortcutKey.h"
#include "platform/GlobalHotKey.h"
#include "platform/KeyEvent.h"
#include "platform/ModifierFlags.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct HotkeyAction {
    enum class Kind {
        openExplorerTab,
        cycleDimming,
        desktopLight,
        cyclePanelCount,
        nextWorkspace,
        previousWorkspace,
        saveWorkspace,
        reloadWorkspace,
        openLogs,
    };
    Kind kind;
    std::optional<SidebarItem> tab; // only for openExplorerTab

    bool isPanelAction() const {
        return kind == Kind::cycleDimming || kind == Kind::desktopLight ||
               kind == Kind::cyclePanelCount;
    }
    bool operator==(const HotkeyAction&) const = default;
};

struct Hotkey {
    ShortcutKey key;
    platform::ModifierFlags modifiers;
};

struct HotkeyBinding {
    Hotkey hotkey;
    HotkeyAction action;
};

// A hotkey setting whose combination the window system refused: pressing it does nothing.
struct HotkeyRefusal {
    // The combination in the stored text format ("Ctrl+Alt+S").
    std::string hotkey;
    // Another program (often the window manager) holds it; otherwise `reason` says why.
    bool heldByAnotherProgram = false;
    std::string reason;
};

struct DuplicateHotkey {
    QString label;
    std::shared_ptr<SettingData> setting;
};

class HotkeyManager : public QObject {
    Q_OBJECT

public:
    static HotkeyManager& shared();
    HotkeyManager();
    ~HotkeyManager() override;

    bool isRegistered() const { return isRegistered_; }
    bool isSuspended() const { return isSuspended_; }
    // The live registrations, the fixed log binding included.
    const std::vector<std::unique_ptr<platform::GlobalHotKey>>& registeredHotkeys() const {
        return registeredHotkeys_;
    }
    // One per registered setting, in binding-table order; the log binding is not among them.
    const std::vector<HotkeyBinding>& bindings() const { return bindings_; }
    int bindingsVersion() const { return bindingsVersion_; }
    // Why the setting's hotkey does nothing: the window system refused it at the last
    // registration. None while it works and while the hotkeys are off; a recorder's suspension
    // keeps what the last registration found. stateChanged() tells of each change.
    std::optional<HotkeyRefusal> refusal(qvncore::ApplicationSettingKey key) const;

    // Registers every hotkey of the settings, once; the start-up's request does so in a turn of
    // its own.
    void registerAll();
    void unregisterAll();
    // Reads the settings again; only while registered, not suspended and the group is on.
    void refresh();
    // Around a hotkey recorder's capture, so the pressed combination reaches the recorder.
    void suspend();
    void resume();

    // Another hotkey setting that holds the same shortcut as `text` (read as key and modifiers,
    // so "Alt+Ctrl+K" and "Ctrl+Alt+K" are the same), skipping the setting with `excludingID`.
    std::optional<DuplicateHotkey> findDuplicateHotkey(const std::string& text,
                                                       const QString& excludingID);
    // The key caps of the hotkey that opens `tab`, joined by single spaces; none when no binding
    // opens it.
    std::optional<std::string> formattedHotkey(const SidebarItem& tab) const;

    // The stored text format.
    static std::optional<platform::ModifierFlags> modifierFlagFrom(const std::string& name);
    static std::optional<ShortcutKey> parseKey(const std::string& piece);
    static std::optional<Hotkey> parseHotkey(const std::string& text);
    static std::vector<std::string> formatModifiers(platform::ModifierFlags modifiers);
    static std::string buildHotkeyString(const ShortcutKey& key, platform::ModifierFlags modifiers);
    // The stored text of a captured key press; none when the key is not in the table.
    static std::optional<std::string> formattedHotkey(const platform::KeyEvent& event);
    // The display tokens of a stored text, in the text's order.
    static std::vector<std::string> formattedHotkey(const std::string& text);

signals:
    void stateChanged();

private:
    // Answers the registration, installed or refused.
    const platform::GlobalHotKey& registerHotkey(const ShortcutKey& key,
                                                 platform::ModifierFlags modifiers,
                                                 std::function<void()> action);
    // Ends the registrations, leaving the refusals as they are.
    void releaseAll();
    void handleHotkeyAction(const HotkeyAction& action);
    void cyclePanelCount();
    bool isGroupOn() const;

    bool isRegistered_ = false;
    bool isSuspended_ = false;
    std::vector<std::unique_ptr<platform::GlobalHotKey>> registeredHotkeys_;
    std::vector<HotkeyBinding> bindings_;
    int bindingsVersion_ = 0;
    std::map<qvncore::ApplicationSettingKey, HotkeyRefusal> refusals_;
    // The panel count the last press of the panel-count hotkey asked for, until the desktop
    // layer has had its turn to take it up.
    std::optional<int> panelCountAsked_;
    uint64_t panelCountRequests_ = 0;
    std::vector<platform::ScopedObserver> observers_;
    std::optional<SettingsGroupToggleObserver> hotkeysGroupObserver_;
};
