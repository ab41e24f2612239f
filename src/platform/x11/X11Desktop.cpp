#include "platform/x11/X11DesktopImpl.h"

#include "platform/AXConstants.h"
#include "platform/AXObserver.h"
#include "platform/Dispatch.h"
#include "platform/InstalledApplications.h"
#include "platform/MainBundle.h"
#include "platform/MainQueueTurn.h"
#include "platform/NotificationCenter.h"
#include "platform/NumericConversion.h"
#include "platform/Workspace.h"
#include "platform/x11/DesktopEntries.h"
#include "platform/x11/DrawableImage.h"

#include <QGuiApplication>
#include <QIcon>
#include <QObject>
#include <QScreen>
#include <QSocketNotifier>
#include <QtGlobal>

#include <xcb/composite.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

namespace platform::x11 {

using namespace desktop;

// ---- X11Desktop

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

X11Desktop::~X11Desktop() {
    impl_->notifier.reset();
    xcb_disconnect(impl_->connection);
}

std::unique_ptr<X11Desktop> X11Desktop::open(const std::string& display, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(impl->connection) != 0) {
        xcb_disconnect(impl->connection);
        if (error != nullptr) {
            *error = "cannot connect to the X display";
        }
        return nullptr;
    }
    impl->qtDisplay = display.empty();
    impl->screen = xcb_setup_roots_iterator(xcb_get_setup(impl->connection)).data;
    impl->root = impl->screen->root;
    impl->internAtoms();
    impl->resExtension = xcb_get_extension_data(impl->connection, &xcb_res_id)->present != 0;
    if (xcb_get_extension_data(impl->connection, &xcb_composite_id)->present != 0) {
        Reply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
            impl->connection, xcb_composite_query_version(impl->connection, 0, 2), nullptr));
        impl->compositeExtension =
            version && (version->major_version > 0 || version->minor_version >= 2);
    }
    impl->renderFormats = RenderFormats::query(impl->connection);
    impl->windowImages.open(impl->connection);
    // Only this connection's own mask on the root: Qt's stays as Qt set it.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(impl->connection, impl->root, XCB_CW_EVENT_MASK, &mask);

    impl->desktopEntries = DesktopEntries::load();
    auto& installed = InstalledApplications::shared();
    for (const DesktopEntry& entry : impl->desktopEntries.entries()) {
        installed.install(
            InstalledApplication{entry.id, entry.path, {{"CFBundleName", entry.name}}, true});
    }

    std::unique_ptr<X11Desktop> desktop(new X11Desktop(std::move(impl)));
    Impl& self = *desktop->impl_;
    self.readScreens();
    {
        Impl::Locked locked(self);
        self.readCurrentDesktop();
        self.syncClientList();
        self.readActiveWindow();
        self.initialised = true;
        self.pump();
    }
    self.notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(self.connection),
                                                      QSocketNotifier::Read);
    QObject::connect(self.notifier.get(), &QSocketNotifier::activated, &self.context,
                     [raw = desktop.get()] { raw->processPendingEvents(); });
    auto screensChanged = [raw = desktop.get()] {
        {
            Impl::Locked locked(*raw->impl_);
            raw->impl_->readScreens();
        }
        NotificationCenter::defaultCenter().post(
            NSApplicationDidChangeScreenParametersNotification);
    };
    // Every screen, present at start or added later, is watched the same way and only while
    // this desktop lives (the context object), so no screen calls into a closed desktop.
    auto watchScreen = [context = &self.context, screensChanged](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, screensChanged);
        QObject::connect(screen, &QScreen::availableGeometryChanged, context, screensChanged);
    };
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::screenAdded, &self.context,
                         [watchScreen, screensChanged](QScreen* screen) {
                             watchScreen(screen);
                             screensChanged();
                         });
        QObject::connect(app, &QGuiApplication::screenRemoved, &self.context,
                         [screensChanged](QScreen*) { screensChanged(); });
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, &self.context,
                         [screensChanged](QScreen*) { screensChanged(); });
        for (QScreen* screen : QGuiApplication::screens()) {
            watchScreen(screen);
        }
    }
    return desktop;
}

