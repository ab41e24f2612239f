#include "platform/x11/X11Input.h"

#include "platform/Dispatch.h"
#include "platform/GlobalMouseDownMonitor.h"
#include "platform/MouseMonitorRegistry.h"
#include "platform/NSApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowCompositing.h"
#include "platform/x11/PointerPoll.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/RootSpace.h"
#include "platform/x11/WindowsInFront.h"
#include "platform/x11/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>
#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::x11 {

namespace {

constexpr const char* kWho = "X11 input";
constexpr uint16_t kGrabEventMask =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_1_MOTION;
// A press in the press regions waits this long at most for the handlers before it is passed on
// regardless: a main thread that hangs must not hang the desktop's pointer for longer.
constexpr auto kPressDecisionLimit = std::chrono::milliseconds(kTapDecisionLimitMilliseconds);
// Presses this close in time (X milliseconds) and place (pixels) count as one click series,
// unless the desktop's style hints say otherwise.
constexpr uint32_t kMultiClickTime = 400;
constexpr int kMultiClickDistance = 5;
constexpr uint16_t kCursorWindowSize = 24;

// Glyphs of the X cursor font.
uint16_t glyphFor(CursorShape shape) {
    switch (shape) {
    case CursorShape::arrow:
        return 68; // left_ptr
    case CursorShape::resizeLeftRight:
        return 108; // sb_h_double_arrow
    case CursorShape::resizeUpDown:
        return 116; // sb_v_double_arrow
    case CursorShape::resizeNorthWestSouthEast:
        return 14; // bottom_right_corner
    case CursorShape::resizeNorthEastSouthWest:
        return 12; // bottom_left_corner
    }
    return 68;
}

// The held-button bit of a raw button event's button (buttons past 32 are not tracked).
uint32_t buttonBit(uint32_t button) {
    return button >= 1 && button <= 32 ? 1u << (button - 1) : 0;
}

// A position in root-window coordinates, as the server reports it.
struct RootPoint {
    int x = 0;
    int y = 0;
};

// A rectangle of root-window pixels, right and bottom excluded.
struct RootRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool contains(RootPoint point) const {
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }
};

// The press regions as the main thread last published them, for the reader to read at a press.
using PressRegions = std::vector<RootRect>;

// One press waiting for the main thread.
struct PendingPress {
    enum class State { pending, claimed, decided, abandoned };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::pending;
    CGEventTapDecision decision = CGEventTapDecision::passOn;
};

class Core;

// Sees, on Qt's own connection and in the order Qt handles them, the X events that tell one of
// our windows it took the keyboard focus. Qt's own answer lags: it reports a window that lost
// the focus only a moment later (in case the focus comes back), and a window that takes the
// focus while Qt still counts it as focused is reported nowhere.
class FocusInFilter : public QAbstractNativeEventFilter {
public:
    explicit FocusInFilter(std::function<void()> focusIn)
        : focusIn_(std::move(focusIn)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FocusInFilter() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The pointer's window hears of a focus on the root window too; that focus is nobody's.
        if ((event->response_type & 0x7f) == XCB_FOCUS_IN &&
            reinterpret_cast<const xcb_focus_in_event_t*>(event)->detail !=
                XCB_NOTIFY_DETAIL_POINTER) {
            focusIn_();
        }
        return false;
    }

private:
    std::function<void()> focusIn_;
};

class X11Tap : public CGEventTap {
public:
    X11Tap(std::weak_ptr<Core> core, uint64_t mask, CGEventTapCallback callback)
        : core(std::move(core))
        , mask(mask)
        , callback(std::move(callback)) {}
    ~X11Tap() override;

    void setEnabled(bool enabled) override { this->enabled.store(enabled); }
    bool isEnabled() const override { return enabled.load(); }
    void setPressRegions(std::vector<CGRect> regions) override;
    void setPressRegionsWindow(uint64_t windowNumber) override {
        regionsWindow.store(static_cast<xcb_window_t>(windowNumber));
    }

    // Whether a press at `point` waits for the callback: inside a published region, or at any
    // point before the first publication.
    bool mayTake(RootPoint point) const {
        const std::shared_ptr<const PressRegions> regions = pressRegions.load();
        return !regions || std::any_of(regions->begin(), regions->end(),
                                       [&](const RootRect& r) { return r.contains(point); });
    }

    std::weak_ptr<Core> core;
    const uint64_t mask;
    const CGEventTapCallback callback;
    std::atomic<bool> enabled{true};
    // Swapped whole by the main thread, read by the reader: neither ever waits for the other.
    std::atomic<std::shared_ptr<const PressRegions>> pressRegions;
    // The window that draws what the regions stand for; none (0) leaves every press in them to
    // the callback.
    std::atomic<xcb_window_t> regionsWindow{XCB_WINDOW_NONE};
};

class Core : public std::enable_shared_from_this<Core> {
public:
    ~Core() { stop(); }

