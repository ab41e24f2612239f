#pragma once

// Keeps an overlay of ours that no window manager stacks (the desktop layer) where the program
// put it, whatever the window manager restacks afterwards. Start reading at `take`.
//
// Window managers restack their frames in ways that move an unmanaged window without meaning
// to: several restack their whole list of frames at each raise (each frame placed just below the
// one before it, which carries every frame that stood behind the overlay in front of it), and
// some do so when a window of ours goes. The overlay is placed once by the program; from then on
// the root window's children are followed (their order, place and map state, from the root's
// structure events), and a window that stood behind the overlay and now stands in front of it
// without having been raised for itself sends the overlay back in front of it. A window is
// raised for itself when someone asks the window manager to (a restack or activation request,
// also ours for the panels' windows), when it becomes the active window, when it is kept above
// the others, or when it alone moved (a program raising its own window); a new window comes in
// front as it is.
//
// A window someone asks the window manager to put behind the others (a pager's restack "below")
// belongs behind the overlay from then on, wherever it stood, also where the window manager
// moves nothing for the request (openbox leaves a full-screen window that gave up the keyboard at
// the bottom of the ordinary windows, just in front of the overlay).
//
// Some window managers keep every window they do not manage above all they manage (metacity,
// mutter, kwin): no restack puts the overlay behind a window, so the overlay leaves out where the
// program's own windows stand instead (`cutouts`).
//
// Other unmanaged windows of ours (the overlap markers' overlay) belong behind the windows of
// ours in front of them (the Explorer and its backdrop), and in front of the overlay and of the
// other programs' windows; the window manager restacks its frames without regard to them: some
// (fluxbox, openbox) keep an unmanaged window raised to the top in front of every frame they
// raise, others (icewm, marco) restack their whole list in front of it once one of those windows
// went, and marco raises the window it gives the keyboard in front of it (`ownMisplaced`).
//
// Marco's compositor forgets a window as soon as marco lets it go, before marco restacks its
// other frames just in front of that window's frame: it misses those restacks and paints the
// frames where they stood before, behind the unmanaged windows of ours they passed. A window of
// ours that such a restack passed is placed anew where it stands (`placesToRestate`, `restate`),
// so that the compositor hears of it next to a window whose place it knows.