void X11Desktop::setConnectionLostHandler(std::function<void()> handler) {
    Impl::Locked locked(*impl_);
    impl_->lostHandler = std::move(handler);
}

bool X11Desktop::isConnected() const {
    Impl::Locked locked(*impl_);
    return impl_->checkConnection();
}

int X11Desktop::fileDescriptor() const {
    return xcb_get_file_descriptor(impl_->connection);
}

// Also makes the accessibility deliveries the events caused and runs the main queue's due work
// (neither with the manual clock): only from the top of the event loop or of a test's wait,
// never from code that main-queue work may be inside.
void X11Desktop::processPendingEvents() {
    // Called from the top of the event loop (the socket notifier), with nothing of the program
    // on the stack: the observers hear at once what the events told, and the work they queued
    // runs in this turn too, so a window the window manager has just shown is moved into its
    // panel now instead of a few turns of the loop later (each of them time on screen where its
    // application put it). A window's announcement is delivered as soon as the pass that made
    // it ends, not after the passes that the window manager's later events (its list updates,
    // each a read) bring on.
    bool readSocket = true;
    bool more = true;
    while (more) {
        {
            Impl::Locked locked(*impl_);
            more = impl_->pump(readSocket, true);
        }
        readSocket = false;
        AXNotificationHub::shared().deliverPending();
        dispatch::runDueMainQueueWork();
    }
}

bool X11Desktop::hasWindowManager() const {
    Impl::Locked locked(*impl_);
    return impl_->windowManager;
}

uint64_t X11Desktop::moveAnswerWaits() const {
    Impl::Locked locked(*impl_);
    return impl_->answerWaits;
}

std::vector<uint32_t> X11Desktop::clientWindows() const {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    return impl_->order;
}

// ---- accessibility

AXError X11Desktop::validateElement(const AXUIElement& element) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    switch (element.kind()) {
    case AXUIElement::Kind::none:
        return AXError::illegalArgument;
    case AXUIElement::Kind::systemWide:
        return AXError::success;
    case AXUIElement::Kind::application:
        return impl_->apps.contains(element.processID()) ? AXError::success
                                                         : AXError::invalidUIElement;
    case AXUIElement::Kind::window:
        return impl_->windowOf(element) ? AXError::success : AXError::invalidUIElement;
    }
    return AXError::invalidUIElement;
}

AXResult<AXAttributeValue> X11Desktop::copyAttributeValue(const AXUIElement& element,
                                                          const std::string& attribute) {
    Impl::Locked locked(*impl_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return {error, {}};
    }
    Impl& self = *impl_;
    auto value = [](AXAttributeValue v) {
        return AXResult<AXAttributeValue>{AXError::success, std::move(v)};
    };
    const AXResult<AXAttributeValue> noValue{AXError::noValue, {}};
    auto focusedIn = [&](int32_t pid) -> AXResult<AXAttributeValue> {
        if (auto id = self.focusedWindow(pid)) {
            return value(AXUIElement::window(pid, *id));
        }
        return noValue;
    };
    switch (element.kind()) {
    case AXUIElement::Kind::systemWide:
        if (attribute == kAXRoleAttribute) {
            return value(std::string(kAXSystemWideRole));
        }
        if (attribute == kAXFocusedApplicationAttribute) {
            return self.activePid ? value(AXUIElement::application(*self.activePid)) : noValue;
        }
        if (attribute == kAXFocusedWindowAttribute) {
            return self.activePid ? focusedIn(*self.activePid) : noValue;
        }
        break;
    case AXUIElement::Kind::application: {
        const App& app = self.apps.at(element.processID());
        if (attribute == kAXRoleAttribute) {
            return value(std::string(kAXApplicationRole));
        }
        if (attribute == kAXTitleAttribute) {
            return app.name ? value(*app.name) : noValue;
        }
        if (attribute == kAXWindowsAttribute) {
            std::vector<AXUIElement> list;
            for (xcb_window_t id : self.order) {
                if (self.windows.at(id).pid == app.pid) {
                    list.push_back(AXUIElement::window(app.pid, id));
                }
            }
            return value(std::move(list));
        }
        if (attribute == kAXFocusedWindowAttribute) {
            return focusedIn(app.pid);
        }
        break;
    }
    case AXUIElement::Kind::window: {
        const Win& win = *self.windowOf(element);
        if (attribute == kAXRoleAttribute) {
            return value(std::string(kAXWindowRole));
        }
        if (attribute == kAXSubroleAttribute) {
            return win.subrole ? value(*win.subrole) : noValue;
        }
        if (attribute == kAXTitleAttribute) {
            return value(win.title);
        }
        if (attribute == kAXPositionAttribute || attribute == kAXSizeAttribute) {
            self.settleMoves(win.id);
            const auto settled = self.windows.find(win.id);
            if (settled == self.windows.end()) {
                return {AXError::invalidUIElement, {}};
            }
            const CGRect frame = self.frameOf(settled->second);
            return attribute == kAXPositionAttribute ? value(frame.origin) : value(frame.size);
        }
        if (attribute == kAXMinimizedAttribute) {
            return value(win.minimized);
        }
        if (attribute == kAXFullScreenAttribute) {
            return value(win.fullScreen);
        }
        if (attribute == kAXMaximizedAttribute) {
            return value(win.maximizedVertically && win.maximizedHorizontally);
        }
        break;
    }
    case AXUIElement::Kind::none:
        break;
    }
    return {AXError::attributeUnsupported, {}};
}

