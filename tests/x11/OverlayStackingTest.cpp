// How the desktop layer follows a window manager's restacks, on a bare X server where the test
// plays the window manager: it sets the active window and restacks its whole list of windows in
// front of the layer, as xfwm4 does at a click. A window raised for itself stays in front of the
// layer; one carried there by the restack of the whole list goes back behind it. Where a
// compositor's own list of the windows matters, the test keeps one as marco's compositor does.

#include "platform/x11/OverlayStacking.h"
#include "platform/x11/XcbReply.h"

#include "support/X11TestSupport.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace quorvane::testing::x11;

namespace {

// A compositor's list of the root window's children, kept from their structure events as
// compositors of xcompmgr's family keep it: a restack that names a window the list does not hold
// is not followed. Marco's compositor forgets a window as soon as marco lets it go (`forget`),
// before marco's last restacks that name it.
class CompositorList {
public:
    CompositorList(const std::string& display, xcb_window_t root)
        : connection_(xcb_connect(display.c_str(), nullptr))
        , root_(root) {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (tree != nullptr) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            order_.assign(children, children + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
    }
    ~CompositorList() { xcb_disconnect(connection_); }
    CompositorList(const CompositorList&) = delete;
    CompositorList& operator=(const CompositorList&) = delete;

    void forget(xcb_window_t window) { std::erase(order_, window); }

    // Takes the events the server sent until now.
    void take() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY:
                order_.push_back(reinterpret_cast<xcb_create_notify_event_t*>(event)->window);
                break;
            case XCB_DESTROY_NOTIFY:
                forget(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
                break;
            case XCB_CONFIGURE_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                const auto sibling = std::find(order_.begin(), order_.end(), e->above_sibling);
                if (e->above_sibling == XCB_WINDOW_NONE) {
                    forget(e->window);
                    order_.insert(order_.begin(), e->window);
                } else if (sibling != order_.end() && *sibling != e->window) {
                    forget(e->window);
                    order_.insert(std::find(order_.begin(), order_.end(), e->above_sibling) + 1,
                                  e->window);
                }
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
    }

    // Back to front.
    const std::vector<xcb_window_t>& order() const { return order_; }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::vector<xcb_window_t> order_;
};

// `windows` in the order `order` holds them.
std::vector<xcb_window_t> among(const std::vector<xcb_window_t>& order,
                                const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_window_t> kept;
    std::copy_if(order.begin(), order.end(), std::back_inserter(kept), [&](xcb_window_t window) {
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    });
    return kept;
}

class OverlayStackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        wm_ = xcb_connect(server_.display().c_str(), nullptr);
        ours_ = xcb_connect(server_.display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(wm_), 0);
        ASSERT_EQ(xcb_connection_has_error(ours_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(wm_)).data->root;
    }
    void TearDown() override {
        stacking_.reset();
        xcb_disconnect(ours_);
        xcb_disconnect(wm_);
    }

