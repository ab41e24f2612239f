// Placing a new window into an arrangement panel on a real X server and window manager, against
// the window manager's own placement, and what closing a placed window costs. Run it on the
// private session:
//
//   scripts/x11-session build/bench/PanelPlacementX11Bench
//
// - BM_MapToPlacedInPanel/others:N: 60 rounds per system, interleaved in one run. The program's
//   round: a client maps a 400x300 window over the panel; the program (accessibility observer,
//   puller, fitter, on Qt's event loop as in production) moves it into the panel. openbox's
//   round: a window of a class that a per-application rule of a private rc.xml places (position
//   and size) onto the same rectangle before it maps. The time runs from the map request to the
//   moment the frame stands at its final place; an observer connection records every geometry
//   the frame shows while mapped. Counters: medians and p90s in ms, their ratio, and the rounds
//   whose frame showed a geometry between the window manager's first one and the final one.
//   For the program's rounds also the median time from the window manager showing the window to
//   the frame standing in the panel (program_shown_to_placed_ms), and the rounds in which the
//   window manager made the new window the active one in between (program_activated_first):
//   openbox takes the move only after the work that follows its map, its focus of the window
//   among it, while its own rule is applied before the window is shown.
// - BM_ClosePlacedWindow/others:N: a window in the panel is closed; the CPU time the program
//   and the X server spend until the model no longer has it and the event loop is idle.
// N is the number of other windows open meanwhile (0 and 50).
//
// Waits are on X events (poll on the connections) with a bound, never sleeps.

#include "TestClientProcess.h"
#include "X11BenchMain.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Backends.h"
#include "platform/x11/X11Desktop.h"
#include "qvncore/Core.h"
#include "qvncore/FeatureFlags.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using platform::x11::X11Backends;
using platform::x11::X11Desktop;
using qvnshared::PanInfo;
using qvnshared::WinInfo;

constexpr int kRounds = 60;
// The panel, in root coordinates: the frame of a placed window, decorations included.
constexpr int kPanelX = 731;
constexpr int kPanelY = 135;
constexpr int kPanelWidth = 432;
constexpr int kPanelHeight = 540;
constexpr const char* kRuleClass = "qvn-placed-by-rule";

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

using Client = TestClientProcess;
// Fifty windows that the window manager places one by one take a while on a busy machine.
constexpr int kClientStartTimeoutMs = 90000;

// What a person sees of the top-level windows (the window manager's frames): every geometry
// each one takes while mapped, with the time it was seen. The observer reads its connection on
// a thread of its own, so a time is taken when the server reports the change, not when the
// benchmark's main thread, which also runs the program, next has a moment for it: read there,
// a placement's time included whatever the program did next in the same turn of its loop.
class Observer {
public:
    struct Seen {
        Clock::time_point at;
        Geometry geometry;
        bool mapped = false;
    };

    Observer() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        activeWindow_ = atom != nullptr ? atom->atom : XCB_NONE;
        free(atom);
        reader_ = std::thread([this] { read(); });
        ok_ = true;
    }
    ~Observer() {
        if (reader_.joinable()) {
            // Ends the reader's wait for the next event.
            shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
            reader_.join();
        }
        xcb_disconnect(connection_);
    }

    bool ok() const { return ok_; }
    // The observer's connection, for requests (XCB answers each to the thread that asked).
    xcb_connection_t* connection() const { return connection_; }

    Clock::time_point lastEventAt() const {
        std::lock_guard lock(mutex_);
        return lastEvent_;
    }
    // The CPU time the observer's thread has spent, which is not the program's.
    double cpuMilliseconds() const {
        std::lock_guard lock(mutex_);
        return cpuMilliseconds_;
    }

    // The frame (the root's child) that holds `client`; none once it is gone.
    std::optional<uint32_t> frameOf(uint32_t client) {
        xcb_window_t window = client;
        for (int level = 0; level < 8; ++level) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            if (tree == nullptr) {
                return std::nullopt;
            }
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == root_) {
                return window;
            }
            window = parent;
        }
        return std::nullopt;
    }

    // Whether the window manager changed the active window after `from` and before `to`.
    bool activatedBetween(Clock::time_point from, Clock::time_point to) const {
        std::lock_guard lock(mutex_);
        return std::any_of(activations_.begin(), activations_.end(),
                           [&](Clock::time_point at) { return at > from && at < to; });
    }

    std::vector<Seen> shown(uint32_t frame) const {
        std::lock_guard lock(mutex_);
        auto it = shown_.find(frame);
        return it != shown_.end() ? it->second : std::vector<Seen>{};
    }