AXError X11Desktop::setAttributeValue(const AXUIElement& element, const std::string& attribute,
                                      const AXAttributeValue& value) {
    Impl::Locked locked(*impl_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return error;
    }
    if (element.kind() != AXUIElement::Kind::window) {
        return AXError::attributeUnsupported;
    }
    Impl& self = *impl_;
    const auto id = static_cast<xcb_window_t>(element.token());
    if (!self.connected) {
        return AXError::cannotComplete;
    }
    if (attribute == kAXPositionAttribute) {
        const CGPoint* point = std::get_if<CGPoint>(&value);
        if (point == nullptr || !std::isfinite(point->x) || !std::isfinite(point->y)) {
            return AXError::illegalArgument;
        }
        return self.setFrame(id, *point, std::nullopt);
    }
    if (attribute == kAXSizeAttribute) {
        const CGSize* size = std::get_if<CGSize>(&value);
        if (size == nullptr || !std::isfinite(size->width) || !std::isfinite(size->height)) {
            return AXError::illegalArgument;
        }
        return self.setFrame(id, std::nullopt, *size);
    }
    if (attribute == kAXMinimizedAttribute) {
        const bool* flag = std::get_if<bool>(&value);
        if (flag == nullptr) {
            return AXError::illegalArgument;
        }
        return self.setMinimized(id, *flag) ? AXError::success : AXError::cannotComplete;
    }
    if (attribute == kAXMaximizedAttribute) {
        const bool* flag = std::get_if<bool>(&value);
        if (flag == nullptr) {
            return AXError::illegalArgument;
        }
        return self.setMaximized(id, *flag) ? AXError::success : AXError::cannotComplete;
    }
    if (attribute == kAXFullScreenAttribute) {
        const bool* flag = std::get_if<bool>(&value);
        if (flag == nullptr) {
            return AXError::illegalArgument;
        }
        if (!self.windowManager) {
            return AXError::cannotComplete;
        }
        self.sendToRoot(id, self.atoms[NET_WM_STATE],
                        {*flag ? 1u : 0u, self.atoms[NET_WM_STATE_FULLSCREEN], 0, kSourcePager, 0});
        self.waitFor(
            [&] {
                auto found = self.windows.find(id);
                return found == self.windows.end() || found->second.fullScreen == *flag;
            },
            kAnswerTimeout);
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

CGRect X11Desktop::alignedFrame(const CGRect& frame) {
    Impl::Locked locked(*impl_);
    const QRect root = impl_->toRoot(frame);
    return impl_->fromRoot(CGRect(root.x(), root.y(), root.width(), root.height()));
}

AXError X11Desktop::setFrame(const AXUIElement& element, const CGRect& frame) {
    Impl::Locked locked(*impl_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return error;
    }
    if (element.kind() != AXUIElement::Kind::window) {
        return AXError::attributeUnsupported;
    }
    if (!impl_->connected) {
        return AXError::cannotComplete;
    }
    if (!std::isfinite(frame.origin.x) || !std::isfinite(frame.origin.y) ||
        !std::isfinite(frame.size.width) || !std::isfinite(frame.size.height)) {
        return AXError::illegalArgument;
    }
    return impl_->setFrame(static_cast<xcb_window_t>(element.token()), frame.origin, frame.size);
}

AXError X11Desktop::performAction(const AXUIElement& element, const std::string& action) {
    Impl::Locked locked(*impl_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return error;
    }
    if (element.kind() == AXUIElement::Kind::window && action == kAXRaiseAction) {
        const auto id = static_cast<xcb_window_t>(element.token());
        // Raising a window of the active application makes it that application's focused
        // window, as on the system the program was made for. Raised alone, it would stand in
        // front while the keyboard stayed in the window the activation chose, behind it.
        const auto win = impl_->windows.find(id);
        const bool ofActive =
            win != impl_->windows.end() && win->second.pid != 0 &&
            (win->second.pid == impl_->activePid || win->second.pid == impl_->activationAsked);
        if (ofActive) {
            impl_->focus(id);
        } else {
            impl_->raise(id);
        }
        return AXError::success;
    }
    return AXError::actionUnsupported;
}

AXResult<uint32_t> X11Desktop::windowNumber(const AXUIElement& element) {
    Impl::Locked locked(*impl_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return {error, 0};
    }
    if (element.kind() != AXUIElement::Kind::window) {
        return {AXError::illegalArgument, 0};
    }
    return {AXError::success, static_cast<uint32_t>(element.token())};
}

AXError X11Desktop::canCreateObserver(int32_t pid) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    if (!impl_->apps.contains(pid)) {
        return AXError::failure;
    }
    if (impl_->unheardCreations.contains(pid)) {
        // Once the caller has made the observer and registered what it listens to.
        dispatch::MainQueue::async(
            [impl = impl_.get(), alive = std::weak_ptr<int>(impl_->lifetime), pid] {
                if (alive.expired()) {
                    return;
                }
                Impl::Locked relock(*impl);
                impl->retellUnheardCreations(pid);
            });
    }
    return AXError::success;
}

// ---- applications

std::vector<RunningApplication> X11Desktop::runningApplications() {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    std::vector<const App*> ordered;
    for (const auto& [pid, app] : impl_->apps) {
        ordered.push_back(&app);
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const App* lhs, const App* rhs) { return lhs->launchOrder < rhs->launchOrder; });
    std::vector<RunningApplication> result;
    for (const App* app : ordered) {
        result.emplace_back(app->pid, app->bundleIdentifier, app->name);
    }
    return result;
}

