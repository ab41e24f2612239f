#pragma once

// The X11 desktop's insides, shared by the files that make it up and by nothing else (it
// includes XCB): X11Desktop.cpp (the backend's answers), X11DesktopModel.cpp (the model of
// windows and applications, its locking and the notifications it posts), X11DesktopEvents.cpp
// (X events into the model), X11DesktopReads.cpp (reading windows from the server) and
// X11DesktopRequests.cpp (changes asked of the window manager).

#include "platform/AXUIElement.h"
#include "platform/NSScreen.h"
#include "platform/x11/ClientSizeSteps.h"
#include "platform/x11/DesktopEntries.h"
#include "platform/x11/DrawableImage.h"
#include "platform/x11/RootSpace.h"
#include "platform/x11/TopLevelOrder.h"
#include "platform/x11/WindowImageCache.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/XcbReply.h"

#include <QImage>
#include <QObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::x11 {

namespace desktop {

using Clock = std::chrono::steady_clock;

// How long a change waits for the window manager to answer it. A window manager answers in
// well under a millisecond; the bound only matters for one that ignores the request.
inline constexpr std::chrono::milliseconds kAnswerTimeout{250};
// How long a move waits for a new window manager to take a window over from the old one.
inline constexpr std::chrono::milliseconds kHandOverTimeout{2000};
// For this long after a new window manager announced itself, a move is checked and sent again
// when the window manager, still taking the windows over, did not carry it out.
inline constexpr std::chrono::milliseconds kHandOverPeriod{5000};
// For this long after a window left full screen, a move of it is checked and sent again when
// the window manager, still giving the window back its earlier place, undid it.
inline constexpr std::chrono::milliseconds kLeavingFullScreenPeriod{1000};
// How long showing a window that dropped its shadow while minimised waits for it to set one
// again (Chromium does as soon as it is shown, which on a busy machine can take a good part of
// a second).
inline constexpr std::chrono::milliseconds kShadowBackTimeout{2000};
// Without a window manager a client may answer a size it does not accept by resizing itself;
// a change waits this long for such an answer after the server's own.
inline constexpr std::chrono::milliseconds kClientSettleTime{30};

// Reads take in the events that arrived before they answer, and looking at the socket for them
// costs a system call. A scan asks thousands of questions in a row: within this long of the
// last look they answer from the events already taken off the socket.
inline constexpr std::chrono::microseconds kSocketLookInterval{1000};

inline constexpr uint32_t kSourcePager = 2; // EWMH source indication: a pager, obeyed as the user
inline constexpr uint32_t kNorthWestGravity = 1;
// _NET_WM_DESKTOP of a window shown on every desktop (a sticky one).
inline constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

enum Atom : size_t {
    NET_CLIENT_LIST,
    NET_CLIENT_LIST_STACKING,
    NET_ACTIVE_WINDOW,
    NET_SUPPORTING_WM_CHECK,
    NET_SUPPORTED,
    NET_WM_NAME,
    NET_WM_PID,
    NET_WM_STATE,
    NET_WM_STATE_HIDDEN,
    NET_WM_STATE_FULLSCREEN,
    NET_WM_STATE_MAXIMIZED_VERT,
    NET_WM_STATE_MAXIMIZED_HORZ,
    NET_WM_DESKTOP,
    NET_CURRENT_DESKTOP,
    NET_WM_WINDOW_TYPE,
    NET_WM_WINDOW_TYPE_NORMAL,
    NET_WM_WINDOW_TYPE_DIALOG,
    NET_WM_WINDOW_TYPE_DOCK,
    NET_WM_WINDOW_TYPE_DESKTOP,
    NET_FRAME_EXTENTS,
    GTK_FRAME_EXTENTS,
    NET_MOVERESIZE_WINDOW,
    NET_WM_MOVERESIZE,
    NET_RESTACK_WINDOW,
    NET_WM_ICON,
    NET_WM_CM_S0,
    WM_STATE,
    WM_CHANGE_STATE,
    UTF8_STRING,
    XROOTPMAP_ID,
    ESETROOT_PMAP_ID,
    atomCount
};

extern const char* const kAtomNames[atomCount];

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks since boot. With the
// pid it names one process for good.
uint64_t processStartTime(int32_t pid);
std::string executablePath(int32_t pid);

struct Win {
    xcb_window_t id = XCB_NONE;
    xcb_window_t frame = XCB_NONE; // the top-level ancestor (the window manager's frame)
    int32_t pid = 0;
    std::string title;
    std::string wmInstance;
    std::string wmClass;
    std::optional<std::string> subrole;
    int32_t layer = 0;
    CGRect clientRect;                  // root pixels
    uint32_t extents[4] = {0, 0, 0, 0}; // left, right, top, bottom
    // _GTK_FRAME_EXTENTS: a window that draws its own title bar (Chromium, GTK programs) draws
    // an invisible shadow this wide around its body, inside its X window. What a person sees
    // of the window, and what the model calls its frame, is the X window without it. Left,
    // right, top, bottom, in root pixels.
    uint32_t shadow[4] = {0, 0, 0, 0};
    // The shadow was taken away while the window was minimised and is kept until the window
    // sets one again: Chromium drops its extents while minimised and sets them again only once
    // it is shown, after a move that shows it (as quitting makes) has placed it.
    bool shadowKeptWhileMinimized = false;
    // How far what a person sees of the window reaches beyond its client on `side` (left,
    // right, top, bottom): the window manager's frame less the shadow the client draws.
    int64_t shownExtent(size_t side) const { return int64_t{extents[side]} - shadow[side]; }
    uint32_t borderWidth = 0;  // the X border around the client area
    ClientSizeSteps sizeSteps; // from WM_NORMAL_HINTS, in root pixels
    bool minimized = false;
    bool fullScreen = false;
    // Full screen and put behind the other windows since it last had the keyboard.
    bool letDown = false;
    bool maximizedVertically = false;
    bool maximizedHorizontally = false;
    // _NET_WM_DESKTOP: none when the window does not say (it is then on whichever desktop is
    // shown), kAllDesktops when it is on every one.
    std::optional<uint32_t> desktop;
    bool viewable = false;
    // WM_STATE as last read is IconicState.
    bool iconic = false;
    // Iconic since it stood on a desktop not shown: some window managers (openbox) keep the
    // windows of the other desktops iconic, and give them their normal state back only after
    // mapping them at a switch. That is no minimising, and a window shown by a switch is not
    // to be taken for one that was minimised before it has even been mapped. A minimised window
    // there that the window manager shows again (it drops _NET_WM_STATE_HIDDEN) stays iconic
    // for the same reason until its desktop is shown.
    bool iconicOffDesktop = false;
    // _NET_WM_STATE_HIDDEN as last read.
    bool netHidden = false;
    // The size the window had full screen, from the moment it leaves full screen until the
    // window manager has given it another one: announced with that size, it would be taken for
    // a window that covers the screen.
    std::optional<CGSize> fullScreenSizeLeft;
    // When it last left full screen: for a moment after, the window manager may still put it
    // where it stood before, over a move of ours.
    std::optional<std::chrono::steady_clock::time_point> leftFullScreenAt;
    // Listed by the window manager and shown (or iconified) by it: from then on it is part of
    // the desktop. Before that the window manager may still place it.
    bool announced = false;
    // Where its top-level (its frame, or itself) stands among the root's children, counted from
    // the bottom from 1; 0 while it is none of them.
    uint64_t stackOrder = 0;
    // Its place in the window manager's list, bottom to top: the order among windows whose
    // top-level is not known yet.
    uint64_t listOrder = 0;
    // Its _NET_WM_ICON as last read (empty inside when it has none), until the property
    // changes: the panels' trays draw every window's icon at each change of a panel.
    std::optional<std::optional<QImage>> icon;
};

struct App {
    int32_t pid = 0;
    uint64_t startTime = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    std::string iconName;
    // The theme's picture for iconName, once looked up.
    std::optional<QImage> themeIcon;
    std::string themeIconName;
    bool hidden = false;
    uint64_t launchOrder = 0;
    // Its launch was posted (it started while the program ran, or was told later).
    bool launchTold = false;
};

struct ScreenInfo {
    uint32_t displayID = 0;
    CGRect bounds;    // top-left space (the primary screen at the origin)
    CGRect available; // top-left space
};

} // namespace desktop