    bool open(std::string* whyNot);
    void startReading() {
        // Before the reader, which tells the poll of the movement it reads.
        std::string whyNot;
        poll_ = PointerPoll::start(
            [this](int x, int y, bool buttonHeld) {
                polledMovement(RootPoint{x, y}, buttonHeld);
            },
            &whyNot);
        if (!poll_) {
            qWarning("X11 input: %s; a warped pointer is not followed", whyNot.c_str());
        }
        updatePollWanted(CursorShape::arrow);
        reader_ = std::thread([this] { readLoop(); });
    }
    void stop();

    std::shared_ptr<CGEventTap> createEventTap(uint64_t mask, CGEventTapCallback callback);
    void tapGone();
    MouseMonitorToken addMonitor(MouseMonitorScope scope, std::function<void()> handler);
    void removeMonitor(MouseMonitorToken token);
    uint32_t pressedMouseButtons();
    void setCursor(CursorShape shape);
    bool isApplicationActive() const;
    void activateIgnoringOtherApps();
    // Main thread, with Qt running: follows Qt's answer to who has the keyboard focus.
    void watchFocus();

private:
    void readLoop();
    void handle(const xcb_generic_event_t* event);
    void handlePress(const xcb_button_press_event_t& event);
    void handleRaw(const xcb_ge_generic_event_t& event);
    bool isAnotherProgramsInFront(const X11Tap& tap, RootPoint point);
    void polledMovement(RootPoint root, bool buttonHeld);
    void updatePollWanted(CursorShape shape);
    // Reader thread.
    void setPassedPressDown(bool down);
    std::shared_ptr<X11Tap> currentTap();
    CGPoint toPoint(RootPoint root) const;
    QRect pointerSpaceBase() const;

public:
    // Main thread: a rectangle of the program's pointer space in root-window pixels, grown by a
    // pixel on every side so that no point the handlers' own tests would take falls outside.
    RootRect toRootRect(const CGRect& rect) const;

private:
    std::optional<RootPoint> pointerLocation();
    void deliver(CGEventType type, RootPoint root, int64_t clickCount, bool listenOnly = false);
    void deliverDrag(RootPoint root);
    int64_t countClick(const xcb_button_press_event_t& event);
    void reportPressElsewhere(RootPoint root);
    void signalMonitors();
    void allow(uint8_t mode, xcb_timestamp_t time);
    xcb_cursor_t cursorFor(CursorShape shape);
    void placeCursorWindow(std::optional<RootPoint> at);
    void hideCursorWindow();
    void replayPastCursorWindow(xcb_timestamp_t time);
    void resignIfActivatedByRequest();
    void applicationStateChanged(Qt::ApplicationState state);
    void reportActiveState();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    uint16_t screenHeight_ = 0;
    uint8_t xinputOpcode_ = 0;
    // The windows Qt made for this program, set before the reader starts.
    ClientWindows ownWindows_;
    xcb_window_t wakeWindow_ = 0;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::unique_ptr<PointerPoll> poll_;

    std::mutex tapMutex_;
    std::weak_ptr<X11Tap> tap_;
    bool grabbed_ = false;

    MouseMonitorRegistry monitors_;

    // Set before the reader starts.
    uint32_t multiClickTime_ = kMultiClickTime;
    int multiClickDistance_ = kMultiClickDistance;

    // Reader thread only.
    bool passedPressDown_ = false;
    // The same, for the poll's thread: a warp (`xdotool mousemove`, a remote desktop placing the
    // pointer) moves no device, so the drag of a press passed on is seen only by the poll.
    std::atomic<bool> passedPressHeld_{false};
    // Bit n while button n + 1 is held, as the raw events tell: movement then is a drag, which
    // the movement monitors never hear of.
    uint32_t heldButtons_ = 0;
    std::optional<xcb_timestamp_t> lastPressTime_;
    RootPoint lastPressPoint_;
    // The click series of the latest left press; its drags and its release carry it too.
    int64_t clickCount_ = 1;

    std::atomic<bool> pressTaken_{false};
    std::atomic<bool> dragDeliveryPending_{false};
    std::mutex dragMutex_;
    RootPoint latestDrag_;
    int64_t latestDragClickCount_ = 1;

    std::mutex cursorMutex_;
    CursorShape shape_ = CursorShape::arrow;
    xcb_font_t cursorFont_ = 0;
    std::map<CursorShape, xcb_cursor_t> cursors_;
    xcb_window_t cursorWindow_ = 0;
    bool cursorWindowMapped_ = false;

    std::atomic<bool> activeByRequest_{false};
    // Main thread only. Whether one of our windows took the keyboard focus since the latest
    // activation: until then, a loss of the focus that Qt reports is one from before it.
    bool focusSinceActivation_ = false;
    // The state the last notification told.
    bool reportedActive_ = false;
    std::unique_ptr<QObject> focusWatch_;
    std::unique_ptr<QAbstractNativeEventFilter> focusInFilter_;
};