std::optional<RunningApplication> X11Desktop::runningApplication(int32_t pid) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    auto it = impl_->apps.find(pid);
    if (it == impl_->apps.end()) {
        return std::nullopt;
    }
    return RunningApplication(pid, it->second.bundleIdentifier, it->second.name);
}

bool X11Desktop::isHidden(int32_t pid) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    auto it = impl_->apps.find(pid);
    return it != impl_->apps.end() && it->second.hidden;
}

bool X11Desktop::isActive(int32_t pid) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    return impl_->activePid == pid && impl_->apps.contains(pid);
}

bool X11Desktop::isOnOtherDesktop(uint32_t windowNumber, int32_t processID) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    const auto found = impl_->windows.find(windowNumber);
    return found != impl_->windows.end() && found->second.pid == processID &&
           impl_->onOtherDesktop(found->second);
}

bool X11Desktop::setFrameOnOtherDesktop(uint32_t windowNumber, const CGRect& frame) {
    Impl::Locked locked(*impl_);
    const auto found = impl_->windows.find(windowNumber);
    if (found == impl_->windows.end() || !impl_->onOtherDesktop(found->second) ||
        !std::isfinite(frame.origin.x) || !std::isfinite(frame.origin.y) ||
        !std::isfinite(frame.size.width) || !std::isfinite(frame.size.height)) {
        return false;
    }
    return impl_->setFrame(windowNumber, frame.origin, frame.size) == AXError::success;
}

