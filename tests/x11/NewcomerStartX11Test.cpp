// The program as a newcomer meets it: `quorvane` started as a process with an empty home on a
// desktop with real client windows. It comes up through every start-up phase (the first run
// plays the movie, the start-up choice asks how to begin), reaches the initialised state, lets a
// global hotkey arrange three panels around the windows, and on quitting puts every window back
// where it was. Then as it meets a user again: the workspace saved on the first run is reopened
// on the next one, after the applications were started anew with new windows.

#include "support/ProgramUnderTest.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "app/QuorvaneAppDelegate.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <map>
#include <sstream>

using namespace quorvane::testing::x11;

namespace {

class NewcomerStartX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe.connected());
        ASSERT_TRUE(probe.hasWindowManager());
        ASSERT_TRUE(home.isValid());
    }
    void TearDown() override {
        program.killIfRunning();
        QuorvaneTest::TearDown();
    }

    // Three clients spread over the screen's middle, one per third of it.
    void openClients() {
        const int xs[] = {380, 820, 1260};
        for (int i = 0; i < 3; ++i) {
            auto client = std::make_unique<TestClient>(
                QStringList{"--title", QString("Client %1").arg(i + 1), "--geometry",
                            QString("300x360+%1+320").arg(xs[i]), "--color",
                            QStringList{"c62828", "2e7d32", "1565c0"}[i]});
            ASSERT_TRUE(client->start());
            const uint32_t window = client->window();
            ASSERT_TRUE(
                waitUntil([&] { return probe.clientRect(window).has_value(); }, 5s, &probe));
            clients.push_back(std::move(client));
        }
        // Where each window is before the program starts: where quitting must put it back.
        for (const auto& client : clients) {
            probe.sync();
            before[client->window()] = *probe.clientRect(client->window());
        }
    }

    void startProgram(const std::string& display = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!display.empty()) {
            environment.insert("DISPLAY", QString::fromStdString(display));
        }
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
        ASSERT_TRUE(program.launch(environment));
    }

    // The start-up choice: the program's shown window of the dialog's size (the desktop layer's
    // windows are the program's too).
    std::optional<uint32_t> startupDialog() { return program.shownWindowSized(620, 580); }

    // The one-time adapter dialog, which a first run shows while an installed browser (the
    // test machine's Chromium and Firefox) lacks its adapter.
    std::optional<uint32_t> adapterDialog() { return program.shownWindowSized(600, 620); }

    // Continues past the adapter dialog when it comes; true when it came and went.
    bool continuePastAdapterDialog(std::chrono::milliseconds timeout) {
        std::optional<uint32_t> dialog;
        waitUntil(
            [&] {
                return (dialog = adapterDialog()).has_value() ||
                       program.logged("explorer sound 55");
            },
            timeout, &probe);
        if (!dialog) {
            return false;
        }
        const auto frame = probe.clientRect(*dialog);
        // "Continue", right of the middle of the button row at the dialog's foot.
        const int x = frame->x + frame->width / 2 + 66;
        const int y = frame->y + frame->height - 42;
        for (int attempt = 0; attempt < 10 && adapterDialog(); ++attempt) {
            runCommand("xdotool", {"mousemove", QString::number(x), QString::number(y)});
            runCommand("xdotool", {"click", "--window", QString::number(*dialog), "1"});
            waitUntil([&] { return !adapterDialog().has_value(); }, 1s, &probe);
        }
        return !adapterDialog().has_value();
    }

    std::map<uint32_t, Rect> clientRects() { return clientRectsOf(probe, clients); }

    // The first save's confirmation: the program's shown window of its size (with the margin
    // of its shadow).
    std::optional<uint32_t> firstSaveDialog() { return program.shownWindowSized(624, 424); }

    // The first client window titled `title`, none while there is none.
    std::optional<uint32_t> clientTitled(const std::string& title) {
        for (const uint32_t window : probe.clientList()) {
            if (probe.title(window) == title) {
                return window;
            }
        }
        return std::nullopt;
    }

    // Clicks the start-up choice's card `fromBottom` cards above the last one (0: "Proceed to
    // the Desktop", 1: "Reopen Your Previous Workspace") until start-up completes.
    bool chooseAtStart(int fromBottom) {
        std::optional<uint32_t> dialog;
        if (!waitUntil([&] { return (dialog = startupDialog()).has_value(); }, 60s, &probe)) {
            return false;
        }
        const auto frame = probe.clientRect(*dialog);
        if (!frame) {
            return false;
        }
        const int x = frame->x + frame->width / 2;
        const int y = frame->y + frame->height - 85 - 103 * fromBottom;
        // The cards come in one after another once the dialog is shown: a click before they
        // are there is clicked again.
        for (int attempt = 0; attempt < 10; ++attempt) {
            runCommand("xdotool", {"mousemove", QString::number(x), QString::number(y)});
            runCommand("xdotool", {"click", "1"});
            if (waitUntil(
                    [&] { return program.logged(QuorvaneAppDelegate::kStartupCompleteLogLine); },
                    1s, &probe)) {
                return true;
            }
        }
        return false;
    }

    X11Probe probe;
    QTemporaryDir home;
    ProgramUnderTest program{probe};
    std::vector<std::unique_ptr<TestClient>> clients;
    std::map<uint32_t, Rect> before;
};