X11Tap::~X11Tap() {
    if (const auto alive = core.lock()) {
        alive->tapGone();
    }
}

void X11Tap::setPressRegions(std::vector<CGRect> regions) {
    const auto alive = core.lock();
    if (!alive) {
        return;
    }
    auto converted = std::make_shared<PressRegions>();
    converted->reserve(regions.size());
    for (const CGRect& region : regions) {
        if (region.width() > 0 && region.height() > 0) {
            converted->push_back(alive->toRootRect(region));
        }
    }
    pressRegions.store(std::move(converted));
}

bool Core::open(std::string* whyNot) {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        if (whyNot) {
            *whyNot = "cannot connect to the X server for pointer input";
        }
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    root_ = it.data->root;
    screenHeight_ = it.data->height_in_pixels;
    if (QGuiApplication::instance() != nullptr) {
        const QStyleHints* hints = QGuiApplication::styleHints();
        multiClickTime_ = uint32_t(std::max(1, hints->mouseDoubleClickInterval()));
        multiClickDistance_ = std::max(0, hints->mouseDoubleClickDistance());
    }

    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection_, &xcb_input_id);
    if (xinput && xinput->present) {
        const auto version = takeReply(connection_, xcb_input_xi_query_version_reply,
                                       xcb_input_xi_query_version(connection_, 2, 2), kWho,
                                       "asking for XInput", root_);
        if (version && (version->major_version > 2 ||
                        (version->major_version == 2 && version->minor_version >= 2))) {
            xinputOpcode_ = xinput->major_opcode;
            struct {
                xcb_input_event_mask_t head;
                uint32_t mask;
            } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                   XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                       XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
            xcb_input_xi_select_events(connection_, root_, 1, &mask.head);
        }
    }
    if (xinputOpcode_ == 0) {
        qWarning("X11 input: XInput 2.2 is missing; pointer movement is not observed");
    }

    ownWindows_ = ClientWindows::of(qtConnection());

    // A window of our own, only to wake the reader when it has to stop.
    wakeWindow_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, wakeWindow_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    cursorFont_ = xcb_generate_id(connection_);
    xcb_open_font(connection_, cursorFont_, 6, "cursor");
    cursorWindow_ = xcb_generate_id(connection_);
    const uint32_t values[] = {1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, cursorWindow_, root_, 0, 0,
                      kCursorWindowSize, kCursorWindowSize, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    // The cursor window lies over another program's window only to show the cursor: every
    // button and the wheel pressed there is held (a synchronous grab) and replayed once the
    // window is gone, so it reaches the window below. The root window's grab of the left button
    // goes first whenever the tap holds it.
    xcb_grab_button(connection_, 0, cursorWindow_, kGrabEventMask, XCB_GRAB_MODE_SYNC,
                    XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_ANY,
                    XCB_MOD_MASK_ANY);
    xcb_flush(connection_);
    return true;
}

void Core::stop() {
    focusWatch_.reset();
    focusInFilter_.reset();
    if (!connection_) {
        return;
    }
    if (reader_.joinable()) {
        stopping_.store(true);
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = wakeWindow_;
        wake.type = XCB_ATOM_NONE;
        xcb_send_event(connection_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&wake));
        xcb_flush(connection_);
        reader_.join();
    }
    // Before the connection and the cursor window its calls use.
    poll_.reset();
    xcb_disconnect(connection_);
    connection_ = nullptr;
}

// ---- The tap

std::shared_ptr<CGEventTap> Core::createEventTap(uint64_t mask, CGEventTapCallback callback) {
    std::lock_guard lock(tapMutex_);
    if (!grabbed_) {
        const xcb_void_cookie_t cookie = xcb_grab_button_checked(
            connection_, 0, root_, kGrabEventMask, XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC,
            XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_1, XCB_MOD_MASK_ANY);
        if (XcbError error{xcb_request_check(connection_, cookie)}) {
            // BadAccess: another program holds a grab of the left button on the root window.
            qWarning("X11 input: the left button cannot be grabbed (X error %s)",
                     describeError(connection_, *error).c_str());
            return nullptr;
        }
        grabbed_ = true;
    }
    auto tap = std::make_shared<X11Tap>(weak_from_this(), mask, std::move(callback));
    tap_ = tap;
    return tap;
}

void Core::tapGone() {
    std::lock_guard lock(tapMutex_);
    if (tap_.expired() && grabbed_ && connection_) {
        xcb_ungrab_button(connection_, XCB_BUTTON_INDEX_1, root_, XCB_MOD_MASK_ANY);
        xcb_flush(connection_);
        grabbed_ = false;
    }
}

std::shared_ptr<X11Tap> Core::currentTap() {
    std::lock_guard lock(tapMutex_);
    return tap_.lock();
}