bool X11Desktop::isMinimizedOnOtherDesktop(uint32_t windowNumber) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    const auto found = impl_->windows.find(windowNumber);
    return found != impl_->windows.end() && impl_->onOtherDesktop(found->second) &&
           found->second.minimized;
}

bool X11Desktop::unminimizeOnOtherDesktop(uint32_t windowNumber) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    const auto found = self.windows.find(windowNumber);
    if (found == self.windows.end() || !self.onOtherDesktop(found->second) || !self.windowManager) {
        return false;
    }
    if (!found->second.minimized) {
        return true;
    }
    // Activating it (as a minimised window on the desktop shown is restored) would show its
    // desktop. Asked to drop its hidden state instead, openbox, xfwm4, icewm and fluxbox show it
    // again where it is, once its desktop is shown; marco, metacity, mutter and kwin_x11 leave it
    // minimised (mapping it, the ICCCM way, brings it over to the desktop shown under marco and
    // metacity, and shows its desktop under kwin_x11).
    constexpr uint32_t kRemove = 0;
    self.sendToRoot(windowNumber, self.atoms[NET_WM_STATE],
                    {kRemove, self.atoms[NET_WM_STATE_HIDDEN], 0, kSourcePager, 0});
    const auto shown = [&] {
        const auto window = self.windows.find(windowNumber);
        return window != self.windows.end() && !window->second.minimized;
    };
    self.waitFor(shown, kAnswerTimeout);
    return shown();
}

bool X11Desktop::fullScreenWindowHasKeyboard() {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.takeInArrived();
    const auto active = self.windows.find(self.activeWindow);
    const bool ownActive = active != self.windows.end() && active->second.pid == self.ownPid;
    const auto holder = self.windows.find(ownActive ? self.keyboardBeforeOwn : self.activeWindow);
    return holder != self.windows.end() && holder->second.pid != self.ownPid &&
           holder->second.fullScreen && holder->second.viewable;
}

std::optional<QImage> X11Desktop::icon(int32_t pid) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.takeInArrived();
    auto app = self.apps.find(pid);
    if (app == self.apps.end()) {
        return std::nullopt;
    }
    App& found = app->second;
    if (!found.iconName.empty()) {
        if (found.themeIconName != found.iconName) {
            const QString name = QString::fromStdString(found.iconName);
            const QIcon icon = name.startsWith('/') ? QIcon(name) : QIcon::fromTheme(name);
            found.themeIcon = icon.isNull() ? QImage() : icon.pixmap(128, 128).toImage();
            found.themeIconName = found.iconName;
        }
        if (found.themeIcon && !found.themeIcon->isNull()) {
            return found.themeIcon;
        }
    }
    // The largest _NET_WM_ICON of the application's frontmost window.
    for (xcb_window_t id : self.order) {
        Win& win = self.windows.at(id);
        if (win.pid != pid) {
            continue;
        }
        if (win.icon) {
            return *win.icon;
        }
        auto reply = self.propertyReply(
            self.getProperty(id, self.atoms[NET_WM_ICON], XCB_ATOM_CARDINAL, 1u << 20),
            "reading the icon", id);
        const auto data = propertyWords(reply.get());
        std::optional<QImage> best;
        for (size_t i = 0; i + 2 <= data.size();) {
            const uint32_t width = data[i];
            const uint32_t height = data[i + 1];
            const uint64_t count = uint64_t{width} * height;
            if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
                i + 2 + count > data.size()) {
                break;
            }
            if (!best || static_cast<uint32_t>(best->width()) < width) {
                QImage image(static_cast<int>(width), static_cast<int>(height),
                             QImage::Format_ARGB32);
                std::memcpy(image.bits(), data.data() + i + 2, count * 4);
                best = image;
            }
            i += 2 + count;
        }
        win.icon = best;
        return best;
    }
    return std::nullopt;
}

