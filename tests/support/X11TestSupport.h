#pragma once

// Help for the tests that run on a real X server (tests/x11/, CTest label x11). scripts/test
// runs them inside scripts/x11-session: a private Xvfb with openbox and xcompmgr, DISPLAY set.
//
// - X11Probe: the test's own connection, to see windows as the server and window manager do,
//   and to move and press the real pointer.
// - waitUntil: the only way to wait — a bounded poll of X events (and Qt's), never a sleep.
// - TestClient: tests/testclient/QuorvaneTestClient.cpp, a client whose windows the test
//   controls; ClientProgram: any other program (x11-apps) on the test display.
// - runCommand: xdotool, xprop and friends, to completion.
// - saveScreenshot, grabScreen, ScreenWatch: what the screen shows (support/X11ScreenCapture.h).
// - PrivateXServer: an extra Xvfb of a test's own, without window manager and compositor, for
//   the fallbacks that only show there.
// - NestedXSession: a nested X server with openbox whose screen can change its size.
//
// Nothing here includes an X11 header; windows are plain numbers.

#include "platform/x11/X11Backends.h"

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace platform::x11 {
class X11Desktop;
} // namespace platform::x11

namespace quorvane::testing::x11 {

using namespace std::chrono_literals;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& rect);
// Within tolerance pixels on every edge: window managers round to increments and borders.
bool nearlyEqual(const Rect& a, const Rect& b, int tolerance = 2);

// DISPLAY of the test, or empty.
std::string testDisplay();

// The test display's screen, as Qt has it: the tests' session may give it any size
// (QUORVANE_X11_SCREEN), so what a test places or looks for by the screen's edges or middle
// goes by this.
Rect screenRect();

// How many requests a piece of code sends on `connection`: requestMark() makes a round trip and
// returns its sequence number, requestsSince() counts the requests sent after that mark.
unsigned requestMark(xcb_connection_t* connection);
unsigned requestsSince(xcb_connection_t* connection, unsigned mark);

class X11Probe {
public:
    // The test display unless another is named. A failed connection fails the test.
    explicit X11Probe(const std::string& display = {});
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool connected() const;
    uint32_t root() const;
    // The connection's file descriptor; readable when X events arrived.
    int fileDescriptor() const;
    // Reads and drops the events that arrived (waitUntil does it).
    void drainEvents();
    // A round trip: everything sent before is done by the server.
    void sync();

    bool hasWindowManager();
    // The window manager's process, as the X server knows the client that made its check
    // window (X-Resource); none without a window manager.
    std::optional<int32_t> windowManagerPid();
    bool hasCompositor();
    std::vector<uint32_t> clientList();
    std::vector<uint32_t> stackingList();
    std::vector<uint32_t> children(uint32_t window);
    // The child of the root window that holds `window`, at any depth: its frame under a window
    // manager, the window itself when nothing frames it; 0 when it is not on the root window.
    uint32_t topLevel(uint32_t window);
    // Whether `front` stands in front of `back` among the root window's children, as the X
    // server stacks them (both must be children of the root window).
    bool isInFront(uint32_t front, uint32_t back);
    // The root window's mapped children, front first, a line each: the window, its place, whether
    // a window manager stacks it, and the title and process of what it shows; then the managed
    // windows that do not show, and the window with the keyboard. For a failure's message, where a
    // test found the wrong window in front.
    std::string describeStacking();
    std::string title(uint32_t window);
    std::optional<int32_t> netWmPid(uint32_t window);
    std::vector<std::string> netWmState(uint32_t window);
    uint32_t activeWindow();
    // The window that has the keyboard focus, as the X server has it now. Unlike
    // _NET_ACTIVE_WINDOW, which a window manager may leave naming a window that is gone (and
    // whose number a later window may get), it is never stale.
    uint32_t inputFocus();
    bool isViewable(uint32_t window);
    // The client area in root coordinates.
    std::optional<Rect> clientRect(uint32_t window);
    // What a person sees: the client area grown by _NET_FRAME_EXTENTS.
    std::optional<Rect> frameRect(uint32_t window);
    // WM_STATE: 0 withdrawn, 1 normal, 3 iconic; nothing without the property.
    std::optional<uint32_t> wmState(uint32_t window);
    // _NET_WM_WINDOW_OPACITY from 0 to 1; a window without the property is opaque.
    double opacity(uint32_t window);
    // The pixel a window holds itself at (x, y) of the root window, whatever covers it there:
    // 0xAARRGGBB for a window with alpha, 0xRRGGBB for one without; nothing where the window
    // cannot be read (not shown, or not there).
    std::optional<uint32_t> ownPixel(uint32_t window, int x, int y);
    // Whether `window` shows at (x, y) of the root window by its bounding shape (a window cut
    // around others leaves those places out); nothing where the server cannot tell.
    std::optional<bool> shapeHolds(uint32_t window, int x, int y);

    // The real pointer, as a person moves it (XTest): to (x, y) of the root window, and the
    // left button pressed or released where it is. Sent at once, without waiting for anything,
    // so that a program on this thread can answer the press meanwhile. A button this probe
    // pressed is released when the probe goes: the X server keeps a button of XTest down after
    // its client has gone, and a test that failed in the middle of a drag would leave it down
    // for every test after it on the same display. The probe goes only once the server has read
    // all it sent, the last release included.
    void movePointer(int x, int y);
    void pressLeftButton();
    void releaseLeftButton();
    // Whether the left button is down, by whomever it was pressed.
    bool isLeftButtonDown();

