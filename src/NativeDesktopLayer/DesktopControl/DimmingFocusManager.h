#pragma once

// Decides which thumbnail card, if any, is the focused card, whose window the card manager
// raises above ordinary windows while the others sit beneath them. It follows the system's
// focused window (refreshed when the windows change and when an application is activated) and
// the cards' own key events, and passes every decision on, also one that repeats the last.
// While a panel edge is dragged, focus that comes from this program's own windows is ignored:
// the drag itself activates the program.

#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DimmingFocusManager final : public DetachedWindowFocusReceiver {
public:
    static DimmingFocusManager& shared();

    // Installs the observers, registers with the card manager and takes the focus once.
    DimmingFocusManager();
    ~DimmingFocusManager() override;
    DimmingFocusManager(const DimmingFocusManager&) = delete;
    DimmingFocusManager& operator=(const DimmingFocusManager&) = delete;

    // DetachedWindowFocusReceiver.
    void userFocusedDetachedWindow(uint32_t windowNumber) override;
    void refreshSystemFocus() override;
    void detachedWindowDidClose(uint32_t windowNumber) override;

    // The system's focused window applied: a card's window focuses that card, anything else
    // clears the focus. Without a pid the window's owner is taken from the registry.
    void handleFocusedWindowChanged(uint32_t windowID, std::optional<int32_t> pid);

    // The window number and owning process of the system's focused window; none when the
    // system names none (or accessibility is not allowed).
    static std::optional<std::pair<uint32_t, int32_t>> currentFocusedWindowSnapshot();

    const int32_t ownPID;
    std::optional<uint32_t> focusedDetachedWindowNumber;

private:
    void setupObservers();
    void setFocusedDetachedWindow(uint32_t windowNumber);
    void clearFocus();
    void setFocusedExternalWindow(uint32_t windowID, int32_t pid);

    std::vector<platform::ScopedObserver> observers_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