bool X11Desktop::activate(int32_t pid, RunningApplication::ActivationOption option) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    if (!self.apps.contains(pid) || !self.connected) {
        return false;
    }
    self.activationAsked = pid;
    std::vector<xcb_window_t> own;
    for (xcb_window_t id : self.order) {
        if (self.windows.at(id).pid == pid && !self.windows.at(id).minimized) {
            own.push_back(id);
        }
    }
    if (own.empty()) {
        return true;
    }
    if (option == RunningApplication::ActivationOption::activateAllWindows) {
        // Back to front, so they keep their order and the frontmost ends in front.
        for (auto it = own.rbegin(); it != own.rend(); ++it) {
            self.raise(*it);
        }
    }
    self.focus(own.front());
    return true;
}

bool X11Desktop::hide(int32_t pid) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    if (!self.apps.contains(pid) || !self.windowManager || !self.connected) {
        return false;
    }
    std::set<xcb_window_t>& iconified = self.iconifiedByHide[pid];
    for (const auto& [id, win] : self.windows) {
        if (win.pid == pid && !win.minimized) {
            self.sendToRoot(id, self.atoms[WM_CHANGE_STATE],
                            {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
            iconified.insert(id);
        }
    }
    xcb_flush(self.connection);
    return true;
}

bool X11Desktop::unhide(int32_t pid) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    if (!self.apps.contains(pid) || !self.connected) {
        return false;
    }
    // Without a hide of ours to undo (the user minimised every window), all of them come back.
    const auto hidden = self.iconifiedByHide.extract(pid);
    const bool undoHide = !hidden.empty() && !hidden.mapped().empty();
    for (const auto& [id, win] : self.windows) {
        if (win.pid == pid && win.minimized && (!undoHide || hidden.mapped().contains(id))) {
            if (self.windowManager) {
                self.sendToRoot(id, self.atoms[NET_ACTIVE_WINDOW],
                                {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
            } else {
                xcb_map_window(self.connection, id);
            }
        }
    }
    xcb_flush(self.connection);
    return true;
}

bool X11Desktop::terminate(int32_t pid) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    auto app = self.apps.find(pid);
    // The signal goes only to the process this application is: not to a later one that took
    // the pid over.
    if (app == self.apps.end() || processStartTime(pid) != app->second.startTime) {
        return false;
    }
    return ::kill(pid, SIGTERM) == 0;
}

// ---- window list and shareable content

std::optional<std::vector<CGWindowInfo>> X11Desktop::windowList(CGWindowListOption option) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.takeInArrived();
    self.settleMoves();
    std::vector<std::pair<int32_t, xcb_window_t>> layered;
    for (xcb_window_t id : self.order) {
        layered.emplace_back(self.windows.at(id).layer, id);
    }
    std::stable_sort(layered.begin(), layered.end(),
                     [](const auto& lhs, const auto& rhs) { return lhs.first > rhs.first; });
    std::vector<CGWindowInfo> list;
    list.reserve(layered.size());
    for (const auto& [layer, id] : layered) {
        const Win& win = self.windows.at(id);
        const bool onScreen = win.viewable && !win.minimized;
        if (option == CGWindowListOption::onScreenOnly && !onScreen) {
            continue;
        }
        CGWindowInfo info;
        info.number = id;
        info.ownerPID = win.pid;
        if (auto app = self.apps.find(win.pid); app != self.apps.end()) {
            info.ownerName = app->second.name.value_or("");
        }
        info.name = win.title;
        info.layer = win.layer;
        info.bounds = self.frameOf(win);
        info.isOnscreen = onScreen;
        list.push_back(std::move(info));
    }
    return list;
}