void Core::allow(uint8_t mode, xcb_timestamp_t time) {
    xcb_allow_events(connection_, mode, time);
    xcb_flush(connection_);
}

void Core::readLoop() {
    while (!stopping_.load()) {
        xcb_generic_event_t* event = xcb_wait_for_event(connection_);
        if (!event) {
            qWarning("X11 input: the connection to the X server was lost");
            return;
        }
        handle(event);
        std::free(event);
    }
}

void Core::handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
    case 0:
        logQueuedError(connection_, kWho, *reinterpret_cast<const xcb_generic_error_t*>(event));
        break;
    case XCB_BUTTON_PRESS: {
        const auto& press = *reinterpret_cast<const xcb_button_press_event_t*>(event);
        if (press.event == cursorWindow_) {
            // Not ours to decide: the window under the cursor window takes it. The cursor
            // window comes back with the next movement once no button is held.
            std::lock_guard lock(cursorMutex_);
            replayPastCursorWindow(press.time);
            break;
        }
        handlePress(press);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto& motion = *reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        if (poll_) {
            poll_->noteEventMovement();
        }
        if (pressTaken_.load()) {
            deliverDrag(RootPoint{motion.root_x, motion.root_y});
        }
        break;
    }
    case XCB_BUTTON_RELEASE: {
        const auto& release = *reinterpret_cast<const xcb_button_release_event_t*>(event);
        // While the tap's own grab holds the pointer, the server hands this connection the
        // grab's events instead of the raw ones: the raw release of a press the tap took never
        // comes, and the button must not count as held after it (every later movement would
        // be taken for a drag, and hovering would stop until the next press passed on).
        heldButtons_ &= ~buttonBit(release.detail);
        if (release.detail == XCB_BUTTON_INDEX_1 && pressTaken_.exchange(false)) {
            const RootPoint root{release.root_x, release.root_y};
            deliver(CGEventType::leftMouseUp, root, clickCount_);
            std::lock_guard lock(cursorMutex_);
            if (shape_ != CursorShape::arrow) {
                placeCursorWindow(root);
            }
        }
        break;
    }
    case XCB_GE_GENERIC:
        handleRaw(*reinterpret_cast<const xcb_ge_generic_event_t*>(event));
        break;
    default:
        break;
    }
}

void Core::handlePress(const xcb_button_press_event_t& event) {
    const RootPoint point{event.root_x, event.root_y};
    const auto arrived = std::chrono::steady_clock::now();
    // A taken press whose release never came (another program broke the grab) owns nothing
    // any more: a new press starts afresh.
    pressTaken_.store(false);
    clickCount_ = countClick(event);

    const std::shared_ptr<X11Tap> tap = currentTap();
    CGEventTapDecision decision = CGEventTapDecision::passOn;
    const bool asked = event.detail == XCB_BUTTON_INDEX_1 && tap && tap->enabled.load() &&
                       (tap->mask & CGEventMaskBit(CGEventType::leftMouseDown)) != 0;
    // Nothing of ours lies there, or what shows there is another program's window: the press
    // goes on now, however busy the main thread is, and the callback hears of it once the main
    // thread gets to it.
    const bool observedOnly =
        asked && (!tap->mayTake(point) || isAnotherProgramsInFront(*tap, point));
    if (asked && !observedOnly) {
        auto pending = std::make_shared<PendingPress>();
        dispatch::MainQueue::async([self = weak_from_this(), weak = std::weak_ptr<X11Tap>(tap),
                                    pending, point, clickCount = clickCount_] {
            {
                std::lock_guard lock(pending->mutex);
                if (pending->state != PendingPress::State::pending) {
                    return; // passed on already; the handlers never hear of it
                }
                pending->state = PendingPress::State::claimed;
            }
            CGEventTapDecision answer = CGEventTapDecision::passOn;
            const auto core = self.lock();
            if (const auto alive = weak.lock(); alive && core) {
                answer = alive->callback(
                    CGEventType::leftMouseDown,
                    CGEvent{CGEventType::leftMouseDown, core->toPoint(point), clickCount});
            }
            std::lock_guard lock(pending->mutex);
            pending->state = PendingPress::State::decided;
            pending->decision = answer;
            pending->changed.notify_all();
        });

        std::unique_lock lock(pending->mutex);
        pending->changed.wait_until(lock, arrived + kPressDecisionLimit,
                                    [&] { return pending->state == PendingPress::State::decided; });
        if (pending->state == PendingPress::State::decided) {
            decision = pending->decision;
        } else {
            pending->state = PendingPress::State::abandoned;
            lock.unlock();
            qWarning("X11 input: a left-button press waited %d ms for the program; passed on",
                     int(kPressDecisionLimit.count()));
            tap->enabled.store(false);
            dispatch::MainQueue::async([weak = std::weak_ptr<X11Tap>(tap)] {
                if (const auto alive = weak.lock()) {
                    alive->callback(CGEventType::tapDisabledByTimeout,
                                    CGEvent{CGEventType::tapDisabledByTimeout, {}, 0});
                }
            });
        }
    }

    if (decision == CGEventTapDecision::swallow) {
        pressTaken_.store(true);
        allow(XCB_ALLOW_ASYNC_POINTER, event.time);
        std::lock_guard lock(cursorMutex_);
        hideCursorWindow();
        if (shape_ != CursorShape::arrow) {
            xcb_change_active_pointer_grab(connection_, cursorFor(shape_), XCB_CURRENT_TIME,
                                           kGrabEventMask);
            xcb_flush(connection_);
        }
        return;
    }
    {
        // The replayed press goes to whatever is under the pointer once the cursor window is
        // gone, never to the cursor window itself: the lock keeps the main thread from mapping
        // it back before the replay. (The grab here is the root window's, which unmapping the
        // cursor window does not end.)
        std::lock_guard lock(cursorMutex_);
        hideCursorWindow();
        allow(XCB_ALLOW_REPLAY_POINTER, event.time);
    }
    if (observedOnly) {
        deliver(CGEventType::leftMouseDown, point, clickCount_, true);
    }
    setPassedPressDown(event.detail == XCB_BUTTON_INDEX_1);
    resignIfActivatedByRequest();
    reportPressElsewhere(point);
}