    // A mapped top-level, created in front of those before it.
    xcb_window_t topLevel(bool overrideRedirect) {
        const xcb_window_t window = xcb_generate_id(wm_);
        const uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(wm_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(wm_, window);
        settle();
        return window;
    }

    void restackAbove(xcb_window_t window, xcb_window_t sibling) {
        const uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(wm_, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                             values);
    }

    // The layer's stacking follows the root window's children from here on, the layer placed
    // just in front of `sibling`.
    void follow(xcb_window_t layer, xcb_window_t sibling) {
        stacking_ = std::make_unique<platform::x11::OverlayStacking>(ours_, root_);
        stacking_->start();
        stacking_->placed(layer, sibling);
    }

    // Whether the server stacks `window` in front of `other`.
    bool inFrontOf(xcb_window_t window, xcb_window_t other) {
        X11Probe probe(server_.display());
        const std::vector<uint32_t> order = probe.children(root_);
        const auto at = std::find(order.begin(), order.end(), window);
        return at != order.end() && std::find(order.begin(), at, other) != at;
    }

    void setActive(xcb_window_t window) {
        xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, root_,
                            platform::x11::internAtom(wm_, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                            32, 1, &window);
    }

    // Asks the window manager, as a pager or the program does, to put `window` behind the others.
    void askBehindTheOthers(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = platform::x11::internAtom(wm_, "_NET_RESTACK_WINDOW");
        constexpr uint32_t kSourcePager = 2;
        message.data.data32[0] = kSourcePager;
        message.data.data32[2] = XCB_STACK_MODE_BELOW;
        xcb_send_event(wm_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    }

    // Every request of the window manager done, and every event it caused taken by the layer's
    // stacking, as the program's event loop would take them; whether one of them may have
    // changed the stacking (the program looks at the layer's place again only then).
    bool settle() {
        std::free(xcb_get_input_focus_reply(wm_, xcb_get_input_focus(wm_), nullptr));
        std::free(xcb_get_input_focus_reply(ours_, xcb_get_input_focus(ours_), nullptr));
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(ours_)) {
            if (stacking_ && stacking_->take(*event)) {
                changed = true;
            }
            std::free(event);
        }
        return changed;
    }

    PrivateXServer server_;
    xcb_connection_t* wm_ = nullptr;
    xcb_connection_t* ours_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::unique_ptr<platform::x11::OverlayStacking> stacking_;
};

// On xfwm4: the focus passed on to a window outside the panels as a window of ours went (it
// stayed dimmed, nothing raised it); then a click into a panel's window raised that one with a
// restack of the whole list, which carried the window outside in front of the dimming too.
TEST_F(OverlayStackingTest, AWindowGivenTheKeyboardWithoutARaiseGoesBackBehindTheLayer) {
    const xcb_window_t outside = topLevel(false);
    const xcb_window_t inPanel = topLevel(false);
    const xcb_window_t layer = topLevel(true);
    follow(layer, inPanel);

    setActive(outside);
    settle();
    EXPECT_EQ(stacking_->misplaced(), std::nullopt) << "nothing moved yet";

    // The click: the whole list restacked in front of the layer, the clicked window on top,
    // then the clicked window made active.
    restackAbove(outside, layer);
    restackAbove(inPanel, outside);
    setActive(inPanel);
    settle();
    // The layer goes back just in front of the window outside, behind the one clicked.
    EXPECT_EQ(stacking_->misplaced(), std::optional<xcb_window_t>(outside));
    settle();
    EXPECT_EQ(stacking_->misplaced(), std::nullopt) << "the layer's new place holds";
}

// A window activated and raised by the window manager (a click on a dimmed window) stays in
// front, also when the restack of the whole list carried others with it.
TEST_F(OverlayStackingTest, AWindowActivatedAndRaisedStaysInFrontOfTheLayer) {
    const xcb_window_t other = topLevel(false);
    const xcb_window_t clicked = topLevel(false);
    const xcb_window_t layer = topLevel(true);
    follow(layer, clicked);

    restackAbove(other, layer);
    restackAbove(clicked, other);
    setActive(clicked);
    settle();
    // In front of `other`, which the restack carried along: behind `clicked`.
    EXPECT_EQ(stacking_->misplaced(), std::optional<xcb_window_t>(other));
}

// On openbox: a full-screen window with the keyboard stands in front of the layer, as the window
// manager keeps it in front of every window. As the panel's window takes the keyboard, the window
// manager moves the full-screen window down to the bottom of the ordinary windows, which is just
// in front of the layer, and the program's request to put it behind the others then moves
// nothing more. The request alone is the change that sends the layer in front of it.
TEST_F(OverlayStackingTest, AWindowAskedBehindTheOthersGoesBehindTheLayerAlsoWhereNothingMoves) {
    const xcb_window_t inPanel = topLevel(false);
    const xcb_window_t layer = topLevel(true);
    const xcb_window_t full = topLevel(false);
    follow(layer, inPanel);
    setActive(full);
    settle();
    ASSERT_EQ(stacking_->misplaced(), std::nullopt) << "in front with the keyboard";

    restackAbove(inPanel, full);
    setActive(inPanel);
    settle();
    ASSERT_EQ(stacking_->misplaced(), std::nullopt) << "the panel's window raised for itself";
    restackAbove(full, layer);
    settle();
    ASSERT_EQ(stacking_->misplaced(), std::nullopt) << "still in front, where it stood before";

    askBehindTheOthers(full);
    EXPECT_TRUE(settle()) << "the request is a change of the stacking to look at";
    EXPECT_EQ(stacking_->misplaced(), std::optional<xcb_window_t>(full));
}

// The window the layer was to go in front of went before the request reached the server, which
// refused it: the layer stayed behind the window that the restack of the whole list had carried
// in front of it, while the program took it for placed and left it there.
TEST_F(OverlayStackingTest, APlaceTheServerRefusesIsLookedAtAgainFromTheServersOrder) {
    const xcb_window_t carried = topLevel(false);
    const xcb_window_t going = topLevel(false);
    const xcb_window_t layer = topLevel(true);
    follow(layer, going);

    restackAbove(carried, layer);
    restackAbove(going, carried);
    settle();
    const std::optional<xcb_window_t> sibling = stacking_->misplaced();
    ASSERT_EQ(sibling, std::optional<xcb_window_t>(going));
    // Gone before the layer's place is sent; its events not taken yet.
    xcb_destroy_window(wm_, going);
    std::free(xcb_get_input_focus_reply(wm_, xcb_get_input_focus(wm_), nullptr));
    EXPECT_FALSE(stacking_->carryOut(ours_, layer, *sibling, true));
    settle();

    const std::optional<xcb_window_t> again = stacking_->misplaced();
    ASSERT_EQ(again, std::optional<xcb_window_t>(carried)) << "the layer stands behind it";
    EXPECT_TRUE(stacking_->carryOut(ours_, layer, *again, true));
    settle();
    EXPECT_TRUE(inFrontOf(layer, carried));
    EXPECT_EQ(stacking_->misplaced(), std::nullopt);
}

// The overlap markers' overlay, an unmanaged window of ours, stands in front of the layer and of
// the other programs' windows. Marco raises the window it gives the keyboard in front of every
// window, the markers too: they go back in front of it. A menu of another program stays in front.
TEST_F(OverlayStackingTest, OurOtherOverlayGoesBackInFrontOfAFrameButNotOfAMenu) {
    const xcb_window_t client = topLevel(false);
    const xcb_window_t layer = topLevel(true);
    const xcb_window_t markers = topLevel(true);
    // A managed window of another program.
    xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, root_,
                        platform::x11::internAtom(wm_, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1,
                        &client);
    follow(layer, client);
    settle();
    EXPECT_EQ(stacking_->ownMisplaced(markers, {}), std::nullopt) << "in front of all";

    restackAbove(client, markers);
    setActive(client);
    settle();
    EXPECT_EQ(stacking_->misplaced(), std::nullopt) << "raised for itself, in front of the layer";
    const auto place = stacking_->ownMisplaced(markers, {});
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->sibling, client);
    EXPECT_TRUE(place->inFront);
    EXPECT_TRUE(stacking_->carryOut(ours_, markers, place->sibling, place->inFront));
    settle();
    EXPECT_TRUE(inFrontOf(markers, client));

