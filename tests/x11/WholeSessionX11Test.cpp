// The program inside a whole desktop session (Xfce: xfce4-session, xfwm4, xfce4-panel,
// xfdesktop; MATE: mate-session, marco, mate-panel, caja; LXQt: lxqt-session, openbox,
// lxqt-panel, pcmanfm-qt), as a person runs it, with the real program: at logout every window
// the program moved is back at its own place before the session saves the windows' places for
// the next login, and the program ends without being started again by the session (LXQt asks
// its programs nothing at logout and keeps no places); the Explorer's backdrop covers the work
// area and leaves the session's taskbars in view and taking their clicks. Screenshots go to
// build/screenshots/x11-whole-session-<desktop>-*.png.

#include "support/ProgramUnderTest.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"
#include "x11/LxqtSession.h"
#include "x11/MateSession.h"
#include "x11/StraightToDesktop.h"
#include "x11/XfceSession.h"

#include "app/QuorvaneAppDelegate.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace quorvane::testing::x11;

namespace {

// The places xfwm4 saved at the logout, by window: its state file holds a "[CLIENT] 0x..." line
// for each window, followed by its "[GEOMETRY] (x,y,width,height)".
std::map<uint32_t, Rect> savedByXfwm4(X11Probe&, const std::vector<uint32_t>&) {
    std::map<uint32_t, Rect> saved;
    const QDir folder(QString::fromStdString(XfceSession::savedSessionsFolder()));
    for (const QString& name : folder.entryList({"xfwm4-*.state"}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        static const QRegularExpression client(R"(^\[CLIENT\] 0x([0-9a-fA-F]+))");
        static const QRegularExpression geometry(
            R"(^\s*\[GEOMETRY\] \((-?\d+),(-?\d+),(\d+),(\d+)\))");
        std::optional<uint32_t> current;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (const auto match = client.match(line); match.hasMatch()) {
                current = match.captured(1).toUInt(nullptr, 16);
            } else if (const auto match = geometry.match(line); match.hasMatch() && current) {
                saved[*current] = Rect{match.captured(1).toInt(), match.captured(2).toInt(),
                                       match.captured(3).toInt(), match.captured(4).toInt()};
            }
        }
    }
    return saved;
}

// What xfce4-session keeps to start at the next login.
std::string savedByXfce4Session() {
    std::string text;
    const QDir folder(QString::fromStdString(XfceSession::savedSessionsFolder()));
    for (const QString& name : folder.entryList({"xfce4-session-*"}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            text += file.readAll().toStdString();
        }
    }
    return text;
}

// marco saves only the windows of programs registered with the session, and only when the
// session is saved for the next login; the others come back where they stand when the session
// ends, on the server that lives on here.
std::map<uint32_t, Rect> placesAtTheSessionsEnd(X11Probe& probe,
                                                const std::vector<uint32_t>& windows) {
    std::map<uint32_t, Rect> places;
    for (const uint32_t window : windows) {
        if (const auto place = probe.clientRect(window)) {
            places[window] = *place;
        }
    }
    return places;
}

struct DesktopKind {
    const char* name;
    std::function<std::unique_ptr<DesktopSession>()> make;
    // The windows' places the session keeps for the next login, read after it ended.
    std::function<std::map<uint32_t, Rect>(X11Probe&, const std::vector<uint32_t>&)> savedPlaces;
    // Where the session manager keeps what it starts at the next login.
    std::function<std::string()> savedSession;
};

// Named in the test's output by its desktop.
void PrintTo(const DesktopKind& kind, std::ostream* out) {
    *out << kind.name;
}

class WholeSessionX11Test : public quorvane::testing::QuorvaneTest,
                            public ::testing::WithParamInterface<DesktopKind> {
protected:
    void TearDown() override {
        if (program) {
            program->killIfRunning();
        }
        program.reset();
        clients.clear();
        probe.reset();
        session.reset();
        QuorvaneTest::TearDown();
    }

    ::testing::AssertionResult startSession() {
        session = GetParam().make();
        if (const auto failure = session->start()) {
            return ::testing::AssertionFailure() << *failure;
        }
        probe = std::make_unique<X11Probe>(session->display());
        if (!probe->connected()) {
            return ::testing::AssertionFailure() << "no connection to the session's display";
        }
        return ::testing::AssertionSuccess();
    }

    // Started as a program of the session (registered with its session manager), straight to
    // the desktop: no movie, no start-up choice, no adapter dialog.
    bool startProgram() {
        skipStartupScreens();
        program = std::make_unique<ProgramUnderTest>(*probe);
        return program->launch(session->environment()) &&
               program->waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine, 30s);
    }