// Whether the window a person sees at the point, in front of the window that draws the press
// regions, is another program's: the press is that window's. Where one of ours shows in front
// (a card, the overlay of markers), also in a frame of the window manager, the callback decides,
// which knows which of ours take input.
bool Core::isAnotherProgramsInFront(const X11Tap& tap, RootPoint point) {
    const xcb_window_t drawnIn = tap.regionsWindow.load();
    if (drawnIn == XCB_WINDOW_NONE) {
        return false;
    }
    const auto front = frontmostInFront(connection_, root_, drawnIn, point.x, point.y);
    return front && *front && !holdsWindowOf(connection_, **front, ownWindows_);
}

// A press within the double-click interval of the previous one and near it continues its
// series (a double-click answers 2); any other press starts a new one.
int64_t Core::countClick(const xcb_button_press_event_t& event) {
    const RootPoint point{event.root_x, event.root_y};
    const bool continues = lastPressTime_ && event.time - *lastPressTime_ <= multiClickTime_ &&
                           std::abs(point.x - lastPressPoint_.x) <= multiClickDistance_ &&
                           std::abs(point.y - lastPressPoint_.y) <= multiClickDistance_;
    lastPressTime_ = event.time;
    lastPressPoint_ = point;
    return continues ? clickCount_ + 1 : 1;
}

void Core::handleRaw(const xcb_ge_generic_event_t& event) {
    if (xinputOpcode_ == 0 || event.extension != xinputOpcode_) {
        return;
    }
    if (event.event_type == XCB_INPUT_RAW_MOTION) {
        if (poll_) {
            poll_->noteEventMovement();
        }
        if (heldButtons_ == 0) {
            signalMonitors();
        }
        // Also once a press passed on took the cursor window away: it comes back with the
        // first movement after the buttons are let go, while its shape is still wanted.
        const auto wanted = [this] {
            return cursorWindowMapped_ ||
                   (shape_ != CursorShape::arrow && !pressTaken_.load() && heldButtons_ == 0);
        };
        bool follow = false;
        {
            std::lock_guard lock(cursorMutex_);
            follow = wanted();
        }
        if (follow || passedPressDown_) {
            const std::optional<RootPoint> location = pointerLocation();
            if (follow) {
                std::lock_guard lock(cursorMutex_);
                if (wanted()) {
                    placeCursorWindow(location);
                }
            }
            if (passedPressDown_ && location) {
                deliverDrag(*location);
            }
        }
    } else if (event.event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        // The left button's presses are the grab's, reported once decided; other buttons (and
        // the left one without a tap) are never taken, so each goes to what is under the pointer.
        const auto& press = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
        heldButtons_ |= buttonBit(press.detail);
        bool grabbed = false;
        {
            std::lock_guard lock(tapMutex_);
            grabbed = grabbed_;
        }
        if (press.detail != XCB_BUTTON_INDEX_1 || !grabbed) {
            if (const std::optional<RootPoint> location = pointerLocation()) {
                reportPressElsewhere(*location);
            }
        }
    } else if (event.event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
        const auto& release = reinterpret_cast<const xcb_input_raw_button_release_event_t&>(event);
        heldButtons_ &= ~buttonBit(release.detail);
        if (release.detail == XCB_BUTTON_INDEX_1 && passedPressDown_) {
            setPassedPressDown(false);
            if (const std::optional<RootPoint> location = pointerLocation()) {
                deliver(CGEventType::leftMouseUp, *location, clickCount_);
            }
        }
    }
}