private:
    void read() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            lastEvent_ = now;
            take(event, now);
            free(event);
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            cpuMilliseconds_ = cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;
        }
    }

    void take(xcb_generic_event_t* event, Clock::time_point now) {
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->atom == activeWindow_) {
                activations_.push_back(now);
            }
            break;
        }
        case XCB_CREATE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (e->parent == root_) {
                state_[e->window] = {
                    now,
                    {e->x, e->y, e->width + 2 * e->border_width, e->height + 2 * e->border_width},
                    false};
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (e->event == root_) {
                Seen& s = state_[e->window];
                s.at = now;
                s.geometry = {e->x, e->y, e->width + 2 * e->border_width,
                              e->height + 2 * e->border_width};
                record(e->window, s);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (e->event == root_) {
                Seen& s = state_[e->window];
                s.at = now;
                s.mapped = true;
                record(e->window, s);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (e->event == root_) {
                state_[e->window].mapped = false;
            }
            break;
        }
        default:
            break;
        }
    }

    void record(uint32_t frame, const Seen& s) {
        if (!s.mapped) {
            return;
        }
        std::vector<Seen>& list = shown_[frame];
        if (list.empty() || !(list.back().geometry == s.geometry)) {
            list.push_back(s);
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t activeWindow_ = XCB_NONE;
    bool ok_ = false;
    std::thread reader_;
    mutable std::mutex mutex_;
    Clock::time_point lastEvent_;
    double cpuMilliseconds_ = 0;

    std::map<uint32_t, Seen> state_;
    std::map<uint32_t, std::vector<Seen>> shown_;
    std::vector<Clock::time_point> activations_;
};

// Runs Qt's event loop (the program's X connection, its main queue) until the condition holds
// or the time is up; waits block in poll.
bool runUntil(X11Desktop& desktop, const std::function<bool()>& condition,
              int milliseconds = 5000) {
    const QDeadlineTimer deadline(milliseconds);
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (condition()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        pollfd fd{desktop.fileDescriptor(), POLLIN, 0};
        poll(&fd, 1, 1);
    }
}

// Lets everything that is still coming arrive: returns once neither the program nor the
// observer heard anything for `quiet` ms.
void settle(const Observer& observer, X11Desktop& desktop, int quiet = 40) {
    const QDeadlineTimer deadline(2000);
    auto heard = Clock::now();
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pollfd fd{desktop.fileDescriptor(), POLLIN, 0};
        if (poll(&fd, 1, 1) > 0) {
            heard = Clock::now();
        }
        const auto last = std::max(heard, observer.lastEventAt());
        if (Clock::now() - last >= std::chrono::milliseconds(quiet)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return;
        }
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    return values[index];
}

// The openbox configuration the session runs with (openbox names it on the root window), with a
// per-application rule that places windows of kRuleClass onto the panel.
std::optional<QString> writeRuleConfiguration(xcb_connection_t* connection, const QString& into,
                                              int clientWidth, int clientHeight) {
    const char name[] = "_OB_CONFIG_FILE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    if (atom == nullptr) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, screen->root, atom->atom,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                               nullptr);
    free(atom);
    if (property == nullptr || xcb_get_property_value_length(property) == 0) {
        free(property);
        return std::nullopt;
    }
    const QString original =
        QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(property)),
                          xcb_get_property_value_length(property));
    free(property);
    QFile file(original);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(file.readAll());
    // openbox's <size> is the client area: the frame's decorations come off it.
    const QString rule = QString("<applications><application class=\"%1\">"
                                 "<position force=\"yes\"><x>%2</x><y>%3</y></position>"
                                 "<size><width>%4</width><height>%5</height></size>"
                                 "</application></applications>\n</openbox_config>")
                             .arg(kRuleClass)
                             .arg(kPanelX)
                             .arg(kPanelY)
                             .arg(clientWidth)
                             .arg(clientHeight);
    text.replace("</openbox_config>", rule);
    QFile out(into);
    if (!out.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    out.write(text.toUtf8());
    return original;
}