    uint32_t startClient(QStringList options) {
        auto client = std::make_unique<TestClient>(options, session->display());
        EXPECT_TRUE(client->start()) << options.join(' ').toStdString();
        clients.push_back(std::move(client));
        return clients.back()->window();
    }

    bool pressKeys(const QString& keys) {
        return runCommand("xdotool", {"key", "--clearmodifiers", keys}, session->display())
                   .exitCode == 0;
    }

    bool arrangePanels(const std::vector<uint32_t>& inPanels) {
        return stepPanelsUntilMoved(*probe, session->display(), inPanels);
    }

    // The managed windows of a _NET_WM_WINDOW_TYPE: the session's docked panels (its taskbars),
    // the desktop's icon window.
    std::vector<uint32_t> windowsOfType(const std::string& type) {
        std::vector<uint32_t> found;
        for (const uint32_t window : probe->clientList()) {
            const CommandResult types =
                runCommand("xprop", {"-id", QString::number(window), "_NET_WM_WINDOW_TYPE"},
                           session->display());
            if (types.output.find(type) != std::string::npos) {
                found.push_back(window);
            }
        }
        return found;
    }

    // The window a click at a point goes to, as xdotool finds it under the pointer moved there.
    std::optional<uint32_t> windowUnderPointerAt(int x, int y) {
        const CommandResult location = runCommand(
            "xdotool",
            {"mousemove", QString::number(x), QString::number(y), "getmouselocation", "--shell"},
            session->display());
        static const QRegularExpression window(R"(WINDOW=(\d+))");
        const auto match = window.match(QString::fromStdString(location.output));
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        return match.captured(1).toUInt();
    }

    std::unique_ptr<DesktopSession> session;
    std::unique_ptr<X11Probe> probe;
    std::unique_ptr<ProgramUnderTest> program;
    std::vector<std::unique_ptr<TestClient>> clients;
};

// Sessions whose manager asks its programs to save themselves at logout.
class SessionLogoutX11Test : public WholeSessionX11Test {};

