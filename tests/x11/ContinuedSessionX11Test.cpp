// The real `quorvane` started, quit with SIGTERM and started again in the same home, choosing in
// the start-up choice with real clicks, as a person does between two sessions: what the desktop
// looked like when the program ended comes back with "Continue Where You Left Off" (the dim
// level of the moment, the panel widths of an edge drag), and after "Reopen Your Previous
// Workspace" or "Continue Where You Left Off" the windows outside the panels stand dimmed beneath
// the desktop layer, as after "Proceed to the Desktop".
//
// The home is prepared once through the test's own core library (no start-up movie, no adapter
// dialog, the start-up choice shown); after that only the program touches it.

#include "support/ProgramUnderTest.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"
#include "x11/StraightToDesktop.h"

#include "app/QuorvaneAppDelegate.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

using namespace quorvane::testing::x11;

namespace {

// The desktop's picture, as a wallpaper setter leaves it: the dimming shows on it.
constexpr uint32_t kDesktopColour = 0x3a6ea5;

// The start-up choice's cards, counted from the bottom one.
enum class StartChoice { proceed = 0, reopen = 1, continueSession = 2 };

bool nearColour(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class ContinuedSessionX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe.connected());
        ASSERT_TRUE(probe.hasWindowManager());
        ASSERT_TRUE(probe.hasCompositor()) << "dimming needs a compositing manager";
        probe.setRootBackground(kDesktopColour);
        prepareHome();
    }
    void TearDown() override {
        program.killIfRunning();
        clients.clear();
        probe.clearRootBackground();
        QuorvaneTest::TearDown();
    }

    // From here on only the program writes in the database (the test's core would write its
    // own session at its end).
    static void prepareHome() { prepareStartup(/*startupChoice*/ true, /*adapterDialog*/ false); }

    void startProgram() { ASSERT_TRUE(program.launch(QProcessEnvironment::systemEnvironment())); }

    static bool clickAt(int x, int y) {
        return runCommand("xdotool", {"mousemove", QString::number(x), QString::number(y)})
                       .exitCode == 0 &&
               runCommand("xdotool", {"click", "1"}).exitCode == 0;
    }

    std::optional<uint32_t> desktopLayer() {
        return program.topLevelTitled("Quorvane desktop layer");
    }

    // Clicks the card of the start-up choice until start-up completes (the cards come in one
    // after another once the dialog is shown). `whenGone` runs the moment the dialog is seen
    // gone, as a person sees the desktop, before start-up is complete.
    bool choose(StartChoice choice, const std::function<void()>& whenGone = {}) {
        std::optional<uint32_t> dialog;
        if (!waitUntil([&] { return (dialog = program.shownWindowSized(620, 580)).has_value(); },
                       60s, &probe)) {
            ADD_FAILURE() << "no start-up choice";
            return false;
        }
        const auto frame = probe.clientRect(*dialog);
        if (!frame) {
            return false;
        }
        const int x = frame->x + frame->width / 2;
        const int y = frame->y + frame->height - 85 - 103 * static_cast<int>(choice);
        for (int attempt = 0; attempt < 10; ++attempt) {
            clickAt(x, y);
            if (whenGone) {
                if (!waitUntil([&] { return !program.shownWindowSized(620, 580); }, 1s, &probe)) {
                    continue;
                }
                whenGone();
            }
            if (program.waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine, 1s)) {
                return true;
            }
        }
        ADD_FAILURE() << "start-up did not complete: " << program.logText().toStdString();
        return false;
    }

    // Presses the keys until the program answers with the line (its hotkeys are registered
    // just after start-up completes).
    bool pressUntilLogged(const QString& keys, const QString& line) {
        const qsizetype before = program.logText().count(line);
        for (int attempt = 0; attempt < 5; ++attempt) {
            runCommand("xdotool", {"key", "--clearmodifiers", keys});
            if (waitUntil([&] { return program.logText().count(line) > before; }, 2s, &probe)) {
                return true;
            }
        }
        return false;
    }

    // Starts the program in a home of its own that it has never seen, as a newcomer does.
    void startInFreshHome(const QTemporaryDir& fresh) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", fresh.path());
        environment.insert("XDG_DATA_HOME", fresh.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", fresh.path() + "/config");
        environment.insert("XDG_CACHE_HOME", fresh.path() + "/cache");
        ASSERT_TRUE(program.launch(environment));
    }

    // Answers each window of the program that takes the keyboard during start-up with Return,
    // as a person at the keyboard does (the adapter dialog's "Continue", the start-up choice's
    // highlighted "Proceed to the Desktop"), until start-up completes.
    bool answerWithReturn() {
        const auto complete = [&] {
            return program.logged(QuorvaneAppDelegate::kStartupCompleteLogLine);
        };
        const auto ownActive = [&] {
            return probe.netWmPid(probe.activeWindow()) ==
                   std::optional<int32_t>(static_cast<int32_t>(program.processId()));
        };
        for (int press = 0; press < 8 && !complete(); ++press) {
            if (!waitUntil([&] { return complete() || ownActive(); }, 60s, &probe)) {
                break;
            }
            if (complete()) {
                break;
            }
            const uint32_t answered = probe.activeWindow();
            runCommand("xdotool", {"key", "--clearmodifiers", "Return"});
            waitUntil([&] { return complete() || probe.activeWindow() != answered; }, 5s, &probe);
        }
        return complete();
    }

    // The window manager's client titled `title`; none while there is none.
    std::optional<uint32_t> clientTitled(const std::string& title) {
        for (const uint32_t window : probe.clientList()) {
            if (probe.title(window) == title) {
                return window;
            }
        }
        return std::nullopt;
    }

    bool quitBySigterm() {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        return waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20s, &probe) &&
               program.exitStatus() == QProcess::NormalExit;
    }

    // A point of the desktop far from the panels, in the bottom-left corner.
    static QRgb desktopPixel() {
        const QImage screen = grabScreen();
        return screen.isNull() ? QRgb(0) : screen.pixel(12, screen.height() - 12);
    }

    std::unique_ptr<TestClient> startClient(const QString& title, const QString& geometry,
                                            const QString& colour) {
        auto client = std::make_unique<TestClient>(
            QStringList{"--title", title, "--geometry", geometry, "--color", colour});
        EXPECT_TRUE(client->start());
        const uint32_t window = client->window();
        EXPECT_TRUE(waitUntil([&] { return probe.clientRect(window).has_value(); }, 5s, &probe));
        return client;
    }

    X11Probe probe;
    ProgramUnderTest program{probe};
    std::vector<std::unique_ptr<TestClient>> clients;
};

