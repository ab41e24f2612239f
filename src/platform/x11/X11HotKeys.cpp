/*
 * Turns key combinations into passive grabs on the X root window and runs a callback when one is
 * pressed. The constructor connects, finds the Num Lock modifier bit and ties the socket to the
 * event loop. Installing grabs each lock variant of a combination and stores the callback under an
 * id; uninstalling and destruction release the same variants. Incoming events pass through one
 * loop, which drops auto-repeats, strips the lock bits and matches what is left against the stored
 * grabs. Installing and uninstalling wait for server replies, which can pull events into xcb's own
 * queue, so both drain that queue before they return.
 */
#include "platform/x11/X11HotKeys.h"

#include "platform/KeyRepeatFilter.h"
#include "platform/X11KeyCodes.h"
#include "platform/x11/XcbReply.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace platform::x11 {

namespace {

constexpr uint8_t kBadAccess = 10;
constexpr const char* kWho = "X11 hotkeys";
constexpr uint32_t kNumLockKeysym = 0xff7f;

// One installed combination. It may cover several X key codes, and an empty callback is allowed:
// its presses then match but run nothing.
struct Grab {
    std::vector<xcb_keycode_t> keycodes;
    uint16_t modifiers; // X modifier mask, without the lock variants
    std::function<void()> onKeyDown;
};

// Names the combination for a refusal message: key code 38 with Shift and Control (1 | 4) gives "X
// key code 38 with modifier mask 0x5". A 16-bit mask has at most four hex digits, so the buffer
// has room.
std::string describe(const std::vector<xcb_keycode_t>& keycodes, uint16_t modifiers) {
    std::string text = "X key code";
    for (auto keycode : keycodes) {
        text += " " + std::to_string(keycode);
    }
    return text + " with modifier mask 0x" + [&] {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%x", modifiers);
        return std::string(buffer);
    }();
}

} // namespace

// A null connection means the constructor could not connect; nothing can then enter the map of
// grabs.
struct X11HotKeys::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    uint16_t numLockMask = 0;
    std::map<uint64_t, Grab> grabs;
    // Starts at 1 because install answers id 0 for a failure.
    uint64_t nextId = 1;
    std::unique_ptr<QSocketNotifier> notifier;
    // A held hotkey repeats through the keyboard's auto-repeat; it acts once.
    KeyRepeatFilter repeats;
    int repeatsPassedOver = 0;

    // Option becomes Mod1 and command Mod4; flags other than these four are dropped. Shift with
    // command gives 0x01 | 0x40 = 0x41.
    uint16_t toXModifiers(ModifierFlags flags) const {
        uint16_t mask = 0;
        if (contains(flags, ModifierFlags::shift)) {
            mask |= XCB_MOD_MASK_SHIFT;
        }
        if (contains(flags, ModifierFlags::control)) {
            mask |= XCB_MOD_MASK_CONTROL;
        }
        if (contains(flags, ModifierFlags::option)) {
            mask |= XCB_MOD_MASK_1;
        }
        if (contains(flags, ModifierFlags::command)) {
            mask |= XCB_MOD_MASK_4;
        }
        return mask;
    }

    // A passive grab matches the modifier state exactly, so each lock state needs its own grab.
    // With Control (0x04) and Num Lock on 0x10 the result is 0x04, 0x06, 0x14, 0x16. Without a
    // known Num Lock bit there are two variants. Grabbing and releasing must use the same list, so
    // the mask must not change while grabs exist.
    std::vector<uint16_t> lockVariants(uint16_t modifiers) const {
        std::vector<uint16_t> out = {modifiers,
                                     static_cast<uint16_t>(modifiers | XCB_MOD_MASK_LOCK)};
        if (numLockMask != 0) {
            out.push_back(modifiers | numLockMask);
            out.push_back(modifiers | numLockMask | XCB_MOD_MASK_LOCK);
        }
        return out;
    }

    // The modifier bit Num Lock sits on (usually Mod2), found from the server's mappings.
    void findNumLockMask() {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        // Both requests go out before either reply is awaited, which saves a round trip.
        const auto mappingCookie = xcb_get_keyboard_mapping(
            connection, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1);
        const auto modifierCookie = xcb_get_modifier_mapping(connection);
        const auto mapping = takeReply(connection, xcb_get_keyboard_mapping_reply, mappingCookie,
                                       kWho, "reading the keyboard mapping", root);
        const auto modifierMap = takeReply(connection, xcb_get_modifier_mapping_reply,
                                           modifierCookie, kWho, "reading the modifiers", root);
        // If either reply is missing the mask stays 0, and hot keys are grabbed for the Caps Lock
        // variants alone.
        if (mapping && modifierMap) {
            const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
            const int perKeycode = mapping->keysyms_per_keycode;
            const int keycodeCount = setup->max_keycode - setup->min_keycode + 1;
            std::vector<xcb_keycode_t> numLockKeycodes;
            for (int i = 0; i < keycodeCount; ++i) {
                for (int j = 0; j < perKeycode; ++j) {
                    // The keysyms form one row per key code, beginning at the lowest: with a
                    // minimum of 8, row 69 belongs to key code 77.
                    if (keysyms[i * perKeycode + j] == kNumLockKeysym) {
                        numLockKeycodes.push_back(
                            static_cast<xcb_keycode_t>(setup->min_keycode + i));
                    }
                }
            }
            const xcb_keycode_t* modifierKeycodes =
                xcb_get_modifier_mapping_keycodes(modifierMap.get());
            const int perModifier = modifierMap->keycodes_per_modifier;
            // The eight rows are Shift, Lock, Control and Mod1 to Mod5, so a match in row 4 gives
            // 1 << 4 = 0x10, Mod2. Key code 0 marks an unused slot.
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int k = 0; k < perModifier; ++k) {
                    const xcb_keycode_t keycode = modifierKeycodes[modifier * perModifier + k];
                    for (auto numLock : numLockKeycodes) {
                        if (keycode != 0 && keycode == numLock) {
                            numLockMask = static_cast<uint16_t>(1u << modifier);
                        }
                    }
                }
            }
        }
    }

    // Releasing a variant this client does not hold has no effect, so install can call this after
    // only some of its grabs succeeded.
    void ungrab(const Grab& grab) {
        for (auto keycode : grab.keycodes) {
            for (auto variant : lockVariants(grab.modifiers)) {
                xcb_ungrab_key(connection, keycode, root, variant);
            }
        }
        // A flush only hands the requests to the socket: the server may still serve another
        // client's grab of the same combination first and refuse it. A round trip makes the
        // release done by the time the caller goes on.
        takeReply(connection, xcb_get_input_focus_reply, xcb_get_input_focus(connection), kWho,
                  "waiting for the release", root);
    }
};