SCShareableContent::Result X11Desktop::shareableContent(bool onScreenWindowsOnly) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    const auto list = windowList(onScreenWindowsOnly ? CGWindowListOption::onScreenOnly
                                                     : CGWindowListOption::all);
    SCShareableContent content;
    for (const CGWindowInfo& info : *list) {
        SCWindow window;
        window.windowID = info.number;
        window.frame = info.bounds;
        window.title = info.name;
        window.windowLayer = info.layer;
        window.isOnScreen = info.isOnscreen;
        if (auto app = self.apps.find(info.ownerPID); app != self.apps.end()) {
            window.owningApplication =
                SCRunningApplication{info.ownerPID, app->second.bundleIdentifier.value_or(""),
                                     app->second.name.value_or("")};
        }
        content.windows.push_back(std::move(window));
    }
    for (const ScreenInfo& info : self.screenInfos) {
        content.displays.push_back(SCDisplay{info.displayID, info.bounds});
    }
    return {std::move(content), {}};
}

// ---- screens and pointer

std::vector<NSScreen> X11Desktop::screens() {
    Impl::Locked locked(*impl_);
    std::vector<NSScreen> result;
    for (const ScreenInfo& info : impl_->screenInfos) {
        result.push_back(impl_->toScreen(info));
    }
    return result;
}

std::optional<NSScreen> X11Desktop::mainScreen() {
    Impl::Locked locked(*impl_);
    if (impl_->screenInfos.empty()) {
        return std::nullopt;
    }
    return impl_->toScreen(impl_->screenInfos.front());
}

std::vector<uint32_t> X11Desktop::activeDisplays() {
    Impl::Locked locked(*impl_);
    std::vector<uint32_t> ids;
    for (const ScreenInfo& info : impl_->screenInfos) {
        ids.push_back(info.displayID);
    }
    return ids;
}

CGRect X11Desktop::displayBounds(uint32_t displayID) {
    Impl::Locked locked(*impl_);
    for (const ScreenInfo& info : impl_->screenInfos) {
        if (info.displayID == displayID) {
            return info.bounds;
        }
    }
    return CGRect::zero();
}

CGPoint X11Desktop::mouseLocation() {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    if (!self.connected) {
        return CGPoint();
    }
    Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
        self.connection, xcb_query_pointer(self.connection, self.root), nullptr));
    self.pump();
    if (!pointer) {
        return CGPoint();
    }
    const double height = self.screenInfos.empty() ? 0.0 : self.screenInfos.front().bounds.height();
    return flippedY(self.fromRoot(CGPoint(pointer->root_x, pointer->root_y)), height);
}

// ---- images