// The window manager's check window named on the root window (none without one).
xcb_window_t supportingWindow(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t check) {
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t window = XCB_NONE;
    if (property != nullptr && xcb_get_property_value_length(property) == 4) {
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(property));
    }
    free(property);
    return window;
}

// A window manager started by the benchmark in place of the session's one (--replace), ended
// by restoring the session's configuration. Each hand-over is waited for until the new window
// manager answers from its main loop. Mapped earlier, the crowd of other windows stayed
// unmapped: a map request that reaches the leaving window manager is lost with it, and openbox
// takes the events that come while it manages the windows already there into a queue of its
// own, which its main loop looks at only when further events wake it.
class RuleWindowManager {
public:
    RuleWindowManager() {
        // A connection of its own that hears the root's property changes, so a hand-over is
        // seen as it happens, and the answers to its pings.
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        pinged_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, pinged_, root_, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        const char* const names[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_REQUEST_FRAME_EXTENTS",
                                     "_NET_FRAME_EXTENTS"};
        xcb_atom_t* const atoms[] = {&check_, &requestExtents_, &extents_};
        for (size_t i = 0; i < std::size(names); ++i) {
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
                connection_, xcb_intern_atom(connection_, 0, std::strlen(names[i]), names[i]),
                nullptr);
            if (atom != nullptr) {
                *atoms[i] = atom->atom;
            }
            free(atom);
        }
    }

    bool start(xcb_connection_t* connection, int clientWidth, int clientHeight) {
        const QString path = dir_.filePath("rc.xml");
        auto original = writeRuleConfiguration(connection, path, clientWidth, clientHeight);
        if (!original || !dir_.isValid() || check_ == XCB_NONE || extents_ == XCB_NONE) {
            return false;
        }
        original_ = *original;
        const xcb_window_t before = supportingWindow(connection_, root_, check_);
        openbox_.start("openbox", {"--replace", "--config-file", path});
        if (!openbox_.waitForStarted(5000)) {
            return false;
        }
        ours_ = waitForReplacementOf(before);
        return ours_ != XCB_NONE;
    }

    ~RuleWindowManager() {
        if (openbox_.state() != QProcess::NotRunning) {
            // The session's window manager comes back for whatever runs after this.
            QProcess::startDetached("openbox", {"--replace", "--config-file", original_});
            openbox_.waitForFinished(5000);
            waitForReplacementOf(ours_);
        }
        xcb_disconnect(connection_);
    }

private:
    // openbox names its check window on the root once it has taken the root's map requests
    // (after the one it replaces has gone), but before it has taken over the windows already
    // there; a request for frame extents is answered only from its main loop, and each one
    // sent wakes that loop. Returns the new check window, none when no other window manager
    // took over and answered in time.
    xcb_window_t waitForReplacementOf(xcb_window_t previous) {
        const QDeadlineTimer deadline(20000);
        xcb_window_t now = XCB_NONE;
        while (now == XCB_NONE || now == previous) {
            if (!waitForEvent(deadline, std::chrono::milliseconds(1000))) {
                return XCB_NONE;
            }
            now = supportingWindow(connection_, root_, check_);
        }
        while (true) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = pinged_;
            message.type = requestExtents_;
            xcb_send_event(connection_, 0, root_,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&message));
            xcb_flush(connection_);
            const QDeadlineTimer again(100);
            while (!again.hasExpired()) {
                if (!waitForEvent(deadline, std::chrono::milliseconds(again.remainingTime()))) {
                    return XCB_NONE;
                }
                if (answered_) {
                    return now;
                }
            }
        }
    }

    // Waits up to `most` for events and takes them in; false once the deadline has passed or
    // the connection is gone.
    bool waitForEvent(const QDeadlineTimer& deadline, std::chrono::milliseconds most) {
        if (deadline.hasExpired() || xcb_connection_has_error(connection_) != 0) {
            return false;
        }
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), most.count())));
        answered_ = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                answered_ = answered_ || (notify->window == pinged_ && notify->atom == extents_);
            }
            free(event);
        }
        return true;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t pinged_ = XCB_NONE; // asked about its frame extents
    xcb_atom_t check_ = XCB_NONE;
    xcb_atom_t requestExtents_ = XCB_NONE;
    xcb_atom_t extents_ = XCB_NONE;
    bool answered_ = false;
    xcb_window_t ours_ = XCB_NONE;
    QTemporaryDir dir_;
    QString original_;
    QProcess openbox_;
};