struct X11Desktop::Impl {
    using Win = desktop::Win;
    using App = desktop::App;
    using ScreenInfo = desktop::ScreenInfo;
    using Clock = desktop::Clock;

    static constexpr const char* kWho = "X11 desktop";

    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t atoms[desktop::atomCount] = {};
    bool resExtension = false;
    const int32_t ownPid = static_cast<int32_t>(getpid());
    bool compositeExtension = false;
    RenderFormats renderFormats;
    // The pictures of windows (by frame) and of the desktop's background (by pixmap).
    WindowImageCache windowImages;
    xcb_pixmap_t backgroundPixmap = XCB_NONE;
    // When the damage reports were last brought up to date with a round trip.
    Clock::time_point lastDamageSync;

    mutable std::recursive_mutex mutex;
    int depth = 0;
    std::vector<std::function<void()>> outbox;

    bool windowManager = false;
    // The window manager's check window, and when it last changed: a new window manager takes
    // the clients over from the old one for a moment after that.
    xcb_window_t managerCheck = XCB_NONE;
    bool managerCheckRead = false;
    std::optional<Clock::time_point> managerChanged;
    bool connected = true;
    bool lostReported = false;
    std::function<void()> lostHandler;
    std::unique_ptr<QSocketNotifier> notifier;
    QObject context;