    const xcb_window_t menu = topLevel(true);
    EXPECT_TRUE(inFrontOf(menu, markers));
    EXPECT_EQ(stacking_->ownMisplaced(markers, {}), std::nullopt);
}

// Marco lets the Explorer go: its compositor forgets the Explorer's frame, then marco restacks
// the panels' frames just in front of that frame and destroys it. The compositor missed those
// restacks and went on painting the frames behind the layer and the overlap markers, which the
// frames had passed; the program, content with the server's order, placed nothing anew. Each of
// our windows that the frames passed tells its place again, which leaves the server's order as
// it is and brings the compositor's in line with it.
TEST_F(OverlayStackingTest, OurOverlaysThatARestackNamingAWindowThatWentPassedTellTheirPlaces) {
    const xcb_window_t one = topLevel(false);
    const xcb_window_t two = topLevel(false);
    const xcb_window_t layer = topLevel(true);
    const xcb_window_t markers = topLevel(true);
    const xcb_window_t explorer = topLevel(false);
    follow(layer, two);
    CompositorList compositor(server_.display(), root_);
    const std::vector<xcb_window_t> shown{one, two, layer, markers};

    compositor.forget(explorer);
    restackAbove(two, explorer);
    restackAbove(one, explorer);
    xcb_destroy_window(wm_, explorer);
    settle();
    compositor.take();
    X11Probe probe(server_.display());
    const std::vector<xcb_window_t> server = among(probe.children(root_), shown);
    ASSERT_EQ(server, (std::vector<xcb_window_t>{layer, markers, one, two}));
    ASSERT_NE(among(compositor.order(), shown), server) << "the compositor followed the restacks";

    const std::vector<xcb_window_t> restated = stacking_->placesToRestate({layer, markers});
    EXPECT_EQ(restated, (std::vector<xcb_window_t>{layer, markers}));
    for (const xcb_window_t window : restated) {
        EXPECT_TRUE(stacking_->restate(ours_, window));
    }
    settle();
    compositor.take();
    EXPECT_EQ(among(probe.children(root_), shown), server) << "the server's order changed";
    EXPECT_EQ(among(compositor.order(), shown), server);
    EXPECT_TRUE(stacking_->placesToRestate({layer, markers}).empty()) << "told once";
}

// No needless restacks: a frame raised past our window naming a window that stays, and a window
// gone after a restack that named it passed none of ours, leave our window where it is.
TEST_F(OverlayStackingTest, NothingIsRestatedForARestackWhoseSiblingStaysOrThatPassedNoneOfOurs) {
    const xcb_window_t raised = topLevel(false);
    const xcb_window_t layer = topLevel(true);
    const xcb_window_t staying = topLevel(false);
    const xcb_window_t restacked = topLevel(false);
    const xcb_window_t named = topLevel(false);
    follow(layer, raised);

    restackAbove(raised, staying);
    settle();
    EXPECT_TRUE(stacking_->placesToRestate({layer}).empty()) << "its sibling is still there";

    restackAbove(restacked, named);
    xcb_destroy_window(wm_, named);
    settle();
    EXPECT_TRUE(stacking_->placesToRestate({layer}).empty()) << "nothing of ours was passed";
}

} // namespace