// What each benchmark starts from: the X11 desktop installed, the placement chain running on
// Qt's event loop (real time), one arrangement panel.
struct Program {
    std::unique_ptr<X11Backends> x11;
    X11Desktop* desktop = nullptr;

    bool start() {
        platform::SharedInstances::resetAll();
        qvncore::Core::init("bench", "", "", 0);
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                               qvncore::FeatureFlag::State::enabled);
        x11 = X11Backends::install(X11Backends::kDesktop | X11Backends::kCompositing);
        if (!x11) {
            return false;
        }
        desktop = x11->desktop();
        PanInfo(0, 0, 1, true, true, qvnshared::Rect(kPanelX, kPanelY, kPanelWidth, kPanelHeight));
        PanInfo::setArrangementCount(1);
        PanelResizeMonitor::shared();
        WindowSuckManager::shared();
        Accessibility::shared();
        BackgroundLayerController::shared();
        return true;
    }
    ~Program() {
        platform::SharedInstances::resetAll();
        x11.reset();
        qvncore::Core::deinit();
    }
};

const Geometry kPanel{kPanelX, kPanelY, kPanelWidth, kPanelHeight};

struct Round {
    double milliseconds = 0;
    double shownToPlaced = 0;    // from the window manager's first geometry to the final one
    bool activatedFirst = false; // made the active window between the two
    size_t geometries = 0;       // distinct geometries shown while mapped
    bool placed = false;
};

// Maps window `index` of `client`, waits until its frame stands in the panel and nothing more
// changes, then reads what the observer saw.
Round placeOne(Observer& observer, X11Desktop& desktop, Client& client, size_t index) {
    Round round;
    const uint32_t window = client.windows.at(index);
    const auto start = Clock::now();
    client.send("map " + QByteArray::number(static_cast<qulonglong>(index)));
    std::optional<uint32_t> frame;
    const bool there = runUntil(desktop, [&] {
        if (!frame) {
            frame = observer.frameOf(window);
            if (frame && *frame == window) {
                frame.reset(); // not reparented yet
            }
        }
        if (!frame) {
            return false;
        }
        const auto shown = observer.shown(*frame);
        return !shown.empty() && shown.back().geometry == kPanel;
    });
    settle(observer, desktop);
    if (!there || !frame) {
        return round;
    }
    const auto shown = observer.shown(*frame);
    round.geometries = shown.size();
    round.placed = shown.back().geometry == kPanel;
    round.milliseconds = std::chrono::duration<double, std::milli>(shown.back().at - start).count();
    round.shownToPlaced =
        std::chrono::duration<double, std::milli>(shown.back().at - shown.front().at).count();
    round.activatedFirst = observer.activatedBetween(shown.front().at, shown.back().at);
    client.send("destroy " + QByteArray::number(static_cast<qulonglong>(index)));
    runUntil(desktop, [&] { return !observer.frameOf(window).has_value(); });
    settle(observer, desktop);
    return round;
}