std::optional<QImage> X11Desktop::windowImage(uint32_t windowNumber, QSize fitInto) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    self.settleMoves(windowNumber);
    auto it = self.windows.find(windowNumber);
    if (it == self.windows.end() || !it->second.viewable || !self.connected) {
        return std::nullopt;
    }
    const xcb_window_t frame = it->second.frame != XCB_NONE ? it->second.frame : windowNumber;
    // The size the desktop knows, kept with the picture: a window resized since is read again
    // even where its contents were not drawn into.
    const CGRect bounds = self.outerFrameOf(it->second);
    const QSize knownSize(static_cast<int>(std::lround(bounds.width())),
                          static_cast<int>(std::lround(bounds.height())));
    self.takeInDamage();
    if (auto kept = self.windowImages.find(frame, knownSize, fitInto)) {
        return kept;
    }
    self.windowImages.watch(frame);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(self.connection, xcb_get_geometry(self.connection, frame), &error));
    self.logError("reading the geometry", frame, error);
    if (!geometry) {
        return std::nullopt;
    }
    const QSize size(geometry->width, geometry->height);
    // Scaled by the server where it can: the full picture of a large window is megabytes that
    // would cross the connection only to be thrown away.
    auto read = [&](xcb_drawable_t drawable) -> std::optional<QImage> {
        if (fitInto.isValid()) {
            if (auto scaled = readDrawableScaled(self.connection, self.root, self.renderFormats,
                                                 drawable, size, geometry->depth, fitInto)) {
                return scaled;
            }
        }
        auto full = readDrawable(self.connection, drawable, size, geometry->depth);
        if (full && fitInto.isValid() &&
            (size.width() > fitInto.width() || size.height() > fitInto.height())) {
            QImage scaled = full->scaled(fitInto, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(double(scaled.width()) / size.width());
            return scaled;
        }
        return full;
    };
    std::optional<QImage> image;
    if (self.compositeExtension) {
        // The window's own pixmap holds its pixels even where other windows cover it.
        xcb_composite_redirect_window(self.connection, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        const xcb_pixmap_t pixmap = xcb_generate_id(self.connection);
        xcb_composite_name_window_pixmap(self.connection, frame, pixmap);
        image = read(pixmap);
        xcb_free_pixmap(self.connection, pixmap);
        xcb_composite_unredirect_window(self.connection, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    if (!image) {
        image = read(frame);
    }
    if (image && bounds.width() > 0) {
        // Root pixels, of a window whose size the model counts in Qt's: the picture's
        // device-independent size is the window's own at any scale.
        image->setDevicePixelRatio(double(image->width()) / bounds.width());
    }
    if (image) {
        image = self.windowImages.keep(frame, knownSize, fitInto, std::move(*image));
    }
    self.pump();
    return image;
}

std::optional<QImage> X11Desktop::desktopBackgroundImage(QSize fitInto) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    if (!self.connected) {
        return std::nullopt;
    }
    std::optional<QImage> image;
    for (const desktop::Atom name : {desktop::XROOTPMAP_ID, desktop::ESETROOT_PMAP_ID}) {
        auto property =
            self.propertyReply(self.getProperty(self.root, self.atoms[name], XCB_ATOM_PIXMAP, 1),
                               "reading the background picture's name", self.root);
        if (!property || property->format != 32 ||
            xcb_get_property_value_length(property.get()) <
                static_cast<int>(sizeof(xcb_pixmap_t))) {
            continue;
        }
        const xcb_pixmap_t pixmap =
            *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
        // The pixmap belongs to the program that set it and may be gone by now.
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
            self.connection, xcb_get_geometry(self.connection, pixmap), &error));
        free(error);
        if (!geometry || geometry->width == 0 || geometry->height == 0) {
            continue;
        }
        const QSize size(geometry->width, geometry->height);
        // A wallpaper setter names a new picture, or draws into the one named.
        self.takeInDamage();
        if (auto kept = self.windowImages.find(pixmap, size, fitInto)) {
            image = std::move(kept);
            break;
        }
        if (self.backgroundPixmap != pixmap) {
            self.windowImages.forget(self.backgroundPixmap);
            self.backgroundPixmap = pixmap;
        }
        self.windowImages.watch(pixmap);
        if (fitInto.isValid()) {
            image = readDrawableScaled(self.connection, self.root, self.renderFormats, pixmap, size,
                                       geometry->depth, fitInto);
        }
        if (!image) {
            image = readDrawable(self.connection, pixmap, size, geometry->depth);
            if (image && fitInto.isValid() &&
                (size.width() > fitInto.width() || size.height() > fitInto.height())) {
                image = image->scaled(fitInto, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
        }
        if (image) {
            // The pixmap spans the root window, which holds every screen: the main screen's
            // part of it.
            if (!self.screenInfos.empty()) {
                const double scale = double(image->width()) / size.width();
                const QRect screen = self.toRoot(self.screenInfos.front().bounds);
                const QRect part = QRect(static_cast<int>(screen.x() * scale),
                                         static_cast<int>(screen.y() * scale),
                                         static_cast<int>(std::ceil(screen.width() * scale)),
                                         static_cast<int>(std::ceil(screen.height() * scale)))
                                       .intersected(QRect(QPoint(0, 0), image->size()));
                if (!part.isEmpty() && part != QRect(QPoint(0, 0), image->size())) {
                    image = image->copy(part);
                }
            }
            image->setDevicePixelRatio(1.0);
            image = self.windowImages.keep(pixmap, size, fitInto, std::move(*image));
            break;
        }
    }
    self.pump();
    return image;
}

std::optional<QImage> X11Desktop::desktopImage() {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    if (!self.connected) {
        return std::nullopt;
    }
    auto image = readDrawable(self.connection, self.root,
                              QSize(self.screen->width_in_pixels, self.screen->height_in_pixels),
                              self.screen->root_depth);
    self.pump();
    return image;
}

} // namespace platform::x11