#include <xcb/xcb.h>

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::x11 {

class OverlayStacking {
public:
    // `connection` is a connection of the program's own, whose events come to `take`.
    OverlayStacking(xcb_connection_t* connection, xcb_window_t root);

    // Starts following the root window's children (once): selects their events and reads them.
    void start();
    bool started() const { return started_; }

    // The program placed `overlay` just in front of `sibling` (at the bottom without one): what
    // stands behind it now belongs behind it.
    void placed(xcb_window_t overlay, std::optional<xcb_window_t> sibling);
    // The overlay left the screen: nothing to keep until it is placed again.
    void forget();
    // The program brought `client` in front of the overlay (a window popped out of a panel): its
    // top-level belongs in front of the overlay until the overlay is placed again, also where the
    // window manager stacks it among its frames behind the overlay (openbox).
    void keepInFront(xcb_window_t client);

    // Takes one event of the connection; true when it may change the stacking.
    bool take(const xcb_generic_event_t& event);

    // After the events that arrived: the window the overlay must go just in front of again, when
    // the window manager put windows in front of it that belong behind it; none when its place
    // is right. A returned place is taken as the overlay's new place.
    std::optional<xcb_window_t> misplaced();

    // Whether the window manager keeps windows it does not manage above all others (by its name).
    bool keepsUnmanagedAbove() const { return unmanagedAbove_; }
    // Whether the window manager gives a window that opens under a window kept above the
    // others no keyboard (metacity's family, marco among them).
    bool refusesFocusUnderKeptAbove() const { return focusRefusedUnderKeptAbove_; }
    // Where the top-levels holding `clients` (windows of ours) stand on the screen, as the X
    // server has them, in root coordinates: what each shows, not the invisible borders of its
    // frame. Windows not shown are left out.
    std::vector<QRect> placesOf(const std::vector<xcb_window_t>& clients);
    // Where the other programs' windows that belong in front of the overlay stand (docks,
    // windows kept above the others, and where the window manager shows the overlay in front of
    // all it manages, those raised for themselves or shown since it was placed), in root
    // coordinates: what each shows, not the invisible borders of its frame. The top-levels holding
    // `leftOutClients` (windows of ours that show nothing) are left out.
    std::vector<QRect> placesKeptInFront(const std::vector<xcb_window_t>& leftOutClients = {});

    // Where an unmanaged window of ours must go to stand behind the windows of ours that belong
    // in front of it (`clientsInFront`, which a window manager stacks), and in front of the
    // overlay (the desktop layer) and of the other programs' frames that the overlay may cover
    // (not docks, nor windows kept above): just behind the backmost of those windows of ours
    // where it stands in front of one, else just in front of the frontmost of the others that
    // stands between; none when it stands right. A returned place is taken as the window's new
    // place. A window manager that answers each place with a restack of its own is left alone
    // after a few.
    struct Place {
        xcb_window_t sibling = XCB_WINDOW_NONE;
        // In front of the sibling, or behind it.
        bool inFront = false;
    };
    std::optional<Place> ownMisplaced(xcb_window_t window,
                                      const std::vector<xcb_window_t>& clientsInFront);

    // Sends a place that `misplaced` (for the overlay) or `ownMisplaced` returned, through `via`,
    // the connection that made the window (after what it may still hold for it), and waits for
    // the server's answer. The place was taken as the window's new one; where the server refuses
    // it (its sibling went meanwhile) the order is read anew from the server, and false tells
    // that the stacking must be looked at again.
    bool carryOut(xcb_connection_t* via, xcb_window_t window, xcb_window_t sibling, bool inFront);

    // Those of `own` (unmanaged windows of ours) that a window manager's restack passed, naming
    // as the restacked window's sibling a window that went before anything else restacked it,
    // back to front; each is told once.
    std::vector<xcb_window_t> placesToRestate(const std::vector<xcb_window_t>& own);
    // Moves `window` one step and back through `via`, so that the server tells its place again
    // (a restack that changes nothing is told to nobody), and waits for the server's answer;
    // false, with the order read anew, where the server refused it.
    bool restate(xcb_connection_t* via, xcb_window_t window);

    // The window manager's name, as it announces itself; empty without one.
    const std::string& windowManagerName() const { return windowManagerName_; }

private:
    struct TopLevel {
        xcb_window_t window = XCB_WINDOW_NONE;
        bool mapped = false;
        bool overrideRedirect = false;
        QRect place;
    };

    std::vector<TopLevel>::iterator find(xcb_window_t window);
    std::vector<TopLevel>::const_iterator find(xcb_window_t window) const;
    void restack(xcb_window_t window, xcb_window_t sibling);
    // `window`, restacked from `from` (its index before), passed the unmanaged windows between.
    void notePassage(xcb_window_t window, xcb_window_t sibling, std::ptrdiff_t from);
    // `window` went: what was restacked naming it last may be painted at its older place.
    void siblingWent(xcb_window_t window);
    void insertOnTop(const TopLevel& topLevel);
    void readWindowManager();
    // Takes the order of the root window's children from the server: the events queued until
    // then are older and move nothing.
    void reread();
    // The windows stacked below the overlay now, but those kept in front, and the hidden ones
    // that stood behind it.
    std::unordered_set<xcb_window_t> below() const;
    // Where a window kept in front stands behind the overlay, in front of every window that
    // belongs behind it (the window manager stacked it among its frames): the window just under
    // it, which the overlay goes just in front of; none otherwise.
    std::optional<xcb_window_t> underKeptBehind() const;
    // What each of `tops` shows (VisibleFrame), in root coordinates; read where not known for
    // its present place.
    std::vector<QRect> shownPlaces(const std::vector<const TopLevel*>& tops);
    // The top-level of `client`, noted as raised for itself when the overlay stands in front of
    // it; none when it is not on the screen.
    std::optional<xcb_window_t> raisedForItself(xcb_window_t client);
    // Someone asked the window manager to put the client behind the others (a full-screen
    // window that gave up the keyboard): it no longer belongs in front. Whether the overlay's
    // place must be looked at: the window manager may move nothing (the window stands at the
    // bottom of its own layer already, in front of the overlay), and then no restack would tell.
    bool letDown(xcb_window_t client);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    bool started_ = false;
    xcb_atom_t restackWindow_ = XCB_ATOM_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    xcb_atom_t above_ = XCB_ATOM_NONE;
    xcb_atom_t supportingCheck_ = XCB_ATOM_NONE;
    // Back to front.
    std::vector<TopLevel> order_;
    xcb_window_t overlay_ = XCB_WINDOW_NONE;
    std::unordered_set<xcb_window_t> behind_;
    std::unordered_set<xcb_window_t> raised_;
    // Put behind the others on request: what moves them in front of the overlay is no raise.
    std::unordered_set<xcb_window_t> letDown_;
    // Brought in front of the overlay by the program (keepInFront).
    std::unordered_set<xcb_window_t> keptInFront_;
    // The window noted in `raised_` for its activation, until another window becomes active.
    xcb_window_t activated_ = XCB_WINDOW_NONE;
    // Where the window manager shows the overlay in front of all it manages: the windows raised
    // for themselves or shown since the overlay was placed, which a window manager that stacks
    // it would show in front of it.
    std::unordered_set<xcb_window_t> inFront_;
    // For each window whose last restack passed unmanaged windows: the sibling it named, and
    // those windows.
    struct Passage {
        xcb_window_t sibling = XCB_WINDOW_NONE;
        std::vector<xcb_window_t> passed;
    };
    std::unordered_map<xcb_window_t, Passage> lastPassage_;
    // Passed by a restack whose sibling went right after: to be placed anew.
    std::unordered_set<xcb_window_t> toRestate_;
    // The events that `restate` causes (window, sibling below it), which raise nothing.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> restatedEvents_;
    // The windows whose place in the order changed since the last look.
    std::unordered_set<xcb_window_t> restackedSince_;
    // Whether the overlay may cover each top-level, as read last; read again when the window
    // manager's list of clients or a window's state changes.
    std::unordered_map<xcb_window_t, bool> coverable_;
    // What each top-level asked about shows (VisibleFrame), with the place it was read at: read
    // again once its place changed or it was shown again.
    struct Shown {
        QRect place;
        QRect visible;
    };
    std::unordered_map<xcb_window_t, Shown> shown_;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    // Windows behind the overlay that were hidden and are shown again (a virtual desktop shown
    // again), until a window becomes active.
    std::unordered_set<xcb_window_t> shownAgain_;
    // Places in a row without a right one between: a window manager that answers each place
    // with a restack of its own is left alone instead of fought.
    int placesInARow_ = 0;
    // The same for each unmanaged window of ours placed with ownMisplaced.
    std::unordered_map<xcb_window_t, int> ownPlacesInARow_;
    bool unmanagedAbove_ = false;
    // Events of requests before this one (full sequence) came before the order was read anew.
    uint32_t rereadAt_ = 0;
    std::string windowManagerName_;
    bool focusRefusedUnderKeptAbove_ = false;
};

} // namespace platform::x11