void BM_MapToPlacedInPanel(benchmark::State& state) {
    const int others = static_cast<int>(state.range(0));
    Observer observer;
    Program program;
    if (!observer.ok() || !program.start()) {
        state.SkipWithError("no X display: run it inside scripts/x11-session");
        return;
    }
    // openbox's <size> is the client area; the decorations are those of any normal window.
    // Its frame is the window manager's once the client window has a parent of its own.
    Client probe;
    if (!probe.start({"--geometry", "400x300+20+20"}, kClientStartTimeoutMs) ||
        !runUntil(*program.desktop, [&] {
            const auto frame = observer.frameOf(probe.windows[0]);
            return frame && *frame != probe.windows[0];
        })) {
        state.SkipWithError("the test client did not start");
        return;
    }
    settle(observer, *program.desktop);
    const auto probeFrame = observer.frameOf(probe.windows[0]);
    xcb_get_geometry_reply_t* outer = xcb_get_geometry_reply(
        observer.connection(), xcb_get_geometry(observer.connection(), *probeFrame), nullptr);
    xcb_get_geometry_reply_t* inner = xcb_get_geometry_reply(
        observer.connection(), xcb_get_geometry(observer.connection(), probe.windows[0]), nullptr);
    const int decorationWidth = outer->width - inner->width;
    const int decorationHeight = outer->height - inner->height;
    free(outer);
    free(inner);
    RuleWindowManager ruleManager;
    if (!ruleManager.start(observer.connection(), kPanelWidth - decorationWidth,
                           kPanelHeight - decorationHeight)) {
        state.SkipWithError("openbox's configuration could not be extended with a rule");
        return;
    }
    std::vector<std::unique_ptr<Client>> background;
    if (others > 0) {
        auto crowd = std::make_unique<Client>();
        if (!crowd->start({"--title", "Other", "--windows", QString::number(others), "--geometry",
                           "120x90+10+700", "--class", "qvn-other"},
                          kClientStartTimeoutMs)) {
            state.SkipWithError("the other windows did not start");
            return;
        }
        background.push_back(std::move(crowd));
    }
    // Both clients' windows exist unmapped; each round maps one of each.
    Client ours;
    Client theirs;
    if (!ours.start({"--title", "Document", "--geometry", "400x300+900+500", "--unmapped",
                     "--windows", QString::number(kRounds + 1)},
                    kClientStartTimeoutMs) ||
        !theirs.start({"--title", "Ruled", "--geometry", "400x300+900+500", "--unmapped",
                       "--windows", QString::number(kRounds + 1), "--class", kRuleClass, "--type",
                       "dialog"},
                      kClientStartTimeoutMs)) {
        state.SkipWithError("the test clients did not start");
        return;
    }
    // The program's application is known before the rounds begin: its first window stays open,
    // away from the panel.
    ours.send("move 0 20 720");
    ours.send("map 0");
    settle(observer, *program.desktop, 200);

    std::vector<double> ourTimes;
    std::vector<double> theirTimes;
    int ourIntermediate = 0;
    std::vector<double> ourShownToPlaced;
    int ourActivatedFirst = 0;
    int theirIntermediate = 0;
    int failed = 0;
    for (auto _ : state) {
        for (int round = 1; round <= kRounds; ++round) {
            const Round mine = placeOne(observer, *program.desktop, ours, round);
            const Round rule = placeOne(observer, *program.desktop, theirs, round);
            if (!mine.placed || !rule.placed) {
                ++failed;
                continue;
            }
            ourTimes.push_back(mine.milliseconds);
            theirTimes.push_back(rule.milliseconds);
            // The program can move a window only once the window manager has shown it: the
            // first geometry is the window manager's, anything between it and the panel is a
            // step shown on the way.
            ourIntermediate += mine.geometries > 2 ? 1 : 0;
            ourShownToPlaced.push_back(mine.shownToPlaced);
            ourActivatedFirst += mine.activatedFirst ? 1 : 0;
            theirIntermediate += rule.geometries > 1 ? 1 : 0;
        }
    }
    if (ourTimes.empty()) {
        state.SkipWithError("no window was placed");
        return;
    }
    const double ourMedian = percentile(ourTimes, 0.5);
    const double theirMedian = percentile(theirTimes, 0.5);
    state.counters["program_median_ms"] = ourMedian;
    state.counters["program_p90_ms"] = percentile(ourTimes, 0.9);
    state.counters["program_max_ms"] = percentile(ourTimes, 1.0);
    state.counters["openbox_median_ms"] = theirMedian;
    state.counters["openbox_p90_ms"] = percentile(theirTimes, 0.9);
    state.counters["median_ratio"] = theirMedian > 0 ? ourMedian / theirMedian : 0;
    state.counters["program_intermediate"] = ourIntermediate;
    state.counters["program_shown_to_placed_ms"] = percentile(ourShownToPlaced, 0.5);
    state.counters["program_activated_first"] = ourActivatedFirst;
    state.counters["openbox_intermediate"] = theirIntermediate;
    state.counters["rounds"] = static_cast<double>(ourTimes.size());
    state.counters["failed"] = failed;
}
BENCHMARK(BM_MapToPlacedInPanel)
    ->ArgName("others")
    ->Arg(0)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// CPU time of this process (all threads: the caller takes the observer's off) and of the X server
// (its scheduler statistics, in ns).
double programCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

int parentOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = content.rfind(')');
    int ppid = 0;
    char state = 0;
    if (close == std::string::npos ||
        std::sscanf(content.c_str() + close + 2, "%c %d", &state, &ppid) != 2) {
        return 0;
    }
    return ppid;
}

// The X server of this session: the Xvfb that scripts/x11-session started beside this program
// (or beside a debugger that runs it).
std::optional<int> serverPid() {
    std::vector<int> ancestors;
    for (int pid = getppid(); pid > 1 && ancestors.size() < 4; pid = parentOf(pid)) {
        ancestors.push_back(pid);
    }
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) {
            continue;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string content((std::istreambuf_iterator<char>(stat)),
                            std::istreambuf_iterator<char>());
        const size_t open = content.find('(');
        const size_t close = content.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        const std::string name = content.substr(open + 1, close - open - 1);
        int ppid = 0;
        char state = 0;
        if (std::sscanf(content.c_str() + close + 2, "%c %d", &state, &ppid) == 2 &&
            (name == "Xvfb" || name == "Xephyr") &&
            std::find(ancestors.begin(), ancestors.end(), ppid) != ancestors.end()) {
            return pid;
        }
    }
    return std::nullopt;
}

double serverCpuMilliseconds(int pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds / 1e6;
}

void BM_ClosePlacedWindow(benchmark::State& state) {
    const int others = static_cast<int>(state.range(0));
    Observer observer;
    Program program;
    if (!observer.ok() || !program.start()) {
        state.SkipWithError("no X display: run it inside scripts/x11-session");
        return;
    }
    const auto server = serverPid();
    if (!server) {
        state.SkipWithError("the X server's process is not this program's sibling");
        return;
    }
    std::vector<std::unique_ptr<Client>> background;
    if (others > 0) {
        auto crowd = std::make_unique<Client>();
        if (!crowd->start({"--title", "Other", "--windows", QString::number(others), "--geometry",
                           "120x90+10+700", "--class", "qvn-other"},
                          kClientStartTimeoutMs)) {
            state.SkipWithError("the other windows did not start");
            return;
        }
        background.push_back(std::move(crowd));
    }
    Client ours;
    if (!ours.start({"--title", "Document", "--geometry", "400x300+900+500", "--unmapped",
                     "--windows", QString::number(kRounds + 1)},
                    kClientStartTimeoutMs)) {
        state.SkipWithError("the test client did not start");
        return;
    }
    // The application's first window keeps it running through the rounds, away from the panel.
    ours.send("move 0 20 720");
    ours.send("map 0");
    settle(observer, *program.desktop, 200);

    std::vector<double> programCpu;
    std::vector<double> serverCpu;
    size_t next = 1;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round, ++next) {
            const uint32_t window = ours.windows.at(next);
            ours.send("map " + QByteArray::number(static_cast<qulonglong>(next)));
            if (!runUntil(*program.desktop, [&] {
                    return PanInfo::getWindowID(PanInfo::panelIDFromArrangementID(1)) == window;
                })) {
                state.SkipWithError("the window did not go into the panel");
                return;
            }
            settle(observer, *program.desktop);
            const double programBefore = programCpuMilliseconds() - observer.cpuMilliseconds();
            const double serverBefore = serverCpuMilliseconds(*server);
            ours.send("destroy " + QByteArray::number(static_cast<qulonglong>(next)));
            runUntil(*program.desktop, [&] { return !WinInfo::doesExist(window); });
            settle(observer, *program.desktop);
            programCpu.push_back(programCpuMilliseconds() - observer.cpuMilliseconds() -
                                 programBefore);
            serverCpu.push_back(serverCpuMilliseconds(*server) - serverBefore);
        }
    }
    state.counters["program_cpu_median_ms"] = percentile(programCpu, 0.5);
    state.counters["program_cpu_p90_ms"] = percentile(programCpu, 0.9);
    state.counters["server_cpu_median_ms"] = percentile(serverCpu, 0.5);
    state.counters["server_cpu_p90_ms"] = percentile(serverCpu, 0.9);
}
BENCHMARK(BM_ClosePlacedWindow)
    ->ArgName("others")
    ->Arg(0)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksOnX11<QApplication>("PanelPlacementX11Bench", argc, argv);
}