// The dim level changed by its hotkey just before the quit is the one "Continue Where You Left
// Off" brings back: the desktop is as dark as it was left, not as dark as at the start.
TEST_F(ContinuedSessionX11Test, TheDimLevelOfTheMomentComesBackWithTheSession) {
    startProgram();
    ASSERT_TRUE(choose(StartChoice::proceed));
    QRgb atStart = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            atStart = desktopPixel();
            return !nearColour(atStart, kDesktopColour);
        },
        10s, &probe))
        << "the desktop is not dimmed";
    // Ctrl+Alt+D steps the dim level: the desktop grows lighter or darker.
    ASSERT_TRUE(pressUntilLogged("ctrl+alt+d", "workspace sound 28"))
        << program.logText().toStdString();
    QRgb changed = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            changed = desktopPixel();
            return !nearColour(changed, atStart, 4);
        },
        10s, &probe));
    // Settled: two reads alike.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QRgb again = desktopPixel();
            const bool same = again == changed;
            changed = again;
            return same;
        },
        5s, &probe));
    saveScreenshot("x11-continued-dim-before-quit");
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();

    startProgram();
    ASSERT_TRUE(choose(StartChoice::continueSession));
    ScreenWatch continued("x11-continued-dim-after-continue");
    EXPECT_TRUE(waitUntil(
        [&] {
            return continued.take() &&
                   nearColour(continued.picture().pixel(12, continued.picture().height() - 12),
                              changed, 4);
        },
        10s, &probe))
        << "the desktop reads " << std::hex << desktopPixel() << ", before the quit " << changed
        << ", at the first start " << atStart;
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();
}

