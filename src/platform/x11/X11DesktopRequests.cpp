#include "platform/x11/X11DesktopImpl.h"

#include "platform/NumericConversion.h"

#include <xcb/xcb_icccm.h>

#include <poll.h>

#include <algorithm>
#include <cmath>

namespace platform::x11 {

using namespace desktop;

void X11Desktop::Impl::sendToRoot(xcb_window_t window, xcb_atom_t type,
                                  std::array<uint32_t, 5> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (size_t i = 0; i < 5; ++i) {
        message.data.data32[i] = data[i];
    }
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

bool X11Desktop::Impl::waitFor(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
    xcb_flush(connection);
    const auto deadline = Clock::now() + timeout;
    while (true) {
        pump();
        if (done() || !connected) {
            return done();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

bool X11Desktop::Impl::managedNow(xcb_window_t id) {
    // One round trip: where the window stands, and the running window manager's list.
    const auto treeCookie = xcb_query_tree(connection, id);
    const auto listCookie = getProperty(root, atoms[NET_CLIENT_LIST], XCB_ATOM_WINDOW, 65536);
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, treeCookie, &error));
    std::free(error); // gone meanwhile: the request finds nothing either
    error = nullptr;
    const Reply<xcb_get_property_reply_t> list(
        xcb_get_property_reply(connection, listCookie, &error));
    std::free(error);
    const std::vector<uint32_t> clients = propertyWords(list.get());
    return tree && tree->parent != root &&
           std::find(clients.begin(), clients.end(), id) != clients.end();
}

CGRect X11Desktop::Impl::expectedFrame(const Win& win) const {
    const auto inFlight = movesInFlight.find(win.id);
    return inFlight != movesInFlight.end() ? inFlight->second.target : frameOf(win);
}

void X11Desktop::Impl::takeMoveAnswer(xcb_window_t id) {
    const auto inFlight = movesInFlight.find(id);
    if (inFlight == movesInFlight.end()) {
        return;
    }
    lastMoveProgress = Clock::now();
    if (--inFlight->second.owed <= 0) {
        movesInFlight.erase(inFlight);
    }
}

void X11Desktop::Impl::dropUnansweredMoves() {
    if (movesInFlight.empty() || Clock::now() - lastMoveProgress < kAnswerTimeout) {
        return;
    }
    for (const auto& [id, move] : movesInFlight) {
        geometryDirty.insert(id);
    }
    movesInFlight.clear();
}

void X11Desktop::Impl::settleMoves(std::optional<xcb_window_t> only) {
    const auto owed = [&] {
        std::erase_if(movesInFlight,
                      [&](const auto& move) { return !windows.contains(move.first); });
        return !movesInFlight.empty();
    };
    if (movesInFlight.empty()) {
        return;
    }
    pump();
    // The answers come in the order the moves went: a read of one moved window waits for the
    // whole row at once, and the reads of the others then wait for nothing.
    if (!owed() || (only && !movesInFlight.contains(*only))) {
        return;
    }
    ++answerWaits;
    // Bounded by the window manager's silence, not by the number of moves: a hundred answers
    // from a loaded server take longer than one timeout, but each comes well within it.
    while (owed() && connected) {
        const Clock::time_point progress = lastMoveProgress;
        waitFor([&] { return !owed() || lastMoveProgress != progress; }, kAnswerTimeout);
        if (owed() && lastMoveProgress == progress) {
            lastMoveProgress = Clock::now() - kAnswerTimeout;
            pump();
            break;
        }
    }
}

AXError X11Desktop::Impl::setFrame(xcb_window_t id, std::optional<CGPoint> origin,
                                   std::optional<CGSize> size) {
    const auto found = windows.find(id);
    if (found == windows.end()) {
        return AXError::invalidUIElement;
    }
    const bool leavingFullScreen =
        found->second.leftFullScreenAt &&
        Clock::now() - *found->second.leftFullScreenAt < kLeavingFullScreenPeriod;
    const bool handOverPeriod =
        (windowManager && managerChanged && Clock::now() - *managerChanged < kHandOverPeriod) ||
        leavingFullScreen;
    // A window that stands where it is to go, or is on its way there, is asked nothing: at each
    // new arrangement most windows are moved again to where they already are.
    const CGRect expected = expectedFrame(found->second);
    if (!handOverPeriod && origin.value_or(expected.origin) == expected.origin &&
        size.value_or(expected.size) == expected.size) {
        return connected ? AXError::success : AXError::cannotComplete;
    }
    // A window manager keeps a maximised window at the size of the screen: it gives up that
    // state first, as when a person drags it away. The frame it gets back may come a moment
    // after (a maximised window's frame has other extents), so the move is checked and sent
    // again until it holds.
    const bool wasMaximized =
        found->second.maximizedVertically || found->second.maximizedHorizontally;
    if (!setMaximized(id, false)) {
        return AXError::cannotComplete;
    }
    // While one window manager hands the clients over to another, a request reaches neither:
    // the old one is leaving, the new one takes none for a window it has not framed yet. The
    // move waits (bounded) until the new one has framed the window, and reads its frame.
    bool handOver = false;
    // Read once per move: with many windows moved in a row, each question waits behind the
    // work the X server (and the compositor) does for the moves before it.
    std::optional<bool> managed;
    if (windowManager) {
        managed = managedNow(id);
    }
    if (managed == false) {
        handOver = true;
        managed.reset();
        waitFor([&] { return !windowManager || !windows.contains(id) || managedNow(id); },
                kHandOverTimeout);
        geometryDirty.insert(id);
        pump();
    }
    handOver = handOver || handOverPeriod || wasMaximized;
    AXError result = requestFrame(id, origin, size, managed, !handOver);
    // A window manager still taking the windows over may put a window back where it took it
    // over: the move is sent again until it holds (bounded).
    const auto deadline = Clock::now() + kHandOverTimeout;
    while (handOver && result == AXError::success && !frameReached(id, origin, size) &&
           Clock::now() < deadline) {
        waitFor([&] { return frameReached(id, origin, size); }, kAnswerTimeout);
        if (frameReached(id, origin, size)) {
            break;
        }
        result = requestFrame(id, origin, size);
    }
    return result;
}

bool X11Desktop::Impl::setMaximized(xcb_window_t id, bool maximized) {
    // A move of the window still on its way is answered first: the frame it gives is the one
    // the state changes.
    settleMoves(id);
    const auto found = windows.find(id);
    if (found == windows.end()) {
        return false;
    }
    const auto reached = [&] {
        const auto it = windows.find(id);
        return it == windows.end() || (it->second.maximizedVertically == maximized &&
                                       it->second.maximizedHorizontally == maximized);
    };
    if (reached()) {
        return true;
    }
    if (!windowManager) {
        return false;
    }
    const CGRect before = frameOf(found->second);
    // Both axes in one request, so the window manager sizes the window once.
    constexpr uint32_t kRemove = 0;
    constexpr uint32_t kAdd = 1;
    sendToRoot(id, atoms[NET_WM_STATE],
               {maximized ? kAdd : kRemove, atoms[NET_WM_STATE_MAXIMIZED_VERT],
                atoms[NET_WM_STATE_MAXIMIZED_HORZ], kSourcePager, 0});
    if (!waitFor(reached, kAnswerTimeout)) {
        return false;
    }
    // The window manager announces the state before it sizes the window and gives it the
    // frame of that state (a maximised window has no border): a read of the frame right after,
    // or a move that aims the frame at a rectangle, needs both.
    waitFor(
        [&] {
            const auto it = windows.find(id);
            return it == windows.end() || !(frameOf(it->second) == before);
        },
        kAnswerTimeout);
    geometryDirty.insert(id);
    pump(false);
    return true;
}

bool X11Desktop::Impl::frameReached(xcb_window_t id, std::optional<CGPoint> origin,
                                    std::optional<CGSize> size) {
    geometryDirty.insert(id);
    pump();
    const auto it = windows.find(id);
    if (it == windows.end()) {
        return true; // nothing left to move
    }
    const CGRect frame = frameOf(it->second);
    const auto near = [](double a, double b) {
        return std::abs(a - b) <= 2.0;
    };
    return (!origin || (near(frame.origin.x, origin->x) && near(frame.origin.y, origin->y))) &&
           (!size ||
            (near(frame.size.width, size->width) && near(frame.size.height, size->height)));
}

AXError X11Desktop::Impl::requestFrame(xcb_window_t id, std::optional<CGPoint> origin,
                                       std::optional<CGSize> size, std::optional<bool> managed,
                                       bool answerLater, bool evenWhereItStands) {
    auto it = windows.find(id);
    if (it == windows.end()) {
        return AXError::invalidUIElement;
    }
    const Win& win = it->second;
    const CGRect frame = answerLater || evenWhereItStands ? expectedFrame(win) : frameOf(win);
    const CGPoint targetOrigin = origin.value_or(frame.origin);
    const CGSize targetSize = size.value_or(frame.size);
    if (!evenWhereItStands && targetOrigin == frame.origin && targetSize == frame.size) {
        return AXError::success;
    }
    // What the window manager and the client add around the client area, and the shadow the
    // client draws inside it: the X window is the model's frame grown by the shadow.
    const int64_t left = win.shownExtent(0);
    const int64_t right = win.shownExtent(1);
    const int64_t top = win.shownExtent(2);
    const int64_t bottom = win.shownExtent(3);
    const int64_t shadowLeft = win.shadow[0];
    const int64_t shadowTop = win.shadow[2];
    // Absurd values saturate; X coordinates are 16-bit, sizes at least 1. The frame
    // extents are added in 64 bits, so a saturated value cannot overflow.
    auto fit = [](double value, int64_t extents, int64_t low) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{saturatingInt32(value)} + extents, low, 32767));
    };
    // The frame extents are root pixels: the window manager draws its frame unscaled.
    const QRect target = toRoot(CGRect(targetOrigin, targetSize));
    const int32_t width = fit(target.width(), -left - right, 1);
    const int32_t height = fit(target.height(), -top - bottom, 1);
    // Where the window will stand: the window manager keeps the window's size steps. A window
    // that already stands there is asked nothing, as no answer would come.
    const ClientSize kept =
        windowManager ? win.sizeSteps.kept({width, height}) : ClientSize{width, height};
    const CGRect keptFrame = fromRoot(
        CGRect(target.x(), target.y(), kept.width + left + right, kept.height + top + bottom));
    if (!evenWhereItStands && keptFrame == frame) {
        return AXError::success;
    }
    // Position and size always go together, in one request: openbox moves a window whose size
    // alone changes by its own reading of the gravity, and a move answered before the resize
    // would show the window at its old size on its new place.
    const uint32_t flags = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11);
    if (windowManager && !managed) {
        managed = managedNow(id);
    }
    answered = false;
    awaited = id;
    if (windowManager && win.minimized) {
        // A window minimised while the user dragged it by its frame (taken out of a panel as a
        // card) can still be in the window manager's move, which would carry it on with the
        // pointer, over this move, until the button comes up.
        cancelWindowManagerMove(id);
    }
    if (windowManager && managed.value_or(false)) {
        // North-west gravity: x and y are where the frame's top-left corner goes, whatever
        // the client's own gravity and border width (which the window manager would otherwise
        // add to a static reference point: a window with a border landed that far off and
        // crept by as much at each read and write).
        const int32_t x = fit(target.x(), -shadowLeft, -32768);
        const int32_t y = fit(target.y(), -shadowTop, -32768);
        sendToRoot(id, atoms[NET_MOVERESIZE_WINDOW],
                   {kNorthWestGravity | flags | (kSourcePager << 12), static_cast<uint32_t>(x),
                    static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                    static_cast<uint32_t>(height)});
        if (answerLater) {
            awaited = XCB_NONE;
            MoveInFlight& move = movesInFlight[id];
            move.target = keptFrame;
            ++move.owed;
            lastMoveProgress = Clock::now();
            xcb_flush(connection);
            // Answers that came in meanwhile are taken, without waiting for any.
            pump();
            return connected ? AXError::success : AXError::cannotComplete;
        }
    } else if (windowManager) {
        // Still not framed by the new window manager after the wait: configured directly, the
        // client stands where its frame is to go, and a window manager that frames it later
        // keeps that corner for the frame (north-west gravity).
        const int32_t x = fit(target.x(), -shadowLeft, -32768);
        const int32_t y = fit(target.y(), -shadowTop, -32768);
        const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                   static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(connection, id,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    } else {
        // A window's position is that of its border's outer corner; the model's frame is the
        // area inside the border.
        const int32_t border = static_cast<int32_t>(win.borderWidth);
        const int32_t x = fit(target.x(), -int64_t{border} - shadowLeft, -32768);
        const int32_t y = fit(target.y(), -int64_t{border} - shadowTop, -32768);
        const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                   static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(connection, id,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }
    ++answerWaits;
    waitFor([this] { return answered; }, kAnswerTimeout);
    if (!windowManager && size) {
        // A client that refuses the size answers with a resize of its own.
        answered = false;
        waitFor([this] { return answered; }, kClientSettleTime);
    }
    awaited = XCB_NONE;
    // What the window really took, whatever the answer was. An answer was read where it came
    // in (the pass that took it in read the window's frame after it): reading it once more
    // would cost every move another round trip.
    if (!answered) {
        geometryDirty.insert(id);
    }
    pump();
    return connected ? AXError::success : AXError::cannotComplete;
}

bool X11Desktop::Impl::setMinimized(xcb_window_t id, bool minimized) {
    auto it = windows.find(id);
    if (it == windows.end()) {
        return false;
    }
    if (it->second.minimized == minimized) {
        return true;
    }
    // A window that dropped its shadow while minimised (Chromium) sets it again once shown. A
    // window manager that knows of shadows (mutter, kwin, xfwm4) took the whole X window for what
    // the window shows meanwhile, also for a move made while it was minimised. Once the shadow
    // is back it keeps that in place and grows the X window around it, a shadow's width off the
    // move, at a moment of its own: on a busy machine after the program's last move at a quit.
    // The others leave the X window as it is.
    const bool shadowDropped = it->second.shadowKeptWhileMinimized;
    if (minimized) {
        if (!windowManager) {
            qInfo("X11 desktop: minimizing window 0x%x needs a window manager", id);
            return false;
        }
        // A window the user drags by its frame (taken out of its panel as a card that follows
        // the pointer) is in the window manager's move, whose grab of the keyboard outlasts
        // the window's minimising until the button comes up: the keys pressed on the card
        // meanwhile (the quit key) reached the window manager only. The card follows the
        // pointer without that move. Only while the button is held: a window manager ends
        // whichever move it is in, not only this window's.
        if (isLeftButtonHeld()) {
            cancelWindowManagerMove(id);
        }
        sendToRoot(id, atoms[WM_CHANGE_STATE], {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
    } else if (windowManager) {
        sendToRoot(id, atoms[NET_ACTIVE_WINDOW], {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    } else {
        xcb_map_window(connection, id);
    }
    waitFor(
        [&] {
            auto found = windows.find(id);
            return found == windows.end() || found->second.minimized == minimized;
        },
        kAnswerTimeout);
    if (!minimized && shadowDropped && windowManagerKnowsShadows()) {
        settleShadowBack(id);
    }
    return true;
}

void X11Desktop::Impl::settleShadowBack(xcb_window_t id) {
    waitFor(
        [&] {
            const auto found = windows.find(id);
            return found == windows.end() || !found->second.shadowKeptWhileMinimized;
        },
        kShadowBackTimeout);
    const auto back = windows.find(id);
    if (back == windows.end() || back->second.shadowKeptWhileMinimized) {
        return;
    }
    // Told where the window stands with its shadow (the request reaches the window manager
    // after the shadow did), the window manager keeps that: it no longer grows the window.
    settleMoves(id);
    requestFrame(id, std::nullopt, std::nullopt, std::nullopt, false, true);
}

bool X11Desktop::Impl::windowManagerKnowsShadows() {
    const auto supported =
        propertyReply(getProperty(root, atoms[NET_SUPPORTED], XCB_ATOM_ATOM, 65536),
                      "reading what the window manager supports", root);
    const auto names = propertyWords(supported.get());
    return std::find(names.begin(), names.end(), atoms[GTK_FRAME_EXTENTS]) != names.end();
}

void X11Desktop::Impl::cancelWindowManagerMove(xcb_window_t id) {
    constexpr uint32_t kMoveResizeCancel = 11;
    sendToRoot(id, atoms[NET_WM_MOVERESIZE], {0, 0, kMoveResizeCancel, 1, kSourcePager});
}

bool X11Desktop::Impl::isLeftButtonHeld() {
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    return pointer && (pointer->mask & XCB_BUTTON_MASK_1) != 0;
}

void X11Desktop::Impl::raise(xcb_window_t id) {
    if (windowManager) {
        sendToRoot(id, atoms[NET_RESTACK_WINDOW],
                   {kSourcePager, XCB_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    xcb_flush(connection);
}

void X11Desktop::Impl::focus(xcb_window_t id) {
    if (windowManager) {
        sendToRoot(id, atoms[NET_ACTIVE_WINDOW], {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    } else {
        raise(id);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
    }
    xcb_flush(connection);
}

void X11Desktop::Impl::letDownFullScreenWindows() {
    const auto active = windows.find(activeWindow);
    if (active == windows.end()) {
        return;
    }
    active->second.letDown = false;
    // A window of ours in front of it (the Explorer over a film) gives the keyboard back.
    if (!windowManager || active->second.pid == ownPid || active->second.pid == 0) {
        return;
    }
    for (auto& [id, win] : windows) {
        if (id == activeWindow || !win.fullScreen || !win.viewable || win.letDown ||
            win.pid == ownPid) {
            continue;
        }
        win.letDown = true;
        sendToRoot(id, atoms[NET_RESTACK_WINDOW],
                   {kSourcePager, XCB_NONE, XCB_STACK_MODE_BELOW, 0, 0});
    }
    xcb_flush(connection);
}

} // namespace platform::x11