std::string describe(const std::map<uint32_t, Rect>& rects) {
    std::ostringstream out;
    for (const auto& [window, rect] : rects) {
        out << window << ": " << rect << "\n";
    }
    return out.str();
}

// The windows sit in the panels of one row: one top edge, one height and one panel width for all,
// side by side (windows that share a panel share its place). The width, none while they are not.
std::optional<int> panelWidth(const std::map<uint32_t, Rect>& rects) {
    if (rects.empty()) {
        return std::nullopt;
    }
    const Rect& first = rects.begin()->second;
    std::vector<int> lefts;
    for (const auto& [window, rect] : rects) {
        if (std::abs(rect.y - first.y) > 2 || std::abs(rect.height - first.height) > 2 ||
            std::abs(rect.width - first.width) > 2) {
            return std::nullopt;
        }
        lefts.push_back(rect.x);
    }
    std::sort(lefts.begin(), lefts.end());
    for (size_t i = 1; i < lefts.size(); ++i) {
        if (lefts[i] != lefts[i - 1] && lefts[i] < lefts[i - 1] + first.width) {
            return std::nullopt;
        }
    }
    return first.width;
}

TEST_F(NewcomerStartX11Test, StartsArrangesThreePanelsByHotkeyAndPutsEverythingBackOnQuit) {
    openClients();
    startProgram();

    // A first run: the adapter dialog asks once when a browser lacks its adapter, the movie
    // plays (or fails and is skipped), then the start-up choice asks.
    if (continuePastAdapterDialog(60s)) {
        saveScreenshot("newcomer-after-adapter-dialog");
    }
    ASSERT_TRUE(program.waitForLog("explorer sound 55", 60s)) << program.logText().toStdString();
    std::optional<uint32_t> dialog;
    ASSERT_TRUE(waitUntil([&] { return (dialog = startupDialog()).has_value(); }, 10s, &probe));
    const auto frame = probe.clientRect(*dialog);
    ASSERT_TRUE(frame.has_value());
    // Mapped a moment before it is painted: the screenshot waits for the dialog's light face.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage face = grabScreen(Rect{frame->x + frame->width / 2, frame->y + 20, 1, 1});
            return !face.isNull() && qGray(face.pixel(0, 0)) > 220;
        },
        10s, &probe));
    saveScreenshot("newcomer-start-choice");

    // "Proceed to the Desktop", the bottom card, clicked where a person clicks it: a real press
    // of the pointer, through the program's mouse tap, its layer windows and the window
    // manager's click-to-focus. The cards come in one after another once the dialog is shown:
    // a click before they are there is clicked again.
    const int x = frame->x + frame->width / 2;
    const int y = frame->y + frame->height - 85;
    bool started = false;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        ASSERT_EQ(
            runCommand("xdotool", {"mousemove", QString::number(x), QString::number(y)}).exitCode,
            0);
        ASSERT_EQ(runCommand("xdotool", {"click", "1"}).exitCode, 0);
        started =
            waitUntil([&] { return program.logged(QuorvaneAppDelegate::kStartupCompleteLogLine); },
                      1s, &probe);
    }
    ASSERT_TRUE(started) << program.logText().toStdString();
    EXPECT_TRUE(program.state() == QProcess::Running);
    // "Proceed to the Desktop" starts with two panels, and the windows go into them. The
    // clients started in one row too: the row counts once every window has left its place.
    std::optional<int> twoPanelWidth;
    const auto inTwoPanels = [&] {
        const auto rects = clientRects();
        const bool moved = std::none_of(rects.begin(), rects.end(), [&](const auto& entry) {
            return nearlyEqual(entry.second, before.at(entry.first));
        });
        return moved && (twoPanelWidth = panelWidth(rects)).has_value();
    };
    ASSERT_TRUE(waitUntil(inTwoPanels, 10s, &probe)) << describe(clientRects());
    saveScreenshot("newcomer-two-panels");

    // The global hotkey steps the panel count (two after "Proceed to the Desktop") to three.
    // The hotkeys are registered just after start-up completes: a press that came too early
    // is pressed again.
    const auto arrangementSounds = [&] {
        return program.logText().count("workspace sound 57");
    };
    const qsizetype soundsBefore = arrangementSounds();
    bool pressed = false;
    for (int attempt = 0; attempt < 5 && !pressed; ++attempt) {
        ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+p"}).exitCode, 0);
        pressed = waitUntil([&] { return arrangementSounds() > soundsBefore; }, 2s, &probe);
    }
    ASSERT_TRUE(pressed) << program.logText().toStdString();
    // Three panels of the same row are narrower than two, and the windows follow them.
    const bool arranged = waitUntil(
        [&] {
            const auto width = panelWidth(clientRects());
            return width && *width < *twoPanelWidth - 20;
        },
        10s, &probe);
    saveScreenshot("newcomer-three-panels");
    ASSERT_TRUE(arranged) << describe(clientRects()) << program.logText().toStdString();
    // The program's own windows are never arranged: its desktop layer still covers the screen.
    const auto layer = program.topLevelTitled("Quorvane desktop layer");
    ASSERT_TRUE(layer.has_value());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(probe.clientRect(*layer), (Rect{0, 0, screen.width(), screen.height()}));

    // Quitting puts every window back.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const auto after = clientRects();
    for (const auto& [window, rect] : before) {
        ASSERT_TRUE(after.count(window));
        EXPECT_TRUE(nearlyEqual(after.at(window), rect)) << after.at(window) << " vs " << rect;
    }
    saveScreenshot("newcomer-after-quit");
    EXPECT_FALSE(QFile::exists(home.path() + "/data/app.quorvane.Quorvane/crash.marker"))
        << "a clean shutdown";
}