X11HotKeys::X11HotKeys(const std::string& display)
    : state_(std::make_unique<State>()) {
    state_->connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    // xcb returns a connection object even on failure, and that object still has to be
    // disconnected.
    if (xcb_connection_has_error(state_->connection) != 0) {
        xcb_disconnect(state_->connection);
        state_->connection = nullptr;
        return;
    }
    state_->root = xcb_setup_roots_iterator(xcb_get_setup(state_->connection)).data->root;
    state_->findNumLockMask();
    state_->notifier = std::make_unique<QSocketNotifier>(
        xcb_get_file_descriptor(state_->connection), QSocketNotifier::Read);
    QObject::connect(state_->notifier.get(), &QSocketNotifier::activated,
                     [this] { processEvents(); });
}

X11HotKeys::~X11HotKeys() {
    if (state_->connection == nullptr) {
        return;
    }
    // The notifier goes before the disconnect closes the descriptor it watches; the releases need
    // the connection, so it is closed last.
    state_->notifier.reset();
    for (const auto& [id, grab] : state_->grabs) {
        state_->ungrab(grab);
    }
    xcb_disconnect(state_->connection);
}

bool X11HotKeys::isConnected() const {
    return state_->connection != nullptr;
}

int X11HotKeys::repeatsPassedOver() const {
    return state_->repeatsPassedOver;
}

int X11HotKeys::fileDescriptor() const {
    return state_->connection != nullptr ? xcb_get_file_descriptor(state_->connection) : -1;
}