// A panel edge dragged just before the quit: "Continue Where You Left Off" brings the panels back
// at the widths the drag left, as it brings back the dim level of the moment (the session kept
// the widths of the panels' last change of windows).
TEST_F(ContinuedSessionX11Test, APanelEdgeDraggedJustBeforeTheQuitComesBackWithTheSession) {
    clients.push_back(startClient("Left client", "400x300+200+350", "2e7d32"));
    clients.push_back(startClient("Right client", "400x300+1100+350", "1565c0"));
    const uint32_t left = clients[0]->window();
    const uint32_t right = clients[1]->window();
    startProgram();
    ASSERT_TRUE(choose(StartChoice::proceed));
    // Two panels side by side, one window in each, as wide as each other (and taller than the
    // windows opened).
    const auto sideBySide = [&] {
        const auto a = probe.frameRect(left);
        const auto b = probe.frameRect(right);
        return a && b && a->x + a->width <= b->x && std::abs(a->width - b->width) <= 2 &&
               a->width < 700 && a->height > 400 && b->height > 400;
    };
    for (int press = 0; press < 6 && !waitUntil(sideBySide, 2s, &probe); ++press) {
        runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+p"});
    }
    ASSERT_TRUE(sideBySide()) << program.logText().toStdString();
    const Rect before = *probe.frameRect(left);
    saveScreenshot("x11-continued-edge-before-the-drag");

    // The left panel's right edge, just outside its window, dragged 80 pixels to the left by
    // the real pointer (XTest).
    const int edgeX = before.x + before.width + 3;
    const int y = before.y + before.height / 2;
    const auto widthNow = [&] {
        return probe.frameRect(left).value_or(before).width;
    };
    bool dragged = false;
    for (int attempt = 0; attempt < 5 && !dragged; ++attempt) {
        probe.movePointer(edgeX, y);
        probe.sync();
        probe.pressLeftButton();
        for (int step = 1; step <= 8; ++step) {
            probe.movePointer(edgeX - 10 * step, y);
        }
        probe.releaseLeftButton();
        dragged = waitUntil([&] { return widthNow() <= before.width - 60; }, 5s, &probe);
    }
    ASSERT_TRUE(dragged) << "the left window is still " << widthNow() << " wide at "
                         << *probe.frameRect(left) << ", pressed at " << edgeX << ", " << y << "\n"
                         << program.logText().toStdString();
    // Settled: two reads alike.
    int draggedWidth = widthNow();
    ASSERT_TRUE(waitUntil(
        [&] {
            const int again = widthNow();
            return std::exchange(draggedWidth, again) == again;
        },
        5s, &probe));
    saveScreenshot("x11-continued-edge-dragged");
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return widthNow() != draggedWidth; }, 10s, &probe))
        << "the quit puts the window back at its own size";

    startProgram();
    ASSERT_TRUE(choose(StartChoice::continueSession));
    EXPECT_TRUE(waitUntil([&] { return std::abs(widthNow() - draggedWidth) <= 2; }, 10s, &probe))
        << "the left window is " << widthNow() << " wide, " << draggedWidth << " after the drag, "
        << before.width << " before it";
    saveScreenshot("x11-continued-edge-after-continue");
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();
}

