#include "platform/x11/X11Backends.h"

#include "platform/Desktop.h"
#include "platform/GlobalHotKey.h"
#include "platform/Input.h"
#include "platform/WindowCompositing.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11WindowCompositing.h"

#include <QGuiApplication>

namespace platform::x11 {

X11Backends::X11Backends() = default;

X11Backends::~X11Backends() {
    uninstall();
    // Closed in the reverse order of their opening.
    compositing_.reset();
    input_.reset();
    hotKeys_.reset();
    desktop_.reset();
}

std::unique_ptr<X11Backends> X11Backends::open(unsigned parts, std::string* error) {
    std::unique_ptr<X11Backends> backends(new X11Backends());
    auto fail = [&](std::string why) -> std::unique_ptr<X11Backends> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return nullptr;
    };
    if ((parts & kDesktop) != 0) {
        std::string why;
        backends->desktop_ = X11Desktop::open({}, &why);
        if (!backends->desktop_) {
            return fail(why);
        }
    }
    if ((parts & kHotKeys) != 0) {
        backends->hotKeys_ = std::make_unique<X11HotKeys>();
        if (!backends->hotKeys_->isConnected()) {
            backends->hotKeys_.reset();
            backends->hotKeysMissing_ = "no connection for global hotkeys to the X server";
        }
    }
    if ((parts & kInput) != 0) {
        std::string why;
        backends->input_ = makeX11Input(&why);
        if (!backends->input_) {
            backends->inputMissing_ = "no pointer input from the X server: " + why;
        }
    }
    if ((parts & kCompositing) != 0 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        backends->compositing_ = std::make_shared<X11WindowCompositing>();
    }
    return backends;
}

std::unique_ptr<X11Backends> X11Backends::install(unsigned parts, std::string* error) {
    auto backends = open(parts, error);
    if (backends) {
        backends->makeCurrent();
    }
    return backends;
}

const std::string& X11Backends::missingReason(Part part) const {
    static const std::string none;
    if (part == kHotKeys) {
        return hotKeysMissing_;
    }
    if (part == kInput) {
        return inputMissing_;
    }
    return none;
}

void X11Backends::makeCurrent() {
    installed_ = true;
    if (desktop_) {
        Desktop::setBackend(desktop_.get());
    }
    if (hotKeys_) {
        GlobalHotKey::setBackend(hotKeys_.get());
    }
    if (input_) {
        Input::setBackend(input_.get());
    }
    if (compositing_) {
        WindowCompositing::install(compositing_);
    }
}

void X11Backends::uninstall() {
    if (!installed_) {
        return;
    }
    installed_ = false;
    if (compositing_) {
        WindowCompositing::install(nullptr);
    }
    if (input_) {
        Input::setBackend(nullptr);
    }
    if (hotKeys_) {
        GlobalHotKey::setBackend(nullptr);
    }
    if (desktop_) {
        Desktop::setBackend(nullptr);
    }
}

} // namespace platform::x11