// xfwm4 saves every window's place when the session manager asks its programs to save
// themselves, and gives the windows those places at the next login: the program had moved them
// back only when told to end, after the save, so a window came back at its panel's place and
// size for good. The program, left running, ended only with the X server, seconds later.
// mate-session asks its programs once more on its way out, and waits out its own time limit
// (30 s) for one that left without answering: the program had ended at the first request, and
// the logout took half a minute.
TEST_P(SessionLogoutX11Test, AtLogoutEveryWindowIsBackAtItsOwnPlaceBeforeTheSessionSaves) {
    ASSERT_TRUE(startSession());
    const uint32_t first =
        startClient({"--title", "First", "--geometry", "484x316+723+436", "--color", "c62828"});
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();
    // A window opened since the program started: it goes into a panel too.
    const uint32_t second =
        startClient({"--title", "Second", "--geometry", "420x300+150+560", "--color", "2e7d32"});
    std::map<uint32_t, Rect> own;
    for (const uint32_t window : {first, second}) {
        own[window] = probe->clientRect(window).value_or(Rect{});
    }
    ASSERT_TRUE(arrangePanels({first, second})) << program->logText().toStdString();
    ScreenWatch("x11-whole-session-" + std::string(GetParam().name) + "-before-logout",
                session->display())
        .take();

    ASSERT_TRUE(waitUntil([&] { return session->logOut(); }, 30s, probe.get()))
        << "the session manager refused the logout";
    EXPECT_TRUE(program->waitForFinished(20000)) << "the program still runs after the logout";
    ASSERT_TRUE(waitUntil([&] { return session->ended(); }, 20s, probe.get()))
        << "the session did not end\n"
        << program->logText().toStdString();

    const std::map<uint32_t, Rect> saved = GetParam().savedPlaces(*probe, {first, second});
    for (const uint32_t window : {first, second}) {
        ASSERT_TRUE(saved.contains(window)) << "no place saved of window " << window;
        // xfwm4 saves the client's size and its frame's corner.
        const Rect& place = saved.at(window);
        const Rect& expected = own.at(window);
        EXPECT_TRUE(std::abs(place.width - expected.width) <= 2 &&
                    std::abs(place.height - expected.height) <= 2 &&
                    std::abs(place.x - expected.x) <= 40 && std::abs(place.y - expected.y) <= 40)
            << "window " << window << " saved at " << place << ", its own place is " << expected
            << "\n"
            << program->logText().toStdString();
    }
    // Not started again by the session at the next login: a person starts it (or has the
    // session's autostart start it).
    const std::string savedSession = GetParam().savedSession();
    EXPECT_EQ(savedSession.find("quorvane"), std::string::npos) << savedSession;
}

// The session's taskbars dock at the screen's edges (MATE's at the top and at the bottom, LXQt's
// at the bottom): the
// windows the program puts into panels keep inside the work area, clear of them, and the
// desktop's icon window stays the whole screen's, never taken into a panel.
TEST_P(WholeSessionX11Test, PanelsKeepInsideTheWorkAreaAndTheDesktopIconsAreNeverTaken) {
    ASSERT_TRUE(startSession());
    const auto desktopIcons = [&]() -> std::optional<uint32_t> {
        const std::vector<uint32_t> found = windowsOfType("_NET_WM_WINDOW_TYPE_DESKTOP");
        return found.empty() ? std::nullopt : std::optional(found.front());
    };
    std::optional<uint32_t> icons;
    ASSERT_TRUE(waitUntil([&] { return (icons = desktopIcons()).has_value(); }, 30s, probe.get()))
        << "the session shows no desktop icon window";
    const std::optional<Rect> iconsPlace = probe->clientRect(*icons);
    ASSERT_TRUE(iconsPlace);
    const uint32_t first =
        startClient({"--title", "First", "--geometry", "484x316+723+436", "--color", "c62828"});
    const uint32_t second =
        startClient({"--title", "Second", "--geometry", "420x300+150+560", "--color", "2e7d32"});
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();
    ASSERT_TRUE(arrangePanels({first, second})) << program->logText().toStdString();
    const std::optional<Rect> area = session->workArea();
    ASSERT_TRUE(area);
    ScreenWatch("x11-whole-session-" + std::string(GetParam().name) + "-panels", session->display())
        .take();

    for (const uint32_t window : {first, second}) {
        const std::optional<Rect> frame = probe->frameRect(window);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->x >= area->x && frame->y >= area->y &&
                    frame->x + frame->width <= area->x + area->width &&
                    frame->y + frame->height <= area->y + area->height)
            << "window " << window << " stands at " << *frame << ", the work area is " << *area;
    }
    EXPECT_TRUE(probe->isViewable(*icons));
    const std::optional<Rect> iconsNow = probe->clientRect(*icons);
    EXPECT_TRUE(iconsNow && *iconsNow == *iconsPlace)
        << "the desktop's icon window moved from " << *iconsPlace << " to "
        << iconsNow.value_or(Rect{});
}