// A movement the poll found, on its own thread: a warp, which no input event tells of, or one
// the input events told of too, which is signalled twice (the monitors' owner coalesces them).
// The poll finds the buttons itself: the reader's record of them is the reader thread's.
void Core::polledMovement(RootPoint root, bool buttonHeld) {
    if (buttonHeld) {
        // A drag, never hovering. The drag of a press the tap took comes with the grab's own
        // motion events, warped or not; that of a press passed on only with raw motion, which a
        // warp does not make.
        if (passedPressHeld_.load()) {
            deliverDrag(root);
        }
        return;
    }
    signalMonitors();
    std::lock_guard lock(cursorMutex_);
    if (cursorWindowMapped_ || (shape_ != CursorShape::arrow && !pressTaken_.load())) {
        placeCursorWindow(root);
    }
}

std::optional<RootPoint> Core::pointerLocation() {
    const auto reply =
        takeReply(connection_, xcb_query_pointer_reply, xcb_query_pointer(connection_, root_), kWho,
                  "reading the pointer", root_);
    if (!reply) {
        return std::nullopt;
    }
    return RootPoint{reply->root_x, reply->root_y};
}

// The program's pointer space: bottom-left, y up, from the primary screen, which is the
// desktop backend's main screen (Qt's primary screen when Qt shows its windows on this server,
// else the X screen), in Qt's device-independent pixels. Main thread only: Qt's screens live
// there.
CGPoint Core::toPoint(RootPoint root) const {
    const QRect base = pointerSpaceBase();
    const QPointF global = RootSpace::ofQtScreens().toQt(QPointF(root.x, root.y));
    return CGPoint(global.x() - base.x(), double(base.height()) - (global.y() - base.y()));
}

RootRect Core::toRootRect(const CGRect& rect) const {
    const QRect base = pointerSpaceBase();
    const QRectF global(base.x() + rect.minX(), base.y() + base.height() - rect.maxY(),
                        rect.width(), rect.height());
    const QRectF inRoot = RootSpace::ofQtScreens().toRoot(global);
    const auto below = [](double value) {
        return int(std::clamp(std::floor(value) - 1, -1e9, 1e9));
    };
    const auto above = [](double value) {
        return int(std::clamp(std::ceil(value) + 1, -1e9, 1e9));
    };
    return RootRect{below(inRoot.left()), below(inRoot.top()), above(inRoot.right()),
                    above(inRoot.bottom())};
}

// The rectangle in Qt's global space whose bottom-left corner is the origin of the pointer
// space.
QRect Core::pointerSpaceBase() const {
    if (QGuiApplication::instance() != nullptr &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            return primary->geometry();
        }
    }
    return QRect(0, 0, 1, screenHeight_);
}

// A press that went on to a window: the global mouse-down monitor hears of it unless the window
// is one of this program's own (those take their clicks themselves).
void Core::reportPressElsewhere(RootPoint root) {
    dispatch::MainQueue::async([self = weak_from_this(), root] {
        const auto core = self.lock();
        if (!core) {
            return;
        }
        if (QGuiApplication::instance() != nullptr) {
            const QPointF global = RootSpace::ofQtScreens().toQt(QPointF(root.x, root.y));
            const WindowCompositing& compositing = WindowCompositing::current();
            for (const QWindow* window : QGuiApplication::topLevelWindows()) {
                if (window->isVisible() &&
                    !window->flags().testFlag(Qt::WindowTransparentForInput) &&
                    !compositing.isParked(*window) &&
                    QRectF(window->frameGeometry()).contains(global)) {
                    return;
                }
            }
        }
        GlobalMouseDownMonitor::shared().report(core->toPoint(root));
    });
}

// Drags and releases are not waited for: a taken press brings its drag with it, and a press
// that was passed on cannot be taken back; the callback only observes them.
void Core::deliver(CGEventType type, RootPoint root, int64_t clickCount, bool listenOnly) {
    const std::shared_ptr<X11Tap> tap = currentTap();
    if (!tap || (tap->mask & CGEventMaskBit(type)) == 0) {
        return;
    }
    dispatch::MainQueue::async([self = weak_from_this(), weak = std::weak_ptr<X11Tap>(tap), type,
                                root, clickCount, listenOnly] {
        const auto core = self.lock();
        if (const auto alive = weak.lock(); core && alive && alive->enabled.load()) {
            alive->callback(type, CGEvent{type, core->toPoint(root), clickCount, listenOnly});
        }
    });
}