// A full-screen window that has the keyboard when the program starts (a film playing) is left as
// it is, out of the panels, but no longer stands in front of them: after "Proceed to the
// Desktop" the panels and the dimming are seen where it covered the screen, the window a panel
// shows in front has the keyboard, and the full-screen window keeps its full screen behind the
// desktop layer.
TEST_F(ContinuedSessionX11Test, AFullScreenWindowWithTheKeyboardAtStartStandsBehindThePanels) {
    constexpr uint32_t kFilmColour = 0x6a1b9a;
    clients.push_back(startClient("Left client", "400x300+200+350", "2e7d32"));
    clients.push_back(startClient("Right client", "400x300+1100+350", "1565c0"));
    clients.push_back(startClient("Film", "500x400+600+200", "6a1b9a"));
    const uint32_t film = clients.back()->window();
    probe.changeWindowState(film, true, {"_NET_WM_STATE_FULLSCREEN"});
    runCommand("xdotool", {"windowactivate", QString::number(film)});
    const QImage before = grabScreen();
    const Rect screen{0, 0, before.width(), before.height()};
    const auto filmCoversTheScreen = [&] {
        const auto states = probe.netWmState(film);
        return std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") !=
                   states.end() &&
               probe.clientRect(film) == screen;
    };
    ASSERT_TRUE(waitUntil([&] { return filmCoversTheScreen() && probe.activeWindow() == film; }, 5s,
                          &probe));

    startProgram();
    ASSERT_TRUE(choose(StartChoice::proceed));
    const std::vector<uint32_t> panelWindows = {clients[0]->window(), clients[1]->window()};
    const auto panelHasTheKeyboard = [&] {
        return std::find(panelWindows.begin(), panelWindows.end(), probe.activeWindow()) !=
               panelWindows.end();
    };
    EXPECT_TRUE(waitUntil(panelHasTheKeyboard, 10s, &probe))
        << "the keyboard is with " << probe.activeWindow() << "\n"
        << program.logText().toStdString();
    const auto layer = desktopLayer();
    ASSERT_TRUE(layer.has_value());
    EXPECT_TRUE(
        waitUntil([&] { return probe.isInFront(*layer, probe.topLevel(film)); }, 10s, &probe))
        << probe.describeStacking();
    // Where only the film showed: the dimmed desktop in the bottom-left corner, far from the
    // panels, and each panel's window in its cut-out.
    const std::vector<uint32_t> colours = {0x2e7d32, 0x1565c0};
    const auto panelWindowShows = [&](const QImage& picture, size_t i) {
        const Rect place = probe.clientRect(panelWindows[i]).value_or(Rect{});
        return nearColour(picture.pixel(place.x + place.width / 2, place.y + place.height / 2),
                          colours[i], 8);
    };
    ScreenWatch watch("x11-full-screen-window-behind-the-panels");
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!watch.take()) {
                return false;
            }
            const QImage& picture = watch.picture();
            const QRgb corner = picture.pixel(12, picture.height() - 12);
            return !nearColour(corner, kFilmColour, 24) && !nearColour(corner, kDesktopColour) &&
                   panelWindowShows(picture, 0) && panelWindowShows(picture, 1);
        },
        10s, &probe))
        << "the corner reads " << std::hex << desktopPixel() << "\n"
        << probe.describeStacking();
    // Nothing brings the film forward later either.
    EXPECT_FALSE(
        waitUntil([&] { return probe.isInFront(probe.topLevel(film), *layer); }, 2s, &probe));
    EXPECT_TRUE(filmCoversTheScreen()) << "the film keeps its full screen";
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();
    EXPECT_TRUE(filmCoversTheScreen()) << "the quit leaves the film as it is";
}

// A terminal a person made full screen (`wmctrl`) and typed into when the program starts stands
// behind the panels once a newcomer has answered start-up with Return (the adapter dialog, where
// a browser lacks its adapter, then the start-up choice), at every start. As the
// panel's window takes the keyboard, the window manager moves the full-screen window down from
// its place in front of every other window to just in front of the layer, and leaves it there
// when the program asks it to put the window behind the others (it stands at the bottom of its
// layer already). Whether the program hears of that request before the move or after it
// depends on the moment, so the start is repeated.
TEST_F(ContinuedSessionX11Test,
       AFullScreenTerminalWithTheKeyboardStandsBehindThePanelsAtEveryStart) {
    constexpr int kStarts = 6;
    ClientProgram full("xterm", {"-title", "Full terminal", "-geometry", "60x20+100+100"});
    ClientProgram beside("xterm", {"-title", "Terminal beside", "-geometry", "60x20+1000+350"});
    ASSERT_TRUE(full.start());
    ASSERT_TRUE(beside.start());
    std::optional<uint32_t> film;
    std::optional<uint32_t> other;
    ASSERT_TRUE(waitUntil(
        [&] {
            film = clientTitled("Full terminal");
            other = clientTitled("Terminal beside");
            return film && other;
        },
        10s, &probe));
    const QString filmId = QString::number(*film);
    const auto fullWithTheKeyboard = [&] {
        const auto states = probe.netWmState(*film);
        const auto rect = probe.clientRect(*film);
        return std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") !=
                   states.end() &&
               rect && rect->x == 0 && rect->y == 0 && probe.activeWindow() == *film;
    };

    std::string faults;
    int faulty = 0;
    for (int start = 1; start <= kStarts; ++start) {
        runCommand("wmctrl", {"-i", "-r", filmId, "-b", "add,fullscreen"});
        runCommand("wmctrl", {"-i", "-a", filmId});
        ASSERT_TRUE(waitUntil(fullWithTheKeyboard, 10s, &probe)) << "start " << start;
        const QTemporaryDir fresh;
        ASSERT_TRUE(fresh.isValid());
        ASSERT_NO_FATAL_FAILURE(startInFreshHome(fresh));
        ASSERT_TRUE(answerWithReturn()) << "start " << start << "\n"
                                        << program.logText().toStdString();
        ASSERT_TRUE(program.waitForLog("[FullScreen] Window ")) << program.logText().toStdString();
        const auto layer = desktopLayer();
        ASSERT_TRUE(layer.has_value());
        // Put back at once where it goes right; left for many seconds where it went wrong.
        if (!waitUntil([&] { return probe.isInFront(*layer, probe.topLevel(*film)); }, 5s,
                       &probe)) {
            ++faulty;
            faults += "start " + std::to_string(start) + ":\n" + probe.describeStacking() + "\n";
            saveScreenshot("x11-full-screen-terminal-in-front-of-the-panels");
        }
        ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();
    }
    EXPECT_EQ(faulty, 0) << "the full-screen terminal stood in front of the layer after " << faulty
                         << " of " << kStarts << " starts\n"
                         << faults;
}