// The backdrop stands over the work area: the session's taskbar stays in view and takes its
// clicks. Xfce's window manager kept a screen-sized backdrop below the panel's strut, hanging
// off the screen's bottom by the panel's height; over LXQt's bottom taskbar a screen-sized
// backdrop, kept above the other windows, took the clicks meant for the taskbar's buttons.
TEST_P(WholeSessionX11Test, TheExplorersBackdropCoversTheWorkAreaAndLeavesThePanelInView) {
    ASSERT_TRUE(startSession());
    startClient({"--title", "Other program", "--geometry", "400x300+500+300"});
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();
    const std::optional<Rect> area = session->workArea();
    ASSERT_TRUE(area);

    const auto backdrop = [&]() -> std::optional<uint32_t> {
        for (const uint32_t window : probe->clientList()) {
            const std::vector<std::string> states = probe->netWmState(window);
            if (probe->netWmPid(window) == program->processId() && probe->isViewable(window) &&
                std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR") !=
                    states.end()) {
                return window;
            }
        }
        return std::nullopt;
    };
    std::optional<uint32_t> shown;
    for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
        pressKeys("ctrl+alt+e");
        waitUntil([&] { return (shown = backdrop()).has_value(); }, 3s, probe.get());
    }
    ASSERT_TRUE(shown) << "no backdrop";
    std::optional<Rect> frame;
    EXPECT_TRUE(waitUntil(
        [&] {
            frame = probe->frameRect(*shown);
            return frame && nearlyEqual(*frame, *area);
        },
        10s, probe.get()))
        << "the backdrop stands at " << frame.value_or(Rect{}) << ", the work area is " << *area;
    ScreenWatch("x11-whole-session-" + std::string(GetParam().name) + "-explorer",
                session->display())
        .take();

    // The docks whose struts the work area leaves out (a dock without one, such as Xfce's
    // launcher at the bottom, stands inside the work area like any other window).
    std::vector<std::pair<uint32_t, Rect>> taskbars;
    for (const uint32_t dock : windowsOfType("_NET_WM_WINDOW_TYPE_DOCK")) {
        const std::optional<Rect> place = probe->clientRect(dock);
        if (place && place->width > 0 && place->height > 0 && place->x >= 0 && place->y >= 0 &&
            (place->x + place->width <= area->x || place->x >= area->x + area->width ||
             place->y + place->height <= area->y || place->y >= area->y + area->height)) {
            taskbars.emplace_back(dock, *place);
        }
    }
    ASSERT_FALSE(taskbars.empty()) << "the session shows no panel beside the work area";
    for (const auto& [dock, place] : taskbars) {
        const std::optional<uint32_t> under =
            windowUnderPointerAt(place.x + place.width / 2, place.y + place.height / 2);
        EXPECT_TRUE(under && *under != 0 && probe->topLevel(*under) == probe->topLevel(dock))
            << "a click on the panel at " << place << " goes to window " << under.value_or(0)
            << "\n"
            << probe->describeStacking();
    }
}

std::string nothingKept() {
    return {};
}

const DesktopKind kXfce{"Xfce", [] { return std::make_unique<XfceSession>(); }, savedByXfwm4,
                        savedByXfce4Session};
// mate-session keeps nothing for the next login while its automatic save is off, as it is for a
// new user.
const DesktopKind kMate{"Mate", [] { return std::make_unique<MateSession>(); },
                        placesAtTheSessionsEnd, nothingKept};
// lxqt-session asks its programs nothing at logout: it has no logout case.
const DesktopKind kLxqt{"Lxqt", [] { return std::make_unique<LxqtSession>(); }, {}, {}};

std::string desktopName(const ::testing::TestParamInfo<DesktopKind>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WholeSessionX11Test, ::testing::Values(kXfce, kMate, kLxqt),
                         desktopName);
INSTANTIATE_TEST_SUITE_P(Desktops, SessionLogoutX11Test, ::testing::Values(kXfce, kMate),
                         desktopName);

} // namespace
