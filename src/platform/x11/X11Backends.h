#pragma once

// Every X11 stand-in of the program in one object: the desktop (windows and applications), the
// global hotkeys, the pointer input and the window compositing answers for our own windows,
// opened on the display of DISPLAY and installed as the platform's backends. Its end
// uninstalls them (back to the defaults) before it closes them. The program, the X11 tests and
// the X11 benchmarks all wire the backends through it.

#include <memory>
#include <string>

namespace platform {
class InputBackend;
} // namespace platform

namespace platform::x11 {

class X11Desktop;
class X11HotKeys;
class X11WindowCompositing;

class X11Backends {
public:
    enum Part : unsigned {
        kDesktop = 1u << 0,
        kHotKeys = 1u << 1,
        kInput = 1u << 2,
        // Only where Qt itself runs on X11 (its xcb platform): the answers are about Qt's
        // windows.
        kCompositing = 1u << 3,
        kAll = kDesktop | kHotKeys | kInput | kCompositing,
    };

    // Opens the parts asked for, without installing them. None, with the reason in *error,
    // when the desktop cannot be opened (no X server). Hotkeys or input that cannot connect are
    // left out (null), with the reason in missingReason(): the program runs without them.
    static std::unique_ptr<X11Backends> open(unsigned parts = kAll, std::string* error = nullptr);
    // open(), then makeCurrent().
    static std::unique_ptr<X11Backends> install(unsigned parts = kAll,
                                                std::string* error = nullptr);
    ~X11Backends();
    X11Backends(const X11Backends&) = delete;
    X11Backends& operator=(const X11Backends&) = delete;

    // Makes the opened parts the platform's backends.
    void makeCurrent();

    // The opened parts; null for one not asked for.
    X11Desktop* desktop() const { return desktop_.get(); }
    X11HotKeys* hotKeys() const { return hotKeys_.get(); }
    InputBackend* input() const { return input_.get(); }
    X11WindowCompositing* compositing() const { return compositing_.get(); }
    // Why a part asked for was left out; empty when it was opened.
    const std::string& missingReason(Part part) const;

private:
    X11Backends();
    void uninstall();

    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<X11HotKeys> hotKeys_;
    std::unique_ptr<InputBackend> input_;
    std::shared_ptr<X11WindowCompositing> compositing_;
    std::string hotKeysMissing_;
    std::string inputMissing_;
    bool installed_ = false;
};

} // namespace platform::x11