// Ctrl+Alt+P pressed once, the moment the start-up choice goes from the screen after "Proceed to
// the Desktop", steps the panels from two to three: the hotkeys are the program's by the time its
// desktop shows, so a person's first press is not lost. Three panels are narrower than the two of
// a start without the press. The start is repeated, since the press has to meet that moment.
TEST_F(ContinuedSessionX11Test, TheFirstPanelHotkeyJustAfterTheStartIsTaken) {
    constexpr int kStarts = 3;
    clients.push_back(startClient("Left client", "400x300+200+350", "2e7d32"));
    const uint32_t window = clients[0]->window();
    const Rect own = *probe.clientRect(window);
    // In its panel and still, two reads alike.
    const auto inPanel = [&] {
        std::optional<Rect> last;
        return waitUntil(
                   [&] {
                       const auto now = probe.clientRect(window);
                       const bool still = now && !nearlyEqual(*now, own) && now == last;
                       last = now;
                       return still;
                   },
                   20s, &probe) &&
               last;
    };
    startProgram();
    ASSERT_TRUE(choose(StartChoice::proceed));
    ASSERT_TRUE(inPanel()) << program.logText().toStdString();
    const int twoPanelsWide = probe.clientRect(window)->width;
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();

    int lost = 0;
    for (int start = 1; start <= kStarts; ++start) {
        startProgram();
        ASSERT_TRUE(choose(StartChoice::proceed,
                           [] {
                               runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+p"});
                           }))
            << "start " << start;
        if (!waitUntil(
                [&] {
                    const auto place = probe.clientRect(window);
                    return place && !nearlyEqual(*place, own) && place->width < twoPanelsWide - 20;
                },
                15s, &probe)) {
            ++lost;
            ADD_FAILURE() << "start " << start << ": the window stands at "
                          << probe.clientRect(window).value_or(Rect{}) << ", in two panels "
                          << twoPanelsWide << " wide\n"
                          << program.logText().toStdString();
        }
        ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();
    }
    EXPECT_EQ(lost, 0) << "the first press was lost after " << lost << " of " << kStarts
                       << " starts";
}

// Windows that are no documents (a splash screen, a tool palette, a toolbar, a dialog) are left
// where they are when they open while the program runs; those already open when it starts are
// left alone the same way, over a panel too, while an ordinary window beside them goes into the
// panel it stands over.
TEST_F(ContinuedSessionX11Test, WindowsThatAreNoDocumentsStayWhereTheyStandAtTheStart) {
    const QImage screen = grabScreen();
    ASSERT_FALSE(screen.isNull());
    // Over the left or the right half of the screen's middle, where the panels go.
    const auto over = [&](int percentAcross, int width, int height, int percentDown) {
        return QString("%1x%2+%3+%4")
            .arg(width)
            .arg(height)
            .arg(screen.width() * percentAcross / 100 - width / 2)
            .arg(screen.height() * percentDown / 100);
    };
    struct Kind {
        QString type;
        QString geometry;
        QString colour;
    };
    const std::vector<Kind> kinds = {{"splash", over(35, 300, 200, 25), "f9a825"},
                                     {"utility", over(65, 240, 300, 25), "6a1b9a"},
                                     {"toolbar", over(35, 400, 60, 70), "00838f"},
                                     {"dialog", over(65, 360, 240, 60), "c62828"}};
    std::vector<std::pair<uint32_t, Rect>> before;
    for (const Kind& kind : kinds) {
        auto client = std::make_unique<TestClient>(
            QStringList{"--title", kind.type, "--type", kind.type, "--geometry", kind.geometry,
                        "--color", kind.colour});
        ASSERT_TRUE(client->start()) << kind.type.toStdString();
        const uint32_t window = client->window();
        clients.push_back(std::move(client));
        ASSERT_TRUE(waitUntil([&] { return probe.frameRect(window).has_value(); }, 5s, &probe));
    }
    clients.push_back(startClient("Document", over(35, 360, 300, 40), "2e7d32"));
    const uint32_t document = clients.back()->window();
    probe.sync();
    for (size_t i = 0; i < kinds.size(); ++i) {
        before.emplace_back(clients[i]->window(), *probe.frameRect(clients[i]->window()));
    }
    const Rect documentBefore = *probe.clientRect(document);

    startProgram();
    ASSERT_TRUE(choose(StartChoice::proceed));
    EXPECT_TRUE(waitUntil(
        [&] {
            // Moved and sized to its panel.
            const Rect now = probe.clientRect(document).value_or(documentBefore);
            return now.x != documentBefore.x && now.width != documentBefore.width &&
                   now.height != documentBefore.height;
        },
        10s, &probe))
        << "the ordinary window stands at " << probe.clientRect(document).value_or(Rect{});
    saveScreenshot("x11-other-kinds-of-window-at-start");
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(probe.frameRect(before[i].first).value_or(Rect{}), before[i].second)
            << kinds[i].type.toStdString();
    }
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();
}