// Drags coalesce: while one waits for the main thread, later ones only move its point.
void Core::deliverDrag(RootPoint root) {
    {
        std::lock_guard lock(dragMutex_);
        latestDrag_ = root;
        latestDragClickCount_ = clickCount_;
    }
    if (dragDeliveryPending_.exchange(true)) {
        return;
    }
    const std::shared_ptr<X11Tap> tap = currentTap();
    if (!tap || (tap->mask & CGEventMaskBit(CGEventType::leftMouseDragged)) == 0) {
        dragDeliveryPending_.store(false);
        return;
    }
    dispatch::MainQueue::async([self = weak_from_this(), weak = std::weak_ptr<X11Tap>(tap)] {
        const auto core = self.lock();
        if (!core) {
            return;
        }
        RootPoint root;
        int64_t clickCount = 1;
        {
            std::lock_guard lock(core->dragMutex_);
            root = core->latestDrag_;
            clickCount = core->latestDragClickCount_;
        }
        core->dragDeliveryPending_.store(false);
        if (const auto alive = weak.lock(); alive && alive->enabled.load()) {
            alive->callback(
                CGEventType::leftMouseDragged,
                CGEvent{CGEventType::leftMouseDragged, core->toPoint(root), clickCount});
        }
    });
}

// ---- Movement monitors

MouseMonitorToken Core::addMonitor(MouseMonitorScope scope, std::function<void()> handler) {
    const MouseMonitorToken token = monitors_.add(scope, std::move(handler));
    std::lock_guard lock(cursorMutex_);
    updatePollWanted(shape_);
    return token;
}

void Core::removeMonitor(MouseMonitorToken token) {
    monitors_.remove(token);
    std::lock_guard lock(cursorMutex_);
    updatePollWanted(shape_);
}

// A warp matters only to the movement monitors and to the cursor window, which follows the
// pointer while a shape of ours is shown: without either, the pointer is not asked for.
void Core::updatePollWanted(CursorShape shape) {
    if (poll_) {
        poll_->setWanted(shape != CursorShape::arrow || passedPressHeld_.load() ||
                         monitors_.count(MouseMonitorScope::local) +
                                 monitors_.count(MouseMonitorScope::global) >
                             0);
    }
}

void Core::setPassedPressDown(bool down) {
    passedPressDown_ = down;
    passedPressHeld_.store(down);
    // The poll may have found the pointer where a warp put it before the press was decided, and
    // reports only a place other than the last one: its next sample is reported, so the drag
    // starts from where the pointer is.
    if (down && poll_) {
        poll_->noteEventMovement();
    }
    std::lock_guard lock(cursorMutex_);
    updatePollWanted(shape_);
}

// Raw motion does not say whose window the pointer is over, so both scopes hear of it; the
// tap's owner keeps one of them at a time.
void Core::signalMonitors() {
    monitors_.signal();
}

uint32_t Core::pressedMouseButtons() {
    const auto reply =
        takeReply(connection_, xcb_query_pointer_reply, xcb_query_pointer(connection_, root_), kWho,
                  "reading the buttons", root_);
    if (!reply) {
        return 0;
    }
    uint32_t buttons = 0;
    for (int button = 0; button < 5; ++button) {
        if ((reply->mask & (XCB_BUTTON_MASK_1 << button)) != 0) {
            buttons |= 1u << button;
        }
    }
    return buttons;
}

// ---- Cursors

xcb_cursor_t Core::cursorFor(CursorShape shape) {
    if (const auto it = cursors_.find(shape); it != cursors_.end()) {
        return it->second;
    }
    const uint16_t glyph = glyphFor(shape);
    const xcb_cursor_t cursor = xcb_generate_id(connection_);
    xcb_create_glyph_cursor(connection_, cursor, cursorFont_, cursorFont_, glyph, glyph + 1, 0, 0,
                            0, 0xffff, 0xffff, 0xffff);
    cursors_[shape] = cursor;
    return cursor;
}

void Core::placeCursorWindow(std::optional<RootPoint> at) {
    if (!at) {
        return;
    }
    const int32_t x = at->x - kCursorWindowSize / 2;
    const int32_t y = at->y - kCursorWindowSize / 2;
    const uint32_t geometry[] = {uint32_t(x), uint32_t(y), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection_, cursorWindow_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE,
                         geometry);
    if (!cursorWindowMapped_) {
        xcb_map_window(connection_, cursorWindow_);
        cursorWindowMapped_ = true;
    }
    xcb_flush(connection_);
}

void Core::hideCursorWindow() {
    if (cursorWindowMapped_) {
        xcb_unmap_window(connection_, cursorWindow_);
        cursorWindowMapped_ = false;
        xcb_flush(connection_);
    }
}

// The press that started the cursor window's own grab goes to the window below it. Unmapping
// the window first would end that grab (a grab ends when its window stops being viewable) and
// drop the held press instead of replaying it, so the window moves off the screen, the press is
// replayed past it, and only then is it unmapped. The caller holds cursorMutex_, so the main
// thread cannot map it back in between.
void Core::replayPastCursorWindow(xcb_timestamp_t time) {
    const int32_t offScreen = -2 * kCursorWindowSize;
    const uint32_t away[] = {uint32_t(offScreen), uint32_t(offScreen)};
    xcb_configure_window(connection_, cursorWindow_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         away);
    allow(XCB_ALLOW_REPLAY_POINTER, time);
    hideCursorWindow();
}