// A workspace saved in one session and reopened in the next, after every application was
// started anew (new windows with new numbers, some of which the earlier windows had): each panel
// takes its application's window again, and the windows that were in no panel stay where they
// are, also where they lie over the panels.
TEST_F(NewcomerStartX11Test, AReopenedWorkspaceTakesBackItsApplicationsWindowsInTheNextSession) {
    const auto startClients = [&](const std::vector<QStringList>& commandLines) {
        std::vector<std::unique_ptr<ClientProgram>> started;
        for (const QStringList& commandLine : commandLines) {
            std::unique_ptr<ClientProgram> client;
            if (commandLine.front() == "client") {
                auto test = std::make_unique<TestClient>(commandLine.mid(1));
                EXPECT_TRUE(test->start());
                client = std::move(test);
            } else {
                client = std::make_unique<ClientProgram>(commandLine.front(), commandLine.mid(1));
                EXPECT_TRUE(client->start());
            }
            started.push_back(std::move(client));
        }
        return started;
    };
    const QStringList editorCommand{"client",          "--title", "Sample editor", "--geometry",
                                    "420x500+300+250", "--color", "2e7d32"};
    const QStringList calculatorCommand{"xcalc", "-geometry", "+1150+250"};

    // The first session: the editor and the calculator go into the two panels of a first
    // start, and the workspace is saved with the save hotkey.
    auto first = startClients({editorCommand, calculatorCommand});
    std::optional<uint32_t> editor;
    std::optional<uint32_t> calculator;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (editor = clientTitled("Sample editor")) &&
                   (calculator = clientTitled("Calculator"));
        },
        10s, &probe));
    const Rect editorBefore = *probe.clientRect(*editor);
    const Rect calculatorBefore = *probe.clientRect(*calculator);
    startProgram();
    continuePastAdapterDialog(60s);
    ASSERT_TRUE(chooseAtStart(0)) << program.logText().toStdString();
    std::optional<Rect> editorInPanel;
    std::optional<Rect> calculatorInPanel;
    ASSERT_TRUE(waitUntil(
        [&] {
            editorInPanel = probe.clientRect(*editor);
            calculatorInPanel = probe.clientRect(*calculator);
            return editorInPanel && calculatorInPanel &&
                   !nearlyEqual(*editorInPanel, editorBefore) &&
                   !nearlyEqual(*calculatorInPanel, calculatorBefore) &&
                   editorInPanel->x + editorInPanel->width <= calculatorInPanel->x;
        },
        10s, &probe));
    // The hotkeys are registered just after start-up completes: pressed again until the first
    // save's confirmation asks (once), whose "Continue to Save" is clicked.
    std::optional<uint32_t> confirmation;
    for (int attempt = 0; attempt < 10 && !confirmation; ++attempt) {
        runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+s"});
        waitUntil([&] { return (confirmation = firstSaveDialog()).has_value(); }, 1s, &probe);
    }
    ASSERT_TRUE(confirmation.has_value()) << program.logText().toStdString();
    const auto dialogFrame = probe.clientRect(*confirmation);
    ASSERT_TRUE(dialogFrame.has_value());
    // Right of the middle of the button row, above the dialog's shadow margin.
    const int saveX = dialogFrame->x + dialogFrame->width / 2 + 45;
    const int saveY = dialogFrame->y + dialogFrame->height - 76;
    bool saved = false;
    for (int attempt = 0; attempt < 10 && !saved; ++attempt) {
        runCommand("xdotool", {"mousemove", QString::number(saveX), QString::number(saveY)});
        runCommand("xdotool", {"click", "1"});
        saved = waitUntil([&] { return program.logged("workspace sound 44"); }, 1s, &probe);
    }
    ASSERT_TRUE(saved) << program.logText().toStdString();
    // Where the two windows are as the workspace is saved is where the next session must put
    // them. The places read when they first left their own were not always that: on a loaded
    // machine the move is seen before the window manager has carried out the resize after it.
    editorInPanel = probe.clientRect(*editor);
    calculatorInPanel = probe.clientRect(*calculator);
    ASSERT_TRUE(editorInPanel && calculatorInPanel);
    saveScreenshot("reopen-first-session-saved");
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    first.clear();
    ASSERT_TRUE(
        waitUntil([&] { return !clientTitled("Sample editor") && !clientTitled("Calculator"); },
                  10s, &probe));

    // The next session: the applications start anew, in another order, with windows that were
    // never in a panel lying over the panels' places: another window of the editor's
    // application, a clock and a logo.
    auto next = startClients(
        {{"xclock", "-geometry", "200x200+420+300"},
         {"client", "--title", "Terminal", "--geometry", "400x300+1100+500", "--color", "1565c0"},
         calculatorCommand,
         {"xlogo", "-geometry", "150x150+900+350"},
         editorCommand});
    std::map<std::string, uint32_t> windows;
    const std::vector<std::string> titles = {"xclock", "Terminal", "Calculator", "xlogo",
                                             "Sample editor"};
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const std::string& title : titles) {
                if (const auto window = clientTitled(title)) {
                    windows[title] = *window;
                }
            }
            return windows.size() == titles.size();
        },
        10s, &probe));
    std::map<std::string, Rect> started;
    for (const auto& [title, window] : windows) {
        started[title] = *probe.clientRect(window);
    }
    startProgram();
    ASSERT_TRUE(chooseAtStart(1)) << program.logText().toStdString();

    // The first window scan comes after the choice: the windows have settled once the editor
    // and the calculator are back in their panels and every window stayed there a while.
    const auto rectOf = [&](const std::string& title) {
        return probe.clientRect(windows[title]);
    };
    const auto backInPanels = [&] {
        const auto e = rectOf("Sample editor");
        const auto c = rectOf("Calculator");
        return e && c && nearlyEqual(*e, *editorInPanel, 4) &&
               nearlyEqual(*c, *calculatorInPanel, 4);
    };
    const bool restored = waitUntil(backInPanels, 20s, &probe);
    // The windows of no panel are not pulled in after that either (a pass of loose windows
    // follows the scan's registrations).
    const std::vector<std::string> others = {"xclock", "Terminal", "xlogo"};
    const auto anotherMoved = [&] {
        return std::any_of(others.begin(), others.end(), [&](const std::string& title) {
            const auto rect = rectOf(title);
            return !rect || !nearlyEqual(*rect, started[title]);
        });
    };
    const bool strayMoved = waitUntil(anotherMoved, 3s, &probe);
    saveScreenshot("reopen-next-session");
    ASSERT_TRUE(restored) << "the editor at " << rectOf("Sample editor").value_or(Rect{}) << " for "
                          << *editorInPanel << ", the calculator at "
                          << rectOf("Calculator").value_or(Rect{}) << " for " << *calculatorInPanel
                          << "\n"
                          << program.logText().toStdString();
    EXPECT_TRUE(backInPanels());
    EXPECT_FALSE(strayMoved);
    for (const std::string& title : others) {
        const auto rect = rectOf(title);
        ASSERT_TRUE(rect.has_value()) << title;
        EXPECT_TRUE(nearlyEqual(*rect, started[title])) << title << " moved to " << *rect;
    }
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
}

