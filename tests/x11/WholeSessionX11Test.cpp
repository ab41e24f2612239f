// The program inside a whole Xfce session (xfce4-session, xfwm4, xfce4-panel, xfdesktop), as a
// person runs it, with the real program: at logout every window the program moved is back at its
// own place before the window manager saves the windows' places for the next login, and the
// program ends without being started again by the session; the Explorer's backdrop covers the
// work area and leaves the session's taskbar in view. Screenshots go to
// build/screenshots/x11-whole-session-*.png.

#include "support/ProgramUnderTest.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"
#include "x11/StraightToDesktop.h"
#include "x11/XfceSession.h"

#include "app/QuorvaneAppDelegate.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace quorvane::testing::x11;

namespace {

class WholeSessionX11Test : public quorvane::testing::QuorvaneTest {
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
        session = std::make_unique<XfceSession>();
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

    // _NET_WORKAREA's first rectangle.
    std::optional<Rect> workArea() {
        const CommandResult area =
            runCommand("xprop", {"-root", "_NET_WORKAREA"}, session->display());
        const QStringList values =
            QString::fromStdString(area.output).section('=', 1).split(',', Qt::SkipEmptyParts);
        if (values.size() < 4) {
            return std::nullopt;
        }
        return Rect{values[0].trimmed().toInt(), values[1].trimmed().toInt(),
                    values[2].trimmed().toInt(), values[3].trimmed().toInt()};
    }

    std::unique_ptr<XfceSession> session;
    std::unique_ptr<X11Probe> probe;
    std::unique_ptr<ProgramUnderTest> program;
    std::vector<std::unique_ptr<TestClient>> clients;
};

// The places xfwm4 saved at the logout, by window: its state file holds a "[CLIENT] 0x..." line
// for each window, followed by its "[GEOMETRY] (x,y,width,height)".
std::map<uint32_t, Rect> savedGeometries() {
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

// What the session manager keeps to start at the next login.
std::string savedSession() {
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

// xfwm4 saves every window's place when the session manager asks its programs to save
// themselves, and gives the windows those places at the next login: the program had moved them
// back only when told to end, after the save, so a window came back at its panel's place and
// size for good. The program, left running, ended only with the X server, seconds later.
TEST_F(WholeSessionX11Test, AtLogoutEveryWindowIsBackAtItsOwnPlaceBeforeTheSessionSaves) {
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
    ScreenWatch(std::string("x11-whole-session-before-logout"), session->display()).take();

    ASSERT_TRUE(waitUntil([&] { return session->logOut(); }, 30s, probe.get()))
        << "the session manager refused the logout";
    EXPECT_TRUE(program->waitForFinished(20000)) << "the program still runs after the logout";
    ASSERT_TRUE(waitUntil([&] { return session->ended(); }, 30s, probe.get()))
        << "the session did not end";

    const std::map<uint32_t, Rect> saved = savedGeometries();
    for (const uint32_t window : {first, second}) {
        ASSERT_TRUE(saved.contains(window)) << "xfwm4 saved no place of window " << window;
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
    EXPECT_EQ(savedSession().find("quorvane"), std::string::npos) << savedSession();
}

// The backdrop stands over the work area: the session's taskbar stays in view and takes its
// clicks. Xfce's window manager kept a screen-sized backdrop below the panel's strut, hanging
// off the screen's bottom by the panel's height.
TEST_F(WholeSessionX11Test, TheExplorersBackdropCoversTheWorkAreaAndLeavesThePanelInView) {
    ASSERT_TRUE(startSession());
    startClient({"--title", "Other program", "--geometry", "400x300+500+300"});
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();
    const std::optional<Rect> area = workArea();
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
    ScreenWatch(std::string("x11-whole-session-explorer"), session->display()).take();
}

} // namespace
