/*
 * Turns what the X server reports into changes of the window model. Events are drained from XCB's
 * queue and mostly just mark what went stale, in the dirty flags and sets of Impl; the server is
 * asked again only once the queue is empty, so a burst of events on one window costs one read.
 * Those reads can bring further events into the queue, so draining and reading alternate until a
 * pass finds neither.
 */
#include "platform/x11/X11DesktopImpl.h"

#include <cstdlib>
#include <utility>

namespace platform::x11 {

using namespace desktop;

// A single title change takes two passes: the first marks and reads the title, the second finds
// nothing and ends the loop, unless the reply brought more events along. False therefore means
// either that all is taken in or that the connection is lost.
bool X11Desktop::Impl::pump(bool readSocket, bool stopAtAnnouncement) {
    if (!checkConnection()) {
        return false;
    }
    announcedInPass = false;
    dropUnansweredMoves();
    if (readSocket) {
        lastSocketLook = Clock::now();
    }
    bool more = true;
    while (more) {
        more = false;
        while (xcb_generic_event_t* event = readSocket ? xcb_poll_for_event(connection)
                                                       : xcb_poll_for_queued_event(connection)) {
            handle(event);
            std::free(event);
            more = true;
        }
        // Later passes take only what the replies brought in with them: events that keep
        // arriving wake the socket notifier again, and what this pass found is reported
        // without waiting for the window manager to fall silent.
        readSocket = false;
        // Checked even when no event came in this pass, since marks can be left from elsewhere or
        // set while an earlier refresh ran.
        if (listDirty || activeDirty || currentDesktopDirty || stackingDirty ||
            !framesDirty.empty() || !geometryDirty.empty() || !titleDirty.empty() ||
            !stateDirty.empty()) {
            refresh();
            more = true;
        }
        if (!checkConnection()) {
            return false;
        }
        if (stopAtAnnouncement && std::exchange(announcedInPass, false)) {
            return true;
        }
    }
    return false;
}

void X11Desktop::Impl::takeInDamage() {
    // Within 1000 microseconds of the last sync nothing is asked: a call 400 microseconds after it
    // returns at once.
    if (!windowImages.usable() || Clock::now() - lastDamageSync < kSocketLookInterval) {
        return;
    }
    // The reports come before the reply, in the order the server made them.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    lastDamageSync = Clock::now();
    // Waiting for the reply has already moved the reports into XCB's queue, so the socket need not
    // be read again.
    pump(false);
}

void X11Desktop::Impl::handle(xcb_generic_event_t* event) {
    if (windowImages.take(*event)) {
        return;
    }
    // Handling goes on after this: one configure event can change both the stacking and a window's
    // geometry.
    if (topLevels.take(*event, root)) {
        stackingDirty = true;
    }
    // The top bit marks an event sent by another client. Without the mask a window manager's
    // synthetic ConfigureNotify, 0x96 instead of 0x16, would match no case.
    const uint8_t type = event->response_type & 0x7f;
    switch (type) {
    // Errors of requests sent unchecked arrive in the event queue with type 0.
    case 0:
        logQueuedError(connection, kWho, *reinterpret_cast<xcb_generic_error_t*>(event));
        break;
    case XCB_PROPERTY_NOTIFY: {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window == root) {
            if (notify->atom == atoms[NET_CLIENT_LIST] ||
                notify->atom == atoms[NET_CLIENT_LIST_STACKING]) {
                listDirty = true;
            } else if (notify->atom == atoms[NET_ACTIVE_WINDOW]) {
                activeDirty = true;
            } else if (notify->atom == atoms[NET_CURRENT_DESKTOP]) {
                currentDesktopDirty = true;
            } else if (notify->atom == atoms[NET_SUPPORTING_WM_CHECK]) {
                listDirty = true;
            } else if (notify->atom == atoms[XROOTPMAP_ID] ||
                       notify->atom == atoms[ESETROOT_PMAP_ID]) {
                // A new picture may come under the number of one that was freed.
                windowImages.forget(backgroundPixmap);
                postBackgroundChanged();
            }
            break;
        }
        if (!windows.contains(notify->window)) {
            break;
        }
        if (notify->atom == atoms[NET_WM_NAME] || notify->atom == XCB_ATOM_WM_NAME) {
            titleDirty.insert(notify->window);
        } else if (notify->atom == atoms[NET_WM_STATE] || notify->atom == atoms[WM_STATE] ||
                   notify->atom == atoms[NET_WM_DESKTOP]) {
            stateDirty.insert(notify->window);
        } else if (notify->atom == atoms[NET_FRAME_EXTENTS] ||
                   notify->atom == atoms[GTK_FRAME_EXTENTS] ||
                   notify->atom == XCB_ATOM_WM_NORMAL_HINTS) {
            // The size hints are among the properties a geometry read asks for, so they share its
            // set.
            geometryDirty.insert(notify->window);
        } else if (notify->atom == atoms[NET_WM_ICON]) {
            // Emptying the outer optional means "not read yet", which differs from a window known
            // to have no icon.
            windows.at(notify->window).icon.reset();
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto* notify = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        const xcb_window_t client = clientFor(notify->window);
        if (client != XCB_NONE) {
            geometryDirty.insert(client);
            // Only a notice about the client itself counts as an answer; one about its frame
            // merely makes the geometry stale.
            if (client == awaited && notify->window == client) {
                answered = true;
            }
            if (notify->window == client) {
                takeMoveAnswer(client);
            }
        }
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        auto* notify = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
        if (windows.contains(notify->window)) {
            framesDirty.insert(notify->window);
            geometryDirty.insert(notify->window);
            if (!windowManager) {
                listDirty = true; // no longer a top-level window
            }
        }
        break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
        if (!windowManager) {
            listDirty = true;
        } else {
            // The event may name the frame instead of the client, so it is mapped to the client
            // whose state is to be read.
            const xcb_window_t window =
                type == XCB_MAP_NOTIFY ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window
                                       : reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            if (const xcb_window_t client = clientFor(window); client != XCB_NONE) {
                stateDirty.insert(client);
            }
        }
        break;
    case XCB_DESTROY_NOTIFY: {
        auto* notify = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (windows.contains(notify->window)) {
            removeWindow(notify->window);
        } else if (!windowManager) {
            listDirty = true;
        }
        break;
    }
    // A new window is not mapped yet: it comes in with its map event, or through the window
    // manager's client list.
    case XCB_CREATE_NOTIFY:
        break;
    default:
        break;
    }
}

// The order matters: the list settles which windows exist, and frames must be known before
// stacking, which ranks windows by their top-levels. Each mark is cleared before its step, so one
// set again meanwhile survives for pump's next pass.
void X11Desktop::Impl::refresh() {
    if (listDirty) {
        listDirty = false;
        syncClientList();
    }
    if (currentDesktopDirty) {
        currentDesktopDirty = false;
        readCurrentDesktop();
    }
    if (activeDirty) {
        activeDirty = false;
        readActiveWindow();
    }
    if (!framesDirty.empty()) {
        resolveFrames(startFrom(std::exchange(framesDirty, {})));
    }
    if (stackingDirty) {
        stackingDirty = false;
        applyStacking();
        rebuildOrder();
    }
    if (!titleDirty.empty() || !stateDirty.empty() || !geometryDirty.empty()) {
        // Handed over together, so that a window with a new title and another with a new position
        // share one round trip.
        readWindows(std::exchange(titleDirty, {}), std::exchange(stateDirty, {}),
                    std::exchange(geometryDirty, {}));
    }
    // Comes last so that a window is announced with the title, state and geometry just read.
    announceReadyWindows();
}

} // namespace platform::x11