// All or nothing: one failed variant undoes the whole combination. The refused flag is set only
// when another client holds a variant, and that reason wins over other errors.
HotKeyInstallation X11HotKeys::install(uint32_t keyCode, ModifierFlags modifiers,
                                       std::function<void()> onKeyDown) {
    if (state_->connection == nullptr) {
        return {0, "there is no connection to the X server"};
    }
    Grab grab;
    for (uint32_t keycode : x11KeyCodesFromVirtual(keyCode)) {
        grab.keycodes.push_back(static_cast<xcb_keycode_t>(keycode));
    }
    if (grab.keycodes.empty()) {
        return {0, "the key has no place on an X11 keyboard"};
    }
    grab.modifiers = state_->toXModifiers(modifiers);
    grab.onKeyDown = std::move(onKeyDown);

    // Send every grab, then collect the answers: one round trip, not one per variant.
    std::vector<xcb_void_cookie_t> cookies;
    for (auto keycode : grab.keycodes) {
        for (auto variant : state_->lockVariants(grab.modifiers)) {
            // Asynchronous modes keep keyboard and pointer running during the grab, so no event
            // has to be allowed explicitly.
            cookies.push_back(xcb_grab_key_checked(state_->connection, 1, state_->root, variant,
                                                   keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        }
    }
    bool refused = false;
    std::string otherError;
    for (auto cookie : cookies) {
        if (XcbError error{xcb_request_check(state_->connection, cookie)}) {
            if (error->error_code == kBadAccess) {
                refused = true;
            } else {
                otherError = describeError(state_->connection, *error);
            }
        }
    }
    if (refused || !otherError.empty()) {
        // Our own variants that did succeed go again; the other client's grab stays untouched.
        state_->ungrab(grab);
        processEvents();
        return {0,
                refused
                    ? "another program holds it (" + describe(grab.keycodes, grab.modifiers) + ")"
                    : "the X server answered " + otherError,
                refused};
    }
    const uint64_t id = state_->nextId++;
    // Stored before the queue is drained, so a press that arrived meanwhile finds its callback,
    // which may therefore run before the caller has the id.
    state_->grabs.emplace(id, std::move(grab));
    // Events that arrived during the round trips are queued inside xcb, where the socket
    // notifier cannot see them.
    processEvents();
    return {id, {}};
}

// An unknown id, 0 included, is ignored.
void X11HotKeys::uninstall(uint64_t id) {
    auto it = state_->grabs.find(id);
    if (it == state_->grabs.end()) {
        return;
    }
    state_->ungrab(it->second);
    // Erased before the queue is drained, so presses still waiting there no longer run this
    // callback.
    state_->grabs.erase(it);
    // The release's round trip may have queued events inside xcb, out of the notifier's sight.
    processEvents();
}

// Handlers run inside this loop and may re-enter it through install or uninstall; the nested call
// then takes the remaining events. A handler must not destroy this object, whose state is read
// again afterwards.
void X11HotKeys::processEvents() {
    if (state_->connection == nullptr) {
        return;
    }
    // Also drops the mouse-button bits of the event state. Control with Caps Lock and Num Lock on
    // Mod2 arrives as 0x16, and 0x16 & 0x4d leaves 0x04, the stored mask.
    const uint16_t relevant =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    while (xcb_generic_event_t* event = xcb_poll_for_event(state_->connection)) {
        // The top bit only marks events sent by another client, so it is removed before comparing.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_RELEASE) {
            const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
            // X reports auto-repeat as releases paired with presses, so the filter needs both,
            // with the server's times.
            state_->repeats.release(release->detail, release->time);
        } else if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (!state_->repeats.press(press->detail, press->time)) {
                ++state_->repeatsPassedOver;
                // The continue skips the free at the end of the loop.
                std::free(event);
                continue;
            }
            const uint16_t modifiers = press->state & relevant;
            // Collected first: a handler may install or remove grabs.
            std::vector<std::function<void()>> handlers;
            for (const auto& [id, grab] : state_->grabs) {
                if (grab.modifiers != modifiers) {
                    continue;
                }
                for (auto keycode : grab.keycodes) {
                    if (keycode == press->detail && grab.onKeyDown) {
                        // Copied, so the callback outlives its grab; one removed by an earlier
                        // handler still runs for this press.
                        handlers.push_back(grab.onKeyDown);
                    }
                }
            }
            for (const auto& handler : handlers) {
                handler();
            }
        } else if (event->response_type == 0) {
            // Errors of unchecked requests, such as the key releases in ungrab, arrive here as
            // events of type 0.
            logQueuedError(state_->connection, kWho,
                           *reinterpret_cast<xcb_generic_error_t*>(event));
        }
        std::free(event);
    }
}

} // namespace platform::x11