    // Writes a list of windows into a property of the root window (and waits until the server
    // has it): on a bare server a test plays the window manager's part with it, e.g.
    // setRootWindows("_NET_CLIENT_LIST", {...}).
    void setRootWindows(const std::string& property, const std::vector<uint32_t>& windows);

    // Asks the window manager, as a pager does (and as `wmctrl -b` does), to add or remove
    // states of the window, e.g. {"_NET_WM_STATE_FULLSCREEN"}, or
    // {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}.
    void changeWindowState(uint32_t window, bool add, const std::vector<std::string>& states);
    // Asks the window manager for `count` virtual desktops, to show desktop `index`, or to put
    // the window on desktop `index` (as a pager does).
    void setDesktopCount(uint32_t count);
    void showDesktop(uint32_t index);
    void moveToDesktop(uint32_t window, uint32_t index);
    // _NET_WM_DESKTOP of the window, _NET_CURRENT_DESKTOP of the root.
    std::optional<uint32_t> desktopOf(uint32_t window);
    std::optional<uint32_t> currentDesktop();

    // Plays a wallpaper setter: a pixmap of the root window's size filled with `rgb`
    // (0xRRGGBB), named in _XROOTPMAP_ID. clearRootBackground() (or the probe's end) takes it
    // away again, so later tests find a bare root.
    void setRootBackground(uint32_t rgb);
    void clearRootBackground();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Checks condition until it holds or timeout passes, between checks waiting for X events on
// the probe's connection (or the test display's, one of its own) and processing Qt's events
// (the backends' socket notifiers live there). Returns whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s,
               X11Probe* probe = nullptr);

// waitUntil for tests that drive the X11 desktop: before each check it takes in the desktop's X
// events and runs the main queue of the manual clock (where notifications are delivered).
bool waitForDesktop(platform::x11::X11Desktop& desktop, const std::function<bool()>& condition,
                    X11Probe* probe, std::chrono::milliseconds timeout = 5s);

// Installs the test display's X11 backends (the desktop, and the other parts asked for) and
// starts the window placement chain over them (panel resize monitor, puller, accessibility
// observer); none when the display cannot be reached.
std::unique_ptr<platform::x11::X11Backends>
openDesktopWithPlacement(unsigned parts = platform::x11::X11Backends::kDesktop);

struct CommandResult {
    int exitCode = -1;
    std::string output;
    std::string error;
};
// Runs a program to its end (at most timeout), with DISPLAY set to display if given.
CommandResult runCommand(const QString& program, const QStringList& arguments,
                         const std::string& display = {}, std::chrono::milliseconds timeout = 10s);

// A program on the test display, killed when this goes.
class ClientProgram {
public:
    ClientProgram(QString program, QStringList arguments, const std::string& display = {});
    virtual ~ClientProgram();
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;

    bool start();
    int64_t pid() const;
    bool running() const;
    // SIGKILL, and waits (bounded) until it is gone.
    void kill();
    QProcess& process() { return process_; }

protected:
    QProcess process_;
    QString program_;
    QStringList arguments_;
};

// quorvane-test-client. Options as its file lists, e.g. {"--title", "A", "--min-size",
// "300x200"}.
class TestClient : public ClientProgram {
public:
    explicit TestClient(QStringList options = {}, const std::string& display = {});
    ~TestClient() override;

    // Starts it and waits until every window is mapped (or created, with --unmapped).
    bool start();
    const std::vector<uint32_t>& windows() const { return windows_; }
    uint32_t window(size_t index = 0) const { return windows_.at(index); }
    // One command line, e.g. "title 0 New title" or "resize 0 300 200".
    void send(const std::string& command);
    // Asks it to quit and waits (bounded) until it ended.
    void quit();
    // How many button presses window `index` has received so far (without waiting).
    int presses(size_t index = 0);

private:
    std::vector<uint32_t> windows_;
    std::vector<int> presses_;
};

class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts Xvfb on a free display (1280x800) and waits until it accepts connections.
    bool start();
    // ":N", empty before start.
    const std::string& display() const { return display_; }

private:
    QProcess process_;
    std::string display_;
};

// A nested X server (Xephyr, in a window on the test display) with openbox on the test
// session's configuration: its screen changes size with `xrandr -s` as a monitor's does, which
// Xvfb's cannot.
class NestedXSession {
public:
    NestedXSession();
    ~NestedXSession();
    NestedXSession(const NestedXSession&) = delete;
    NestedXSession& operator=(const NestedXSession&) = delete;

    // Starts the server with a screen of `size` ("1600x1000") and the window manager on it, and
    // waits until the window manager has finished starting, so that it frames the next window.
    bool start(const QString& size);
    // ":N", empty before start.
    const std::string& display() const { return display_; }
    // Sets the screen's size (one of the server's sizes, such as "832x624") and waits until the
    // root window has it.
    bool resize(int width, int height);

private:
    QProcess server_;
    QProcess windowManager_;
    std::string display_;
};

} // namespace quorvane::testing::x11
