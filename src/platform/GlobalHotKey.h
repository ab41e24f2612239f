#pragma once

// System-wide hot keys. A registration installs one key combination for the whole desktop and
// runs its key-down handler on the main thread; destroying it removes the hot key again.
//
// The calls go to one backend: the simulated one (sim::SimulatedHotKeys::shared()) unless the
// program installs another, such as the X11 key grabs.

#include "platform/ModifierFlags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct HotKeyInstallation {
    uint64_t id = 0;     // above 0 when installed
    std::string refusal; // why not, when refused
    // Refused because another program holds the combination (a window manager often does), not
    // for a fault of its own.
    bool heldByAnotherProgram = false;
};

class HotKeyBackend {
public:
    virtual ~HotKeyBackend() = default;
    // Installs the combination; `onKeyDown` runs on the main thread for each press. The window
    // system may refuse, for example when another program holds the combination.
    virtual HotKeyInstallation install(uint32_t keyCode, ModifierFlags modifiers,
                                       std::function<void()> onKeyDown) = 0;
    virtual void uninstall(uint64_t id) = 0;

    // Expires when the backend is destroyed: a registration that outlives its backend (a
    // shared-instance reset destroys them in any order) has nothing left to remove.
    std::weak_ptr<const int> lifetime() const { return lifetime_; }

private:
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

class GlobalHotKey {
public:
    using Handler = std::function<void()>;

    GlobalHotKey(uint32_t keyCode, ModifierFlags modifiers);
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    uint32_t keyCode() const { return keyCode_; }
    ModifierFlags modifiers() const { return modifiers_; }
    // False when the window system refused the combination; the handler then never runs.
    bool isInstalled() const { return id_ != 0; }
    const std::string& refusal() const { return refusal_; }
    bool isHeldByAnotherProgram() const { return heldByAnotherProgram_; }

    void setKeyDownHandler(Handler handler) { *handler_ = std::move(handler); }

    static HotKeyBackend& backend();
    // Not owned; it must outlive every registration made through it. nullptr goes back to the
    // simulated backend, and so does a shared-instance reset.
    static void setBackend(HotKeyBackend* backend);

private:
    uint32_t keyCode_;
    ModifierFlags modifiers_;
    HotKeyBackend* backend_;
    std::weak_ptr<const int> backendAlive_;
    // Shared with the backend's callback, so a handler set after installing is the one that runs.
    std::shared_ptr<Handler> handler_ = std::make_shared<Handler>();
    uint64_t id_ = 0;
    std::string refusal_;
    bool heldByAnotherProgram_ = false;
};

} // namespace platform