void Core::setCursor(CursorShape shape) {
    std::lock_guard lock(cursorMutex_);
    shape_ = shape;
    updatePollWanted(shape);
    if (pressTaken_.load()) {
        xcb_change_active_pointer_grab(connection_, cursorFor(shape), XCB_CURRENT_TIME,
                                       kGrabEventMask);
        xcb_flush(connection_);
        return;
    }
    if (shape == CursorShape::arrow) {
        hideCursorWindow();
        return;
    }
    const uint32_t cursor[] = {cursorFor(shape)};
    xcb_change_window_attributes(connection_, cursorWindow_, XCB_CW_CURSOR, cursor);
    placeCursorWindow(pointerLocation());
}

// ---- Active state

// Qt knows when one of the program's windows has the focus. The desktop layer's window never
// takes it, so a press the program takes (an edge drag) makes the program the active one too,
// until a press goes to another program's window or the focus, once ours, goes elsewhere.
bool Core::isApplicationActive() const {
    return activeByRequest_.load() ||
           (QGuiApplication::instance() != nullptr &&
            QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void Core::activateIgnoringOtherApps() {
    activeByRequest_.store(true);
    // The focus is ours already only where one of our windows on screen holds it. A window
    // that was hidden while it held the focus is reported by Qt to have lost it a moment
    // later, and that loss belongs to before this activation.
    const QWindow* focus =
        QGuiApplication::instance() != nullptr ? QGuiApplication::focusWindow() : nullptr;
    focusSinceActivation_ = focus != nullptr && focus->isVisible();
    reportActiveState();
}

void Core::watchFocus() {
    reportedActive_ = isApplicationActive();
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    focusWatch_ = std::make_unique<QObject>();
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, focusWatch_.get(),
                     [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    if (qtConnection() != nullptr) {
        focusInFilter_ = std::make_unique<FocusInFilter>([this] { focusSinceActivation_ = true; });
    }
}

void Core::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        focusSinceActivation_ = true;
        reportActiveState();
        return;
    }
    // Whether the focus was ours since the activation is what the X events had said when Qt
    // decided the focus was lost: those read since may already have given it back to us.
    const bool hadFocus = focusSinceActivation_;
    // Qt tells a lost focus that came back (another of our windows took it, or the same one
    // again) in the same breath: judged a turn later, that is no loss at all.
    dispatch::MainQueue::async([self = weak_from_this(), hadFocus] {
        const auto core = self.lock();
        if (!core || QGuiApplication::instance() == nullptr ||
            QGuiApplication::applicationState() == Qt::ApplicationActive) {
            return;
        }
        if (core->activeByRequest_.load() && !hadFocus) {
            // Our windows have not had the focus since the activation asked for it (the window
            // manager has yet to give it): the focus lost is the one from before.
            return;
        }
        // Another program has the focus now: a keyboard shortcut of the window manager, a
        // program's new window, a click.
        core->activeByRequest_.store(false);
        core->reportActiveState();
    });
}

void Core::resignIfActivatedByRequest() {
    if (activeByRequest_.exchange(false)) {
        dispatch::MainQueue::async([self = weak_from_this()] {
            if (const auto core = self.lock()) {
                core->reportActiveState();
            }
        });
    }
}

void Core::reportActiveState() {
    const bool active = isApplicationActive();
    if (active == reportedActive_) {
        return;
    }
    reportedActive_ = active;
    NotificationCenter::defaultCenter().post(active ? NSApplicationDidBecomeActiveNotification
                                                    : NSApplicationDidResignActiveNotification);
}

class X11Input : public InputBackend {
public:
    explicit X11Input(std::shared_ptr<Core> core)
        : core_(std::move(core)) {}
    ~X11Input() override { core_->stop(); }

    std::shared_ptr<CGEventTap> createEventTap(uint64_t eventMask,
                                               CGEventTapCallback callback) override {
        return core_->createEventTap(eventMask, std::move(callback));
    }
    MouseMonitorToken addMouseMovedMonitor(MouseMonitorScope scope,
                                           std::function<void()> handler) override {
        return core_->addMonitor(scope, std::move(handler));
    }
    void removeMonitor(MouseMonitorToken token) override { core_->removeMonitor(token); }
    uint32_t pressedMouseButtons() override { return core_->pressedMouseButtons(); }
    void setCursor(CursorShape shape) override { core_->setCursor(shape); }
    bool isApplicationActive() override { return core_->isApplicationActive(); }
    void activateIgnoringOtherApps() override { core_->activateIgnoringOtherApps(); }

private:
    std::shared_ptr<Core> core_;
};

} // namespace

std::unique_ptr<InputBackend> makeX11Input(std::string* whyNot) {
    auto core = std::make_shared<Core>();
    if (!core->open(whyNot)) {
        return nullptr;
    }
    core->startReading();
    core->watchFocus();
    return std::make_unique<X11Input>(std::move(core));
}

} // namespace platform::x11