// A window maximised before the program starts goes into its panel, and the quit maximises it
// again over its own size: un-maximised afterwards, it has the size and place it had before it
// was maximised, not the screen's.
TEST_F(ContinuedSessionX11Test, AWindowMaximisedBeforeTheStartKeepsItsOwnSizeThroughTheQuit) {
    const std::vector<std::string> maximised = {"_NET_WM_STATE_MAXIMIZED_VERT",
                                                "_NET_WM_STATE_MAXIMIZED_HORZ"};
    clients.push_back(startClient("Big", "484x316+701+470", "339966"));
    const uint32_t window = clients.back()->window();
    probe.sync();
    const Rect own = *probe.clientRect(window);
    const auto isMaximised = [&] {
        const auto states = probe.netWmState(window);
        return std::all_of(maximised.begin(), maximised.end(), [&](const std::string& state) {
            return std::find(states.begin(), states.end(), state) != states.end();
        });
    };
    probe.changeWindowState(window, true, maximised);
    ASSERT_TRUE(waitUntil(
        [&] { return isMaximised() && probe.clientRect(window).value_or(own).width > 1000; }, 5s,
        &probe));
    const Rect whole = *probe.clientRect(window);

    startProgram();
    ASSERT_TRUE(choose(StartChoice::proceed));
    ASSERT_TRUE(waitUntil(
        [&] {
            const Rect now = probe.clientRect(window).value_or(whole);
            return !isMaximised() && now.width < whole.width && now.height < whole.height;
        },
        10s, &probe))
        << "in its panel, no longer maximised: " << probe.clientRect(window).value_or(Rect{});
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            return isMaximised() && nearlyEqual(probe.clientRect(window).value_or(Rect{}), whole);
        },
        10s, &probe))
        << "after the quit: " << probe.clientRect(window).value_or(Rect{}) << ", maximised "
        << isMaximised();

    // As a person un-maximises it afterwards.
    probe.changeWindowState(window, false, maximised);
    EXPECT_TRUE(waitUntil(
        [&] {
            return !isMaximised() && nearlyEqual(probe.clientRect(window).value_or(Rect{}), own);
        },
        10s, &probe))
        << probe.clientRect(window).value_or(Rect{}) << " instead of its own " << own << "\n"
        << program.logText().toStdString();
}

// After "Reopen Your Previous Workspace" and "Continue Where You Left Off" a window of no panel
// (here one over a panel's chrome and reaching into its window's place)
// stands beneath the desktop layer, dimmed, and beneath the panel's window, also after the
// first window scan has put the panel's window back: it comes in front only when a person
// activates it.
class OpenedAtStartX11Test : public ContinuedSessionX11Test,
                             public ::testing::WithParamInterface<StartChoice> {};

