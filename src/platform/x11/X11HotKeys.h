#pragma once

// Global hot keys on X11: each combination is a passive grab of its key on the root window, over
// a connection of our own read on the main loop. The grab is made four times, with and without
// Caps Lock and Num Lock, so a hot key works whatever their state; on receipt those two are
// ignored. A grab another client already holds is refused (BadAccess) and reported as a refused
// installation, never as an X error.

#include "platform/GlobalHotKey.h"

#include <memory>
#include <string>

namespace platform::x11 {

class X11HotKeys : public HotKeyBackend {
public:
    // Connects to `display` (empty: $DISPLAY). Check `isConnected()`.
    explicit X11HotKeys(const std::string& display = {});
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool isConnected() const;

    HotKeyInstallation install(uint32_t keyCode, ModifierFlags modifiers,
                               std::function<void()> onKeyDown) override;
    // Returns once the server has released the combination, so another client may take it.
    void uninstall(uint64_t id) override;

    // Reads what the server sent and runs the handlers of the presses among it. The main loop
    // calls it when the connection is readable; tests and benchmarks may call it directly.
    void processEvents();
    // The connection's file descriptor, -1 when not connected.
    int fileDescriptor() const;
    // How many presses of a held key (the keyboard's auto-repeat) were passed over so far.
    int repeatsPassedOver() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::x11