std::string crashMarker(const QTemporaryDir& home) {
    return (home.path() + "/data/app.quorvane.Quorvane/crash.marker").toStdString();
}

// The session ending (SIGHUP) quits as SIGTERM does: a clean shutdown.
TEST_F(NewcomerStartX11Test, TheSessionEndingQuitsCleanly) {
    startProgram();
    ASSERT_TRUE(program.waitForLog("[Startup] preload: done", 60s))
        << program.logText().toStdString();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(crashMarker(home))));
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGHUP), 0);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.logText().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.logged("Quorvane: received signal 1, quitting"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(crashMarker(home))));
}

// The X server going away ends the program with a line in the log and no crash: the next
// launch does not report one.
TEST_F(NewcomerStartX11Test, ALostXServerIsALoggedExitWithoutACrash) {
    auto server = std::make_unique<PrivateXServer>();
    ASSERT_TRUE(server->start());
    startProgram(server->display());
    ASSERT_TRUE(program.waitForLog("[Startup] preload: done", 60s))
        << program.logText().toStdString();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(crashMarker(home))));
    server.reset();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.logText().toStdString();
    EXPECT_EQ(program.logText().count("Quorvane: lost the connection to the X server, quitting"), 1)
        << program.logText().toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(crashMarker(home))));
}

} // namespace