TEST_P(OpenedAtStartX11Test, WindowsOutsideThePanelsStayDimmedBeneathTheLayer) {
    // The first session: a window goes into a panel, and the workspace is saved.
    clients.push_back(startClient("Panel client", "400x300+700+350", "2e7d32"));
    const uint32_t inPanel = clients.back()->window();
    const Rect started = *probe.clientRect(inPanel);
    startProgram();
    ASSERT_TRUE(choose(StartChoice::proceed));
    ASSERT_TRUE(waitUntil(
        [&] {
            // Moved and sized to its panel.
            const Rect now = probe.clientRect(inPanel).value_or(started);
            return now.x != started.x && now.width != started.width && now.height != started.height;
        },
        10s, &probe));
    const Rect panelPlace = *probe.clientRect(inPanel);
    std::optional<uint32_t> confirmation;
    for (int attempt = 0; attempt < 10 && !confirmation; ++attempt) {
        runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+s"});
        waitUntil([&] { return (confirmation = program.shownWindowSized(624, 424)).has_value(); },
                  1s, &probe);
    }
    ASSERT_TRUE(confirmation.has_value()) << program.logText().toStdString();
    const auto dialog = probe.clientRect(*confirmation);
    ASSERT_TRUE(dialog.has_value());
    // "Continue to Save", right of the middle of the button row.
    bool saved = false;
    for (int attempt = 0; attempt < 10 && !saved; ++attempt) {
        clickAt(dialog->x + dialog->width / 2 + 45, dialog->y + dialog->height - 76);
        saved = program.waitForLog("workspace sound 44", 1s);
    }
    ASSERT_TRUE(saved) << program.logText().toStdString();
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();

    // A window that no panel held, over the top-left corner of the panel's window and the
    // panel's chrome beside it.
    clients.push_back(startClient(
        "Loose client", QString("300x260+%1+%2").arg(panelPlace.x - 120).arg(panelPlace.y - 60),
        "c62828"));
    const uint32_t loose = clients.back()->window();
    const Rect looseRect = *probe.clientRect(loose);

    startProgram();
    ASSERT_TRUE(choose(GetParam()));
    // The first window scan (after the choice) puts the panel's window back.
    ASSERT_TRUE(program.waitForLog("[PanelWindowRestore] put 1 window(s) back"))
        << program.logText().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return nearlyEqual(probe.clientRect(inPanel).value_or(Rect{}), panelPlace, 4); }, 10s,
        &probe))
        << "the panel's window is at " << probe.clientRect(inPanel).value_or(Rect{})
        << ", its panel was at " << panelPlace;
    const auto layer = desktopLayer();
    ASSERT_TRUE(layer.has_value());
    const uint32_t looseTop = probe.topLevel(loose);
    const uint32_t panelTop = probe.topLevel(inPanel);
    EXPECT_TRUE(waitUntil([&] { return probe.isInFront(*layer, looseTop); }, 5s, &probe))
        << "the window outside the panels stands in front of the desktop layer";
    EXPECT_TRUE(waitUntil([&] { return probe.isInFront(panelTop, looseTop); }, 5s, &probe))
        << "the window outside the panels stands in front of the panel's window";
    // Nothing brings it forward later either.
    EXPECT_FALSE(waitUntil(
        [&] { return probe.isInFront(looseTop, *layer) || probe.isInFront(looseTop, panelTop); },
        3s, &probe));
    // Dimmed where a person looks at it, left of the panel's window.
    const int x = looseRect.x + 40;
    const int y = looseRect.y + looseRect.height - 40;
    ScreenWatch opened(GetParam() == StartChoice::reopen ? "x11-reopened-window-outside"
                                                         : "x11-continued-window-outside");
    EXPECT_TRUE(waitUntil(
        [&] { return opened.take() && !nearColour(opened.picture().pixel(x, y), 0xc62828, 24); },
        10s, &probe))
        << "the window outside the panels shows undimmed";
    // The panel's window shows undimmed in its cut-out.
    EXPECT_TRUE(nearColour(opened.picture().pixel(panelPlace.x + panelPlace.width / 2,
                                                  panelPlace.y + panelPlace.height / 2),
                           0x2e7d32, 8));
    ASSERT_TRUE(quitBySigterm()) << program.logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(ReopenAndContinue, OpenedAtStartX11Test,
                         ::testing::Values(StartChoice::reopen, StartChoice::continueSession),
                         [](const ::testing::TestParamInfo<StartChoice>& info) {
                             return info.param == StartChoice::reopen ? "Reopen" : "Continue";
                         });

} // namespace