    std::map<xcb_window_t, Win> windows;
    // The desktop the window manager shows (_NET_CURRENT_DESKTOP); none without virtual
    // desktops.
    std::optional<uint32_t> currentDesktop;
    bool currentDesktopDirty = false;
    std::map<xcb_window_t, xcb_window_t> clientOfFrame;
    std::vector<xcb_window_t> order; // the announced windows, front to back
    // The root's children as the server stacks them: what decides which window is in front.
    TopLevelOrder topLevels;
    bool stackingDirty = false;
    std::set<xcb_window_t> unannounced;
    bool announcedInPass = false;
    std::map<int32_t, App> apps;
    // The windows a hide iconified, by process: its unhide brings back those and leaves the
    // ones the user had minimised before.
    std::map<int32_t, std::set<xcb_window_t>> iconifiedByHide;
    uint64_t nextLaunchOrder = 1;
    xcb_window_t activeWindow = XCB_NONE;
    // The window that had the keyboard last other than the program's own: the one the window
    // manager gives it back to when the program's window that took it goes.
    xcb_window_t keyboardBeforeOwn = XCB_NONE;
    std::optional<int32_t> activePid;
    // The application the program last asked to activate, until another one becomes active: a
    // window of it that the program raises meanwhile takes the focus along.
    std::optional<int32_t> activationAsked;
    bool listDirty = false;
    std::set<xcb_window_t> framesDirty;
    std::set<xcb_window_t> geometryDirty;
    std::set<xcb_window_t> titleDirty;
    std::set<xcb_window_t> stateDirty;
    bool activeDirty = false;
    // The window a change waits on, and whether its answer came.
    xcb_window_t awaited = XCB_NONE;
    bool answered = false;
    // Moves sent to the window manager whose answers have not come in yet: the frame each
    // window was sent to, and how many answers it still owes. A move does not wait for its
    // answer; whoever reads the window's frame does (settleMoves), so moving a hundred windows
    // in a row waits for the window manager once instead of once per window.
    struct MoveInFlight {
        CGRect target;
        int owed = 0;
    };
    std::map<xcb_window_t, MoveInFlight> movesInFlight;
    // When a move was last sent or answered: with none for kAnswerTimeout the window manager
    // is taken to have ignored the rest.
    Clock::time_point lastMoveProgress;
    // How often a move, or a read after moves, waited for the window manager's answers.
    uint64_t answerWaits = 0;

    DesktopEntries desktopEntries;
    // Whether this is the display Qt draws on, so Qt's screens are this server's.
    bool qtDisplay = true;
    std::vector<ScreenInfo> screenInfos;
    // Where the model's space (Qt's, from the primary screen's top-left) lies on the root
    // window's pixels: windows, the pointer and pictures come from the server in those.
    RootSpace space;
    CGPoint primaryOrigin; // the primary screen's top-left in Qt's global space

    // ---- locking: notifications wait until the outermost call lets go

    struct Locked {
        explicit Locked(Impl& impl)
            : impl(impl)
            , lock(impl.mutex) {
            ++impl.depth;
        }
        ~Locked() {
            std::vector<std::function<void()>> posts;
            if (--impl.depth == 0) {
                posts.swap(impl.outbox);
            }
            lock.unlock();
            for (auto& post : posts) {
                post();
            }
        }
        Impl& impl;
        std::unique_lock<std::recursive_mutex> lock;
    };

    void postWindow(const Win& win, const char* notification);

    // An application appears here with its first window, so its launch and that window's
    // creation are reported together, before anyone could observe the new application. The
    // creations nobody heard are told again to the application's first observer, as they would
    // have been had the application launched before opening the window.
    std::map<int32_t, std::set<xcb_window_t>> unheardCreations;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);

    void retellUnheardCreations(int32_t pid);

    void postWorkspace(const char* name, const App& app);
    void postBackgroundChanged();

    // ---- conversions between root pixels and the model's top-left space

    // What a person sees of the window: its client area with the window manager's frame
    // (_NET_FRAME_EXTENTS), less the shadow the client draws itself (_GTK_FRAME_EXTENTS).
    CGRect frameOf(const Win& win) const;
    // The whole of its top-level X window, the shadow included (what a picture of it holds).
    CGRect outerFrameOf(const Win& win) const;
    CGRect fromRoot(const CGRect& root) const;
    CGPoint fromRoot(CGPoint root) const;
    // The rectangle of root pixels a frame of the model covers, its edges on whole pixels.
    QRect toRoot(const CGRect& frame) const;

    // ---- connection

    bool checkConnection();

    void internAtoms();

    xcb_get_property_cookie_t getProperty(xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY,
                                          uint32_t length = 1024);

    Reply<xcb_get_property_reply_t> propertyReply(xcb_get_property_cookie_t cookie,
                                                  const char* what, xcb_window_t window);

    // ---- events

    Clock::time_point lastSocketLook;

    // Takes in the events that arrived; without readSocket only those already read off the
    // socket (while waiting for replies). With stopAtAnnouncement it returns after the pass that
    // announced a window, answering true, so that the caller can deliver the announcement
    // before taking in the rest (which is then still in XCB's queue: the caller must pump
    // again, without reading the socket, until it answers false).
    bool pump(bool readSocket = true, bool stopAtAnnouncement = false);

    // What reads call before they answer.
    void takeInArrived() { pump(Clock::now() - lastSocketLook >= desktop::kSocketLookInterval); }

    // Takes in every damage report the server made before now (one round trip, at most once
    // within kSocketLookInterval), so a kept window picture is never older than that.
    void takeInDamage();

    xcb_window_t clientFor(xcb_window_t window) const;

    void handle(xcb_generic_event_t* event);

    // ---- reading the desktop

    // The managed client windows, bottom to top.
    std::vector<xcb_window_t> readClientList();

    void refresh();

    void syncClientList();

    // Of the windows that left the client list, those still shown (mapped, or minimised): a
    // window manager that is replaced or restarts hands them over, unlisting them for a moment.
    // They keep their identity, and what the program knows of them, until they are really gone.
    std::vector<xcb_window_t> stillShown(const std::vector<xcb_window_t>& ids);
    // Whether the running window manager has framed the window and lists it: with a window
    // manager, false only while one hands its clients over to another.
    bool managedNow(xcb_window_t id);

    void rebuildOrder();
    // Each window's stackOrder from where its top-level stands now.
    void applyStacking();

    // A window manager lists a new client while it is still deciding where it goes, and only
    // maps it once placed (or iconifies it); a window is announced then, so whoever moves it
    // on its creation is not overruled by the placement. The windows present at start are
    // placed already: those in view are announced at once.
    static bool isReady(const Win& win) { return win.viewable || win.minimized; }

    // Whether the window belongs to the desktop a person sees now. A full-screen window stands
    // apart from the desktop's other windows, and a window on another virtual desktop is not
    // there at all: neither is part of the model (not listed, no element) until it comes back,
    // when it is announced again as a window that has just opened.
    bool inView(const Win& win) const;
    // Whether the window is on a virtual desktop that is not shown.
    bool onOtherDesktop(const Win& win) const {
        return win.desktop && currentDesktop && *win.desktop != desktop::kAllDesktops &&
               *win.desktop != *currentDesktop;
    }
    // Takes a window that left the view out of the model, telling its observers it is gone.
    void withdrawFromView(Win& win);
    void readCurrentDesktop();

    void announceReadyWindows();

    using FrameSearch = std::map<xcb_window_t, xcb_window_t>; // client -> a window

    FrameSearch startFrom(const std::set<xcb_window_t>& ids) const;

    // `window` (on the way up from `client`) has `parent`: either it is the frame or the search
    // goes on from the parent.
    void stepUp(xcb_window_t client, xcb_window_t window, xcb_window_t parent, FrameSearch& frames,
                FrameSearch& next) const;

    // Finds each client's top-level ancestor (the window manager's frame), going up from the
    // window in `current`; `frames` holds the clients already resolved.
    void resolveFrames(FrameSearch current, FrameSearch frames = {});

    void addWindows(const std::vector<xcb_window_t>& ids);

    void attachToApplication(Win& win);
    bool initialised = false;

    void removeWindow(xcb_window_t id);

    // Reads of a window's properties, each sent first and taken later, so that one pass over
    // many windows waits for the server once.
    struct TitleRequest {
        xcb_window_t id;
        xcb_get_property_cookie_t netName, wmName;
    };
    struct StateRequest {
        xcb_window_t id;
        xcb_get_property_cookie_t netState, wmState, desktop;
        xcb_get_window_attributes_cookie_t attributes;
    };
    struct GeometryRequest {
        xcb_window_t id;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t extents;
        xcb_get_property_cookie_t shadow;
        xcb_get_property_cookie_t sizeHints;
    };

    TitleRequest askTitle(xcb_window_t id);

    StateRequest askState(xcb_window_t id);

    GeometryRequest askGeometry(xcb_window_t id);

    void takeTitle(const TitleRequest& request);

    void takeState(const StateRequest& request);

    void takeGeometry(const GeometryRequest& request);
    // The window's _GTK_FRAME_EXTENTS as read (empty when it has none) with its X window's size.
    void takeShadow(Win& win, const std::vector<uint32_t>& values, uint32_t width, uint32_t height);

    // Titles, states and geometry of the windows in one round trip. A window that has just
    // become ready to be announced has its geometry read in the same pass.
    void readWindows(const std::set<xcb_window_t>& titles, const std::set<xcb_window_t>& states,
                     std::set<xcb_window_t> geometry);

    void readActiveWindow();

    // An application is hidden while every one of its windows is minimized.
    void updateHidden();

    // ---- screens (Qt's, read on the main thread and kept)

    void readScreens();

    NSScreen toScreen(const ScreenInfo& info) const;

    // ---- changes

    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data);

    // Waits (bounded) until `done` holds, taking in events as they come. Returns whether it
    // held.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    AXError setFrame(xcb_window_t id, std::optional<CGPoint> origin, std::optional<CGSize> size);
    // `managed`: whether the window manager has framed the window, as read just before (one
    // round trip less per move); unknown, it is read here. With `answerLater` a move the window
    // manager carries out is sent without waiting for its answer (see movesInFlight). With
    // `evenWhereItStands` it is sent also where the window stands (or is on its way) already,
    // for a window manager whose idea of the window may differ from what the server shows.
    AXError requestFrame(xcb_window_t id, std::optional<CGPoint> origin, std::optional<CGSize> size,
                         std::optional<bool> managed = std::nullopt, bool answerLater = false,
                         bool evenWhereItStands = false);
    // The frame the window has, or is on its way to when a move of it is in flight.
    CGRect expectedFrame(const Win& win) const;
    // An answer of the window manager to a move of the window in flight.
    void takeMoveAnswer(xcb_window_t id);
    // Waits until the moves in flight are answered (with `only`, when a move of that window is
    // among them), as long as the window manager keeps answering; what is left unanswered is
    // read from the server.
    void settleMoves(std::optional<xcb_window_t> only = std::nullopt);
    // Gives up on the moves in flight once the window manager has answered none for
    // kAnswerTimeout: their windows' frames are read from the server instead.
    void dropUnansweredMoves();
    // Whether the window's frame is where it was asked to go (within the rounding of window
    // managers).
    bool frameReached(xcb_window_t id, std::optional<CGPoint> origin, std::optional<CGSize> size);

    bool setMinimized(xcb_window_t id, bool minimized);
    // Waits (bounded) for a window shown again to set the shadow it dropped while minimised, and
    // then tells the window manager where the window stands with it.
    void settleShadowBack(xcb_window_t id);
    // Whether the window manager knows of the shadows clients draw themselves (it names
    // _GTK_FRAME_EXTENTS among what it supports): it then keeps what a window shows in place
    // when the shadow comes or goes, and grows or shrinks the X window around it.
    bool windowManagerKnowsShadows();
    // Ends the window manager's interactive move or resize (one the user started on a window's
    // frame), which holds the pointer and the keyboard until the button comes up.
    void cancelWindowManagerMove(xcb_window_t id);
    bool isLeftButtonHeld();
    // Asks the window manager to maximise the window (on both axes), or to give it back its
    // own size on both, and waits (bounded) for it; false when it was not taken.
    bool setMaximized(xcb_window_t id, bool maximized);

    void raise(xcb_window_t id);

    void focus(xcb_window_t id);
    // A full-screen window stands apart from the desktop. Window managers keep one in front of
    // every window while it has the keyboard, and once another program's window takes it let it
    // down just behind that window, where it would still cover every other: it goes behind them
    // all, keeping its full screen, until it has the keyboard again.
    void letDownFullScreenWindows();

    // ---- lookups

    Win* windowOf(const AXUIElement& element);

    std::optional<xcb_window_t> focusedWindow(int32_t pid) const;

    // Logs a failed request of this connection by name (see XcbReply.h) and frees the error.
    void logError(const char* what, uint32_t resource, xcb_generic_error_t* error) {
        x11::logError(connection, kWho, what, resource, XcbError(error));
    }
};

} // namespace platform::x11
