// The desktop layer under the window managers people use, each on a private X server of its own
// (scripts/x11-session with QUORVANE_X11_WM) with the real program: the windows outside the panels
// are dimmed, the panels' windows are not, a window the person keeps above the others stays above
// the dimming, and the Explorer stands in front of it, also once it went again. Window managers
// stack a window they do not manage each in their own way (behind all their frames, in front of
// all of them, or wherever their last restack of their whole list left it); what the screen shows
// is the same on each. Showing the Explorer asks for no attention: a window manager's taskbar
// lists a window that asks for it, the backdrop kept out of taskbars too (icewm). Screenshots go
// to build/screenshots/x11-window-manager-<name>-*.png.

#include "support/ProgramUnderTest.h"
#include "support/QuorvaneTest.h"
#include "support/X11RootEvents.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"
#include "x11/StraightToDesktop.h"

#include "ExplorerTabs/SidebarItem.h"
#include "Managers/SettingsManager.h"
#include "Windows/ExplorerView.h"
#include "app/QuorvaneAppDelegate.h"
#include "platform/x11/X11Desktop.h"
#include "qvncore/SettingsGroup.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace quorvane::testing::x11;

namespace windowmanagers {

constexpr int kWhite = 0xffffff;

// A private X server (1600x1000) with the window manager `name` and, where the window manager
// does not composite itself, xcompmgr: scripts/x11-session holding a command that waits for its
// input to close.
class WindowManagerSession {
public:
    explicit WindowManagerSession(const QString& name) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVANE_X11_WM", name);
        environment.insert("QUORVANE_X11_SCREEN", "1600x1000x24");
        environment.remove("QUORVANE_X11_NO_WM");
        environment.remove("QUORVANE_X11_NO_COMPOSITOR");
        session_.setProcessEnvironment(environment);
        session_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        session_.start(QUORVANE_TEST_DATA_DIR "/../../scripts/x11-session",
                       {"sh", "-c", "echo \"$DISPLAY\"; exec cat >/dev/null"});
    }
    ~WindowManagerSession() {
        // The session ends with its command, and takes the server and the window manager along.
        session_.closeWriteChannel();
        if (!session_.waitForFinished(10000)) {
            session_.kill();
            session_.waitForFinished(5000);
        }
    }
    WindowManagerSession(const WindowManagerSession&) = delete;
    WindowManagerSession& operator=(const WindowManagerSession&) = delete;

    // ":N" once the window manager runs; empty when the session did not start.
    std::string display() {
        while (display_.empty() && session_.state() != QProcess::NotRunning &&
               (session_.canReadLine() || session_.waitForReadyRead(30000))) {
            const std::string line = session_.readLine().trimmed().toStdString();
            if (line.starts_with(':')) {
                display_ = line;
            }
        }
        return display_;
    }

private:
    QProcess session_;
    std::string display_;
};

int brightest(QRgb pixel) {
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}

bool nearColour(QRgb pixel, int rgb, int tolerance = 8) {
    return std::abs(qRed(pixel) - ((rgb >> 16) & 0xff)) <= tolerance &&
           std::abs(qGreen(pixel) - ((rgb >> 8) & 0xff)) <= tolerance &&
           std::abs(qBlue(pixel) - (rgb & 0xff)) <= tolerance;
}

class WindowManagersX11Test : public quorvane::testing::QuorvaneTest,
                              public ::testing::WithParamInterface<const char*> {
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

    // `wm` on a display of its own, the probe connected to it; with `compositor`, once its
    // compositing manager runs too.
    ::testing::AssertionResult startSession(const std::string& wm, bool compositor = true) {
        session = std::make_unique<WindowManagerSession>(QString::fromStdString(wm));
        display = session->display();
        if (display.empty()) {
            return ::testing::AssertionFailure() << wm << " did not start";
        }
        probe = std::make_unique<X11Probe>(display);
        if (!probe->connected()) {
            return ::testing::AssertionFailure() << "no connection to " << wm << "'s display";
        }
        if (compositor && !waitUntil([&] { return probe->hasCompositor(); }, 30s, probe.get())) {
            return ::testing::AssertionFailure() << "no compositing manager with " << wm;
        }
        return ::testing::AssertionSuccess();
    }

    TestClient& startClient(QStringList options) {
        auto client = std::make_unique<TestClient>(options, display);
        EXPECT_TRUE(client->start()) << options.join(' ').toStdString();
        clients.push_back(std::move(client));
        return *clients.back();
    }

    // Straight to the desktop: no movie, no start-up choice, no adapter dialog. `extra` is
    // added to the program's environment.
    bool startProgram(const std::map<QString, QString>& extra = {}) {
        skipStartupScreens();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(display));
        for (const auto& [name, value] : extra) {
            environment.insert(name, value);
        }
        program = std::make_unique<ProgramUnderTest>(*probe);
        return program->launch(environment) &&
               program->waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine, 30s);
    }

    bool pressKeys(const QString& keys) {
        return runCommand("xdotool", {"key", "--clearmodifiers", keys}, display).exitCode == 0;
    }

    bool arrangePanels(const std::vector<uint32_t>& inPanels) {
        return stepPanelsUntilMoved(*probe, display, inPanels);
    }

    // Ctrl+Alt+E, again if the Explorer does not come: a window manager may still hold the
    // keyboard a moment after it started or after the Explorer went.
    std::optional<uint32_t> showExplorer() {
        std::optional<uint32_t> explorer;
        for (int attempt = 0; attempt < 5 && !explorer; ++attempt) {
            pressKeys("ctrl+alt+e");
            waitUntil([&] { return (explorer = explorerWindow()).has_value(); }, 3s, probe.get());
        }
        return explorer;
    }

    std::optional<uint32_t> explorerWindow() {
        const auto pid = program->processId();
        for (const uint32_t window : probe->clientList()) {
            if (probe->netWmPid(window) != pid || !probe->isViewable(window)) {
                continue;
            }
            const QString title = QString::fromStdString(probe->title(window));
            for (const SidebarItem& item : SidebarItem::allCases()) {
                if (title == ExplorerView::navigationTitle(item, 0)) {
                    return window;
                }
            }
        }
        return std::nullopt;
    }

    // The middle of a window's client area on the screen.
    std::optional<QPoint> middleOf(uint32_t window) {
        const auto rect = probe->clientRect(window);
        if (!rect) {
            return std::nullopt;
        }
        return QPoint(rect->x + rect->width / 2, rect->y + rect->height / 2);
    }

    std::unique_ptr<WindowManagerSession> session;
    std::string display;
    std::unique_ptr<X11Probe> probe;
    std::unique_ptr<ProgramUnderTest> program;
    std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_P(WindowManagersX11Test, TheLayerDimsWhatLiesOutsideThePanelsAndNothingOfOurs) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));

    // Two windows for the panels; two dialogs, which no panel takes, white on the right: one
    // as it is, one kept above the others by the person.
    const uint32_t first =
        startClient({"--title", "Panel one", "--geometry", "400x300+100+200", "--color", "c62828"})
            .window();
    const uint32_t second =
        startClient({"--title", "Panel two", "--geometry", "400x300+550+200", "--color", "2e7d32"})
            .window();
    const uint32_t outside = startClient({"--title", "Outside", "--type", "dialog", "--geometry",
                                          "220x160+1300+560", "--color", "ffffff"})
                                 .window();
    TestClient& keptAbove = startClient({"--title", "Kept above", "--type", "dialog", "--geometry",
                                         "220x160+1300+780", "--color", "ffffff"});
    keptAbove.send("above 0");
    const uint32_t above = keptAbove.window();
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<std::string> states = probe->netWmState(above);
            return std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE") != states.end();
        },
        5s, probe.get()))
        << wm << " did not keep the window above";

    ASSERT_TRUE(startProgram()) << program->logText().toStdString();
    ASSERT_TRUE(arrangePanels({first, second})) << probe->describeStacking();

    const std::string shots = "x11-window-manager-" + wm;
    const auto outsidePoint = middleOf(outside);
    const auto abovePoint = middleOf(above);
    const auto panelPoint = middleOf(first);
    ASSERT_TRUE(outsidePoint && abovePoint && panelPoint);
    // What a person sees with the panels up: the window outside dimmed, the one kept above and
    // the panel's window as they are.
    // The panels' windows may share one panel: the one in front shows there.
    const auto panelsRight = [&](const QImage& screen) {
        const QRgb panel = screen.pixel(*panelPoint);
        return brightest(screen.pixel(*outsidePoint)) < 0xe0 &&
               nearColour(screen.pixel(*abovePoint), kWhite) &&
               (nearColour(panel, 0xc62828) || nearColour(panel, 0x2e7d32));
    };
    {
        ScreenWatch screen(shots + "-panels", display);
        EXPECT_TRUE(waitUntil([&] { return screen.take() && panelsRight(screen.picture()); }, 15s,
                              probe.get()))
            << wm << ": outside "
            << QColor(screen.picture().pixel(*outsidePoint)).name().toStdString() << ", kept above "
            << QColor(screen.picture().pixel(*abovePoint)).name().toStdString() << ", panel "
            << QColor(screen.picture().pixel(*panelPoint)).name().toStdString() << "\n"
            << probe->describeStacking();
    }

    // The Explorer in front of the dimming: the screen shows what it holds itself, and that is
    // the Explorer's own picture. A window just shown holds, until it paints, what the screen
    // showed under it, and while it fades in the screen shows what lies behind it: the screen
    // then agrees with the window's pixels without any Explorer on it.
    const QImage beforeExplorer = grabScreen(std::nullopt, display);
    ASSERT_FALSE(beforeExplorer.isNull());
    const std::optional<uint32_t> explorer = showExplorer();
    ASSERT_TRUE(explorer) << wm << ": no Explorer";
    const auto explorerRect = probe->clientRect(*explorer);
    ASSERT_TRUE(explorerRect);
    // A point of its sidebar, one of its content, and those where the panels' chrome lies
    // under it: just outside the panels' windows, where the layer draws their frames.
    const QRect explorerArea(explorerRect->x, explorerRect->y, explorerRect->width,
                             explorerRect->height);
    std::vector<QPoint> inside{
        QPoint(explorerRect->x + 60, explorerRect->y + explorerRect->height / 2),
        QPoint(explorerRect->x + explorerRect->width * 2 / 3,
               explorerRect->y + explorerRect->height / 2)};
    for (const uint32_t window : {first, second}) {
        if (const auto frame = probe->frameRect(window)) {
            const int middleY = frame->y + frame->height / 2;
            for (const QPoint& point :
                 {QPoint(frame->x - 5, middleY), QPoint(frame->x + frame->width + 4, middleY),
                  QPoint(frame->x + frame->width / 2, frame->y - 5)}) {
                if (explorerArea.adjusted(4, 4, -4, -4).contains(point)) {
                    inside.push_back(point);
                }
            }
        }
    }
    const auto explorerUndimmed = [&](const QImage& screen) {
        return probe->opacity(*explorer) == 1.0 &&
               std::all_of(inside.begin(), inside.end(), [&](const QPoint& point) {
                   const auto own = probe->ownPixel(*explorer, point.x(), point.y());
                   if (!own) {
                       return false;
                   }
                   const int colour = static_cast<int>(*own & 0xffffff);
                   return !nearColour(beforeExplorer.pixel(point), colour, 12) &&
                          nearColour(screen.pixel(point), colour, 12);
               });
    };
    const auto shownAgainstOwn = [&](const QImage& screen) {
        std::string text;
        for (const QPoint& point : inside) {
            const auto own = probe->ownPixel(*explorer, point.x(), point.y());
            text += "(" + std::to_string(point.x()) + ", " + std::to_string(point.y()) + ") " +
                    QColor(screen.pixel(point)).name().toStdString() + " where it holds " +
                    QColor(static_cast<QRgb>(own.value_or(0))).name().toStdString() +
                    " and the screen showed " +
                    QColor(beforeExplorer.pixel(point)).name().toStdString() + " before; ";
        }
        return text + "opacity " + std::to_string(probe->opacity(*explorer));
    };
    {
        ScreenWatch screen(shots + "-explorer", display);
        EXPECT_TRUE(waitUntil([&] { return screen.take() && explorerUndimmed(screen.picture()); },
                              15s, probe.get()))
            << wm << ": the Explorer shows " << shownAgainstOwn(screen.picture()) << "\n"
            << probe->describeStacking();
    }

    // Once the Explorer went, the window outside is dimmed again.
    pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return !explorerWindow().has_value(); }, 10s, probe.get()));
    {
        ScreenWatch screen(shots + "-after-explorer", display);
        EXPECT_TRUE(waitUntil([&] { return screen.take() && panelsRight(screen.picture()); }, 15s,
                              probe.get()))
            << wm << ": outside "
            << QColor(screen.picture().pixel(*outsidePoint)).name().toStdString() << "\n"
            << probe->describeStacking();
    }

    // The keyboard passed on to the window outside without a raise, as xfwm4 passes it on when
    // a window closes, then a click into a panel's window: the window manager's restack of its
    // whole list carries the window outside along, and the layer goes back in front of it.
    // (Metacity, mutter and kwin_x11 raise the window they give the keyboard to: there it shows
    // undimmed as one clicked.)
    if (wm == "metacity" || wm == "mutter" || wm == "kwin_x11") {
        return;
    }
    ASSERT_EQ(runCommand("xdotool", {"windowfocus", "--sync", QString::number(outside)}, display)
                  .exitCode,
              0);
    ASSERT_TRUE(waitUntil([&] { return probe->activeWindow() == outside; }, 5s, probe.get()))
        << wm << " did not make the window outside active";
    ASSERT_EQ(runCommand("xdotool",
                         {"mousemove", QString::number(panelPoint->x()),
                          QString::number(panelPoint->y()), "click", "1"},
                         display)
                  .exitCode,
              0);
    ASSERT_TRUE(waitUntil(
        [&] {
            const uint32_t active = probe->activeWindow();
            return active == first || active == second;
        },
        5s, probe.get()))
        << wm << ": the click did not activate the panel's window";
    {
        ScreenWatch screen(shots + "-after-click", display);
        EXPECT_TRUE(waitUntil([&] { return screen.take() && panelsRight(screen.picture()); }, 15s,
                              probe.get()))
            << wm << ": after the click into the panel, outside "
            << QColor(screen.picture().pixel(*outsidePoint)).name().toStdString() << "\n"
            << probe->describeStacking();
    }
}

// The window managers of the desktops people use and the light ones, each named in the tests'
// names.
const auto kEveryWindowManager = ::testing::Values("openbox", "icewm", "fluxbox", "xfwm4", "marco",
                                                   "metacity", "mutter", "kwin_x11");

std::string windowManagerName(const ::testing::TestParamInfo<const char*>& info) {
    return info.param;
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, WindowManagersX11Test, kEveryWindowManager,
                         windowManagerName);

// A switch to another virtual desktop, a window opened there, and back: the window manager maps
// the first desktop's frames again and restacks them, and the dimming stays whole over the window
// outside the panels. Xfwm4 and marco left the layer behind every frame, the desktop undimmed.
class DesktopSwitchX11Test : public WindowManagersX11Test {};

TEST_P(DesktopSwitchX11Test, TheDimmingIsWholeAfterASwitchToAnotherDesktopAndBack) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));
    ASSERT_EQ(runCommand("wmctrl", {"-n", "2"}, display).exitCode, 0);
    // Two desktops, one line each.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string desktops = runCommand("wmctrl", {"-d"}, display).output;
            return std::count(desktops.begin(), desktops.end(), '\n') >= 2;
        },
        5s, probe.get()));
    const uint32_t first =
        startClient({"--title", "Panel one", "--geometry", "400x300+100+200", "--color", "c62828"})
            .window();
    const uint32_t outside = startClient({"--title", "Outside", "--type", "dialog", "--geometry",
                                          "220x160+1300+560", "--color", "ffffff"})
                                 .window();
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();
    ASSERT_TRUE(arrangePanels({first})) << probe->describeStacking();
    const auto outsidePoint = middleOf(outside);
    const auto panelPoint = middleOf(first);
    ASSERT_TRUE(outsidePoint && panelPoint);
    const auto dimmedAround = [&](const QImage& screen) {
        return brightest(screen.pixel(*outsidePoint)) < 0xe0 &&
               nearColour(screen.pixel(*panelPoint), 0xc62828);
    };
    const std::string shots = "x11-window-manager-" + wm + "-desktop-switch";
    {
        ScreenWatch screen(shots + "-before", display);
        ASSERT_TRUE(waitUntil([&] { return screen.take() && dimmedAround(screen.picture()); }, 15s,
                              probe.get()))
            << wm << ": not dimmed before the switch\n"
            << probe->describeStacking();
    }

    const auto showDesktop = [&](int index) {
        return runCommand("wmctrl", {"-s", QString::number(index)}, display).exitCode == 0 &&
               waitUntil([&] { return probe->currentDesktop() == uint32_t(index); }, 5s,
                         probe.get());
    };
    ASSERT_TRUE(showDesktop(1)) << wm;
    // A window opened there goes into a panel there.
    TestClient& there =
        startClient({"--title", "There", "--geometry", "400x300+600+300", "--color", "2e7d32"});
    const auto opened = probe->clientRect(there.window());
    waitUntil([&] { return probe->clientRect(there.window()) != opened; }, 5s, probe.get());
    ASSERT_TRUE(showDesktop(0)) << wm;

    ScreenWatch screen(shots + "-after", display);
    EXPECT_TRUE(waitUntil([&] { return screen.take() && dimmedAround(screen.picture()); }, 15s,
                          probe.get()))
        << wm << ": after the switch and back, outside "
        << QColor(screen.picture().pixel(*outsidePoint)).name().toStdString() << ", panel "
        << QColor(screen.picture().pixel(*panelPoint)).name().toStdString() << "\n"
        << probe->describeStacking();
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, DesktopSwitchX11Test,
                         ::testing::Values("xfwm4", "marco"), windowManagerName);

// The overlap markers (drawn on an unmanaged overlay of ours, in front of the panels' windows)
// stand behind the Explorer and its backdrop, as every window of the panels' layer does, at the
// first showing and at a later one. Fluxbox leaves an unmanaged window in front of the frames it
// raises: the overlay, raised to the top for the markers, stayed in front of both.
class MarkersUnderExplorerX11Test : public WindowManagersX11Test {};

// The markers' orange, in the light and the dark appearance.
bool isMarkerColour(QRgb pixel) {
    return nearColour(pixel, 0xf58c00, 14) || nearColour(pixel, 0xff9b14, 14);
}

TEST_P(MarkersUnderExplorerX11Test, TheExplorerAndItsBackdropStandInFrontOfTheMarkers) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));
    // Two windows that will not be made narrower than the screen: no arrangement widens around
    // them, each sticks out of its panel in any of them, and the markers line the panels' sides.
    const QStringList wide{"--min-size", "1700x500", "--enforce-hints"};
    const uint32_t first = startClient(QStringList{"--title", "Panel one", "--geometry",
                                                   "1700x500+60+200", "--color", "c62828"} +
                                       wide)
                               .window();
    const uint32_t second = startClient(QStringList{"--title", "Panel two", "--geometry",
                                                    "1700x500+500+260", "--color", "2e7d32"} +
                                        wide)
                                .window();
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();

    // The panels up; where the markers show, read along each marker from the screen where the
    // windows lie (a window manager's taskbar may hold orange too).
    const std::string shots = "x11-window-manager-" + wm + "-markers";
    std::vector<QPoint> markers;
    {
        ScreenWatch screen(shots, display);
        const auto found = [&] {
            markers.clear();
            const QImage& picture = screen.picture();
            QRect windows;
            for (const uint32_t window : {first, second}) {
                if (const auto frame = probe->frameRect(window)) {
                    windows |= QRect(frame->x, frame->y, frame->width, frame->height);
                }
            }
            windows &= picture.rect();
            for (int x = windows.left(); x <= windows.right(); ++x) {
                for (int y = windows.top(); y <= windows.bottom(); y += 4) {
                    if (isMarkerColour(picture.pixel(x, y))) {
                        markers.emplace_back(x, y);
                    }
                }
            }
            return markers.size() > 40;
        };
        // The same markers on three screenshots in a row: while the windows move into their
        // panels the markers come and go.
        std::vector<QPoint> before;
        int same = 0;
        const auto settled = [&] {
            if (!screen.take()) {
                return false;
            }
            before = markers;
            same = found() && markers == before ? same + 1 : 0;
            return same >= 2;
        };
        bool shown = false;
        for (int press = 0; press < 6 && !shown; ++press) {
            pressKeys("ctrl+alt+p");
            shown = waitUntil(settled, 3s, probe.get());
        }
        ASSERT_TRUE(shown) << wm << ": no overlap markers on the screen\n"
                           << probe->describeStacking();
    }

    for (int showing = 1; showing <= 2; ++showing) {
        const std::optional<uint32_t> explorer = showExplorer();
        ASSERT_TRUE(explorer) << wm << ": no Explorer";
        const auto frame = probe->frameRect(*explorer);
        const auto client = probe->clientRect(*explorer);
        ASSERT_TRUE(frame && client);
        // Inside the Explorer the screen shows the Explorer's own pixels; elsewhere the backdrop
        // lies over the markers, and none shows its plain orange.
        const QRect inFrame =
            QRect(frame->x, frame->y, frame->width, frame->height).adjusted(-2, -2, 2, 2);
        const QRect inside =
            QRect(client->x, client->y, client->width, client->height).adjusted(4, 4, -4, -4);
        const auto covered = [&](const QImage& screen, std::string* why) {
            if (probe->opacity(*explorer) != 1.0) {
                return false;
            }
            int shown = 0;
            for (const QPoint& point : markers) {
                const QRgb pixel = screen.pixel(point);
                if (inside.contains(point)) {
                    const auto own = probe->ownPixel(*explorer, point.x(), point.y());
                    if (!own || !nearColour(pixel, static_cast<int>(*own & 0xffffff), 12)) {
                        ++shown;
                        if (why && shown == 1) {
                            *why = "inside the Explorer at (" + std::to_string(point.x()) + ", " +
                                   std::to_string(point.y()) + ") " +
                                   QColor(pixel).name().toStdString() + " where it holds " +
                                   QColor(static_cast<QRgb>(own.value_or(0))).name().toStdString();
                        }
                    }
                } else if (!inFrame.contains(point) && isMarkerColour(pixel)) {
                    ++shown;
                    if (why && shown == 1) {
                        *why = "outside the Explorer at (" + std::to_string(point.x()) + ", " +
                               std::to_string(point.y()) + ") the plain marker " +
                               QColor(pixel).name().toStdString();
                    }
                }
            }
            if (why) {
                *why += "; " + std::to_string(shown) + " of " + std::to_string(markers.size()) +
                        " marker points show through";
            }
            return shown == 0;
        };
        ASSERT_TRUE(std::any_of(markers.begin(), markers.end(),
                                [&](const QPoint& point) { return inside.contains(point); }))
            << wm << ": no marker under the Explorer to look at";
        ASSERT_TRUE(std::any_of(markers.begin(), markers.end(),
                                [&](const QPoint& point) { return !inFrame.contains(point); }))
            << wm << ": no marker beside the Explorer to look at";
        {
            ScreenWatch screen(shots + "-explorer-" + std::to_string(showing), display);
            const bool ok =
                waitUntil([&] { return screen.take() && covered(screen.picture(), nullptr); }, 15s,
                          probe.get());
            std::string why;
            if (!ok) {
                covered(screen.picture(), &why);
            }
            EXPECT_TRUE(ok) << wm << ", showing " << showing << ": " << why << "\n"
                            << probe->describeStacking();
        }
        // Once the Explorer went, the markers show in front of the panels' windows again.
        pressKeys("Escape");
        ASSERT_TRUE(waitUntil([&] { return !explorerWindow().has_value(); }, 10s, probe.get()));
        ScreenWatch screen(shots + "-after-explorer-" + std::to_string(showing), display);
        EXPECT_TRUE(waitUntil(
            [&] {
                return screen.take() &&
                       std::all_of(markers.begin(), markers.end(), [&](const QPoint& point) {
                           return isMarkerColour(screen.picture().pixel(point));
                       });
            },
            15s, probe.get()))
            << wm << ", after showing " << showing << ": the markers do not show again\n"
            << probe->describeStacking();
    }
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, MarkersUnderExplorerX11Test, kEveryWindowManager,
                         windowManagerName);

// The program raises the Explorer and its backdrop to show them, which is no call for the
// person's attention. Icewm takes a raise of a window that has not the keyboard for one, and its
// taskbar then lists the window that asks for it, also the backdrop that is kept out of
// taskbars; a press on that entry took the Explorer away. Neither asks for attention, at the
// first showing (the backdrop is mapped) or a later one (it was parked in between).
class ExplorerAttentionX11Test : public WindowManagersX11Test {};

TEST_P(ExplorerAttentionX11Test, ShowingTheExplorerAsksForNoAttention) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));
    startClient({"--title", "Other program", "--geometry", "400x300+100+200"});
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();

    const auto hasState = [&](uint32_t window, const char* state) {
        const std::vector<std::string> states = probe->netWmState(window);
        return std::find(states.begin(), states.end(), state) != states.end();
    };
    // The program's windows the window manager lists, with what it says of them.
    const auto ours = [&] {
        std::vector<uint32_t> windows;
        for (const uint32_t window : probe->clientList()) {
            if (probe->netWmPid(window) == program->processId()) {
                windows.push_back(window);
            }
        }
        return windows;
    };
    const auto describe = [&] {
        std::string text;
        for (const uint32_t window : ours()) {
            text += "\"" + probe->title(window) + "\":";
            for (const std::string& state : probe->netWmState(window)) {
                text += " " + state;
            }
            text += "; ";
        }
        return text;
    };
    // The backdrop of the first showing, kept while hidden, and what the program asked of the
    // window manager from its hiding on.
    uint32_t keptBackdrop = 0;
    std::unique_ptr<RootEventLog> events;
    for (int showing = 1; showing <= 2; ++showing) {
        const std::optional<uint32_t> explorer = showExplorer();
        ASSERT_TRUE(explorer) << wm << ": no Explorer";
        // The backdrop is up too: a window of ours out of taskbars, on screen.
        uint32_t backdrop = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::vector<uint32_t> windows = ours();
                const auto found =
                    std::find_if(windows.begin(), windows.end(), [&](uint32_t window) {
                        return probe->isViewable(window) &&
                               hasState(window, "_NET_WM_STATE_SKIP_TASKBAR");
                    });
                backdrop = found != windows.end() ? *found : 0;
                return backdrop != 0;
            },
            10s, probe.get()))
            << wm << ": no backdrop; " << describe();
        // The window manager answers a raise in its own time: a while without is what counts.
        EXPECT_FALSE(waitUntil(
            [&] {
                const std::vector<uint32_t> windows = ours();
                return std::any_of(windows.begin(), windows.end(), [&](uint32_t window) {
                    return hasState(window, "_NET_WM_STATE_DEMANDS_ATTENTION");
                });
            },
            2s, probe.get()))
            << wm << ", showing " << showing << ": " << describe();
        // Icewm asks for attention at every raise of a window without the keyboard, which the
        // program withdraws at once; a taskbar's button flashes meanwhile, and the wait above
        // sees it only now and then. The backdrop, kept just behind the Explorer, is not raised.
        if (events) {
            EXPECT_EQ(backdrop, keptBackdrop) << wm << ": the backdrop was made anew";
            EXPECT_EQ(events->requests(keptBackdrop, "_NET_RESTACK_WINDOW"), 0)
                << wm << ", showing " << showing << ": the backdrop was raised\n"
                << probe->describeStacking();
        }
        pressKeys("Escape");
        ASSERT_TRUE(waitUntil([&] { return !explorerWindow().has_value(); }, 10s, probe.get()));
        keptBackdrop = backdrop;
        events = std::make_unique<RootEventLog>(display);
    }
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, ExplorerAttentionX11Test,
                         ::testing::Values("openbox", "icewm", "fluxbox"), windowManagerName);

// The Explorer opens where it was hidden. Marco (as metacity) hands a window it lets go back at
// its frame's corner, which stood the Explorer higher and more to the left by its frame at each
// showing, until it reached the screen's edge.
class ExplorerPlaceX11Test : public WindowManagersX11Test {};

TEST_P(ExplorerPlaceX11Test, TheExplorerOpensAgainWhereItWas) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm, /*compositor*/ false));
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();

    std::optional<Rect> first;
    for (int showing = 1; showing <= 3; ++showing) {
        const std::optional<uint32_t> explorer = showExplorer();
        ASSERT_TRUE(explorer) << wm << ": no Explorer";
        // The window manager places it once it maps it: where it stands once it has a frame.
        std::optional<Rect> place;
        ASSERT_TRUE(waitUntil(
            [&] {
                place = probe->frameRect(*explorer);
                return place && probe->clientRect(*explorer) != place;
            },
            5s, probe.get()));
        place = probe->clientRect(*explorer);
        ASSERT_TRUE(place);
        if (!first) {
            first = place;
        } else {
            EXPECT_EQ(*place, *first) << wm << ", showing " << showing;
        }
        pressKeys("Escape");
        ASSERT_TRUE(waitUntil([&] { return !explorerWindow().has_value(); }, 10s, probe.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, ExplorerPlaceX11Test,
                         ::testing::Values("openbox", "marco"), windowManagerName);

// A window that opens once the Explorer went takes the keyboard, as it does without the program.
// The Explorer's backdrop stays mapped while hidden (shaped to nothing); kept above the others
// over the whole screen, marco counted it as covering every window that opened and gave none of
// them the keyboard.
class NewWindowFocusX11Test : public WindowManagersX11Test {};

TEST_P(NewWindowFocusX11Test, AWindowOpenedAfterTheExplorerWentTakesTheKeyboard) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));
    const uint32_t first =
        startClient({"--title", "First", "--geometry", "400x300+100+200"}).window();
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();

    const std::optional<uint32_t> explorer = showExplorer();
    ASSERT_TRUE(explorer) << wm << ": no Explorer";
    pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return !explorerWindow().has_value(); }, 10s, probe.get()));
    // The keyboard with another program's window, as a person leaves it with a click.
    ASSERT_EQ(runCommand("xdotool", {"windowactivate", "--sync", QString::number(first)}, display)
                  .exitCode,
              0);
    ASSERT_TRUE(waitUntil([&] { return probe->activeWindow() == first; }, 5s, probe.get()));

    const uint32_t opened =
        startClient({"--title", "Opened", "--geometry", "400x300+700+300"}).window();
    EXPECT_TRUE(waitUntil([&] { return probe->activeWindow() == opened; }, 5s, probe.get()))
        << wm << ": the keyboard is with " << probe->title(probe->activeWindow()) << "\n"
        << probe->describeStacking();
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, NewWindowFocusX11Test,
                         ::testing::Values("openbox", "marco"), windowManagerName);

// The window in front, as the program lists the windows, is the one the X server stacks in
// front, the one a person sees: fluxbox keeps its announced stacking list in the order its
// windows were mapped, so a window brought forward by an activation stayed listed behind the
// one opened after it, and the panels' buttons acted on a window hidden behind it.
class WindowInFrontX11Test : public WindowManagersX11Test {};

TEST_P(WindowInFrontX11Test, TheWindowListPutsFirstTheWindowTheServerShowsInFront) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm, /*compositor*/ false));
    const uint32_t first =
        startClient({"--title", "First", "--geometry", "400x300+100+200"}).window();
    const uint32_t second =
        startClient({"--title", "Second", "--geometry", "400x300+300+250"}).window();
    std::string error;
    const auto desktop = platform::x11::X11Desktop::open(display, &error);
    ASSERT_TRUE(desktop) << error;
    const auto listedInFront = [&](uint32_t front, uint32_t back) {
        desktop->processPendingEvents();
        const std::vector<uint32_t> list = desktop->clientWindows();
        const auto frontAt = std::find(list.begin(), list.end(), front);
        const auto backAt = std::find(list.begin(), list.end(), back);
        return frontAt != list.end() && backAt != list.end() && frontAt < backAt;
    };
    const auto shownInFront = [&](uint32_t front, uint32_t back) {
        return probe->isInFront(probe->topLevel(front), probe->topLevel(back));
    };
    ASSERT_TRUE(waitUntil([&] { return shownInFront(second, first); }, 5s, probe.get()))
        << probe->describeStacking();
    ASSERT_TRUE(waitUntil([&] { return listedInFront(second, first); }, 5s, probe.get()))
        << wm << ": the window opened last is not listed in front";

    // Brought forward as a tray entry brings it, by an activation the window manager carries
    // out with a raise; then the other way round again.
    for (const auto& [front, back] : {std::pair{first, second}, std::pair{second, first}}) {
        ASSERT_EQ(
            runCommand("xdotool", {"windowactivate", QString::number(front)}, display).exitCode, 0);
        ASSERT_TRUE(waitUntil([&] { return shownInFront(front, back); }, 5s, probe.get()))
            << wm << " did not raise the window it activated\n"
            << probe->describeStacking();
        EXPECT_TRUE(waitUntil([&] { return listedInFront(front, back); }, 5s, probe.get()))
            << wm << ": \"" << probe->title(front) << "\" stands in front and is listed behind\n"
            << probe->describeStacking();
    }
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, WindowInFrontX11Test, kEveryWindowManager,
                         windowManagerName);

// Where the window manager shows every window it does not manage in front of all it manages
// (metacity, mutter), the layer is cut around a window that belongs in front of it, another
// program's or our own: around what the window shows, its client and the frame's visible parts.
// Metacity's frame window is larger by invisible borders for resizing (some 26 px a side); a hole
// cut for the whole frame window chopped the panels' outlines, trays and buttons that lay under
// them.
class CutAroundWindowInFrontX11Test : public WindowManagersX11Test {
protected:
    // Two windows in panels, and the program's desktop layer (`layer`) around them.
    ::testing::AssertionResult startWithTwoPanels() {
        const uint32_t first = startClient({"--title", "Panel one", "--geometry", "400x300+100+200",
                                            "--color", "c62828"})
                                   .window();
        const uint32_t second = startClient({"--title", "Panel two", "--geometry",
                                             "400x300+550+200", "--color", "2e7d32"})
                                    .window();
        if (!startProgram()) {
            return ::testing::AssertionFailure() << program->logText().toStdString();
        }
        if (!arrangePanels({first, second})) {
            return ::testing::AssertionFailure() << probe->describeStacking();
        }
        layer = program->topLevelTitled("Quorvane desktop layer");
        if (!layer) {
            return ::testing::AssertionFailure() << "no desktop layer";
        }
        return ::testing::AssertionSuccess();
    }

    // Whether the layer is cut where `shown` lies and holds just outside it on each side, within
    // the frame window's invisible borders.
    ::testing::AssertionResult cutAround(const Rect& shown) {
        const QRect visible(shown.x, shown.y, shown.width, shown.height);
        constexpr int kOutside = 6;
        const std::vector<QPoint> around{QPoint(visible.left() - kOutside, visible.center().y()),
                                         QPoint(visible.right() + kOutside, visible.center().y()),
                                         QPoint(visible.center().x(), visible.top() - kOutside),
                                         QPoint(visible.center().x(), visible.bottom() + kOutside)};
        const auto layerAt = [&](const QPoint& point) {
            return probe->shapeHolds(*layer, point.x(), point.y());
        };
        const auto cutRight = [&] {
            return layerAt(visible.center()) == std::optional<bool>(false) &&
                   std::all_of(around.begin(), around.end(), [&](const QPoint& point) {
                       return layerAt(point) == std::optional<bool>(true);
                   });
        };
        if (waitUntil(cutRight, 10s, probe.get())) {
            return ::testing::AssertionSuccess();
        }
        std::string seen;
        for (const QPoint& point : around) {
            const auto holds = layerAt(point);
            seen += "(" + std::to_string(point.x()) + ", " + std::to_string(point.y()) + ") " +
                    (holds ? (*holds ? "dimmed" : "cut") : "unknown") + "; ";
        }
        return ::testing::AssertionFailure()
               << "around the window, shown at " << shown << ": " << seen << "in its middle "
               << (layerAt(visible.center()).value_or(true) ? "dimmed" : "cut") << "\n"
               << probe->describeStacking();
    }

    std::optional<uint32_t> layer;
};

TEST_P(CutAroundWindowInFrontX11Test, TheLayerIsCutAroundWhatTheWindowShows) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));
    ASSERT_TRUE(startWithTwoPanels());

    // Opened while the layer is up: it belongs in front of it, outside the panels.
    const uint32_t front = startClient({"--title", "In front", "--type", "dialog", "--geometry",
                                        "240x160+1280+620", "--color", "ffffff"})
                               .window();
    // Framed and placed by the window manager, which tells the frame's visible parts.
    std::optional<Rect> shown;
    ASSERT_TRUE(waitUntil(
        [&] {
            shown = probe->frameRect(front);
            const auto client = probe->clientRect(front);
            return shown && client && shown != client && probe->isViewable(front) &&
                   probe->topLevel(front) != front;
        },
        5s, probe.get()))
        << probe->describeStacking();
    EXPECT_TRUE(cutAround(*shown)) << wm;
    saveScreenshot("x11-window-manager-" + wm + "-cut-around-window-in-front", display);
}

// The same for the program's own framed window: the Explorer, without its backdrop (its focus
// switch off), so that the layer shows around it.
TEST_P(CutAroundWindowInFrontX11Test, TheLayerIsCutAroundWhatTheExplorerShows) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));
    qvncore::SettingsGroup& focus = SettingsManager::shared().getGroup(
        qvncore::CategoryType::personalization, qvncore::SettingsGroupType::explorerFocus);
    if (focus.toggledOn()) {
        ASSERT_TRUE(focus.toggle());
    }
    ASSERT_TRUE(startWithTwoPanels());

    const std::optional<uint32_t> explorer = showExplorer();
    ASSERT_TRUE(explorer) << wm << ": no Explorer";
    // Framed by the window manager, which tells the frame's visible parts.
    std::optional<Rect> shown;
    ASSERT_TRUE(waitUntil(
        [&] {
            shown = probe->frameRect(*explorer);
            return shown && shown != probe->clientRect(*explorer) &&
                   probe->topLevel(*explorer) != *explorer;
        },
        5s, probe.get()))
        << probe->describeStacking();
    EXPECT_TRUE(cutAround(*shown)) << wm;
    saveScreenshot("x11-window-manager-" + wm + "-cut-around-explorer", display);
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, CutAroundWindowInFrontX11Test,
                         ::testing::Values("metacity", "mutter"), windowManagerName);

// A window that draws its own title bar and an invisible shadow around it (Chromium), brought
// forward in its panel, comes in front of the layer: the layer is cut around its body, not its
// shadow. The shadow is transparent, and the hole cut for the whole X window showed the desktop
// behind it, undimmed, around the window, over the panel's outline and the top of its tray.
class CutAroundOwnShadowX11Test : public CutAroundWindowInFrontX11Test {};

TEST_P(CutAroundOwnShadowX11Test, TheLayerIsCutAroundTheBodyNotTheShadow) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));
    const uint32_t shadowed =
        startClient({"--title", "Shadowed", "--undecorated", "--gtk-frame-extents", "16,16,10,32",
                     "--geometry", "560x420+100+200", "--color", "c62828"})
            .window();
    const uint32_t plain =
        startClient({"--title", "Plain", "--geometry", "400x300+700+200", "--color", "2e7d32"})
            .window();
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();
    ASSERT_TRUE(arrangePanels({shadowed, plain}));
    layer = program->topLevelTitled("Quorvane desktop layer");
    ASSERT_TRUE(layer) << "no desktop layer";

    // Brought forward as its tray entry brings it: activated, and raised by the window manager.
    ASSERT_EQ(
        runCommand("xdotool", {"windowactivate", QString::number(shadowed)}, display).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return probe->activeWindow() == shadowed; }, 5s, probe.get()))
        << wm << ": the keyboard is with " << probe->title(probe->activeWindow());
    const Rect frame = probe->frameRect(shadowed).value_or(Rect{});
    EXPECT_TRUE(cutAround(Rect{frame.x + 16, frame.y + 10, frame.width - 32, frame.height - 42}))
        << wm << ": the window's X window at " << frame;
    saveScreenshot("x11-window-manager-" + wm + "-cut-around-own-shadow", display);
}

// kwin_x11 brings the window activated here in front of the layer; under metacity and mutter,
// which cut the layer the same way, a window activated by another program stays behind it.
INSTANTIATE_TEST_SUITE_P(EachWindowManager, CutAroundOwnShadowX11Test,
                         ::testing::Values("kwin_x11"), windowManagerName);

// A window that draws its own title bar and shadow, as Chromium does (_GTK_FRAME_EXTENTS
// 16,16,10,32, dropped while it is minimised and set again once it is shown), fills its panel
// with its body as a plain window beside it fills the other panel, and after it was minimised
// (as a thumbnail does) and the program quit, it stands where it stood. The window managers
// that know of such shadows keep the body where it is when the shadow comes back and grow the
// X window around it; the others leave the X window.
class OwnShadowX11Test : public WindowManagersX11Test {};

TEST_P(OwnShadowX11Test, AWindowWithItsOwnShadowFillsItsPanelAndGoesBackAfterAMinimise) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));
    TestClient& shadowed =
        startClient({"--title", "Shadowed", "--undecorated", "--gtk-frame-extents", "16,16,10,32",
                     "--drop-extents-while-minimized", "--extents-back-when-shown", "--geometry",
                     "560x420+100+200"});
    const uint32_t plain =
        startClient({"--title", "Plain", "--geometry", "400x300+800+200"}).window();
    const uint32_t window = shadowed.window();
    const auto extents = [&] {
        return runCommand("xprop", {"-id", QString::number(window), "_GTK_FRAME_EXTENTS"}, display)
            .output;
    };
    const auto body = [&] {
        const Rect frame = probe->frameRect(window).value_or(Rect{});
        return Rect{frame.x + 16, frame.y + 10, frame.width - 32, frame.height - 42};
    };
    ASSERT_TRUE(waitUntil([&] { return probe->frameRect(window).has_value(); }, 5s, probe.get()));
    const Rect original = *probe->frameRect(window);
    ASSERT_TRUE(startProgram()) << program->logText().toStdString();
    ASSERT_TRUE(arrangePanels({window, plain}));

    // Both panels of the row are alike: the body stands as the plain window's frame does.
    EXPECT_TRUE(waitUntil(
        [&] {
            const Rect other = probe->frameRect(plain).value_or(Rect{});
            return std::abs(body().width - other.width) <= 2 && std::abs(body().y - other.y) <= 2 &&
                   std::abs(body().height - other.height) <= 2;
        },
        10s, probe.get()))
        << wm << ": the body at " << body() << ", the plain window at "
        << probe->frameRect(plain).value_or(Rect{});
    saveScreenshot("x11-window-manager-" + wm + "-own-shadow", display);

    shadowed.send("iconify 0");
    ASSERT_TRUE(waitUntil(
        [&] { return probe->wmState(window) == 3u && extents().find("= ") == std::string::npos; },
        5s, probe.get()))
        << wm << ": minimised, without its shadow";
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(20000));
    ASSERT_TRUE(waitUntil([&] { return probe->wmState(window) == 1u; }, 5s, probe.get()))
        << wm << ": shown again at the quit";
    ASSERT_TRUE(waitUntil([&] { return extents().find("= 16, 16, 10, 32") != std::string::npos; },
                          5s, probe.get()))
        << wm << ": its shadow back";
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto frame = probe->frameRect(window);
            return frame && nearlyEqual(*frame, original);
        },
        5s, probe.get()))
        << wm << ": at " << probe->frameRect(window).value_or(Rect{}) << " instead of " << original
        << "\n"
        << program->logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, OwnShadowX11Test,
                         ::testing::Values("openbox", "icewm", "fluxbox", "xfwm4", "marco",
                                           "metacity", "mutter", "kwin_x11"),
                         windowManagerName);

// The session bus of an xfwm4 session (xfwm4 reads its settings over one) ends with the session.
// Buses left running by the sessions before held every inotify instance the user may have, until
// the bus of a new session, and xfwm4 with it, no longer started.
TEST(WindowManagerSessionTest, AnXfwm4SessionLeavesNoBusRunning) {
    auto session = std::make_unique<WindowManagerSession>("xfwm4");
    const std::string display = session->display();
    ASSERT_FALSE(display.empty()) << "xfwm4 did not start";
    std::optional<int32_t> pid;
    {
        X11Probe probe(display);
        ASSERT_TRUE(
            waitUntil([&] { return (pid = probe.windowManagerPid()).has_value(); }, 10s, &probe));
    }
    // The bus xfwm4 was given.
    std::ifstream environment("/proc/" + std::to_string(*pid) + "/environ");
    const std::string prefix = "DBUS_SESSION_BUS_ADDRESS=";
    QString bus;
    for (std::string entry; std::getline(environment, entry, '\0');) {
        if (entry.starts_with(prefix)) {
            bus = QString::fromStdString(entry.substr(prefix.size()));
        }
    }
    ASSERT_FALSE(bus.isEmpty()) << "xfwm4 has no session bus";
    const auto answers = [&] {
        return runCommand("dbus-send",
                          {"--bus=" + bus, "--dest=org.freedesktop.DBus", "--type=method_call",
                           "--print-reply", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"})
                   .exitCode == 0;
    };
    ASSERT_TRUE(answers()) << "the bus at " << bus.toStdString() << " does not answer";

    session.reset();
    EXPECT_TRUE(waitUntil([&] { return !answers(); }, 10s))
        << "the bus at " << bus.toStdString() << " still answers after the session";
}

// The first save's dialog, asked for by its hotkey while the Explorer has the keyboard: it takes
// the keyboard as it shows, and Return presses "Continue to Save", the button it draws as the
// default, never the support link above it. The program runs as on an Xfce desktop, whose Qt
// theme lets Return press the button that has the focus; a browser of the test's own notes
// whether the link was followed.
class DialogKeyboardX11Test : public WindowManagersX11Test {};

TEST_P(DialogKeyboardX11Test, TheFirstSavesDialogTakesTheKeyboardAndReturnSaves) {
    const std::string wm = GetParam();
    ASSERT_TRUE(startSession(wm));
    // icewm holds Ctrl+Alt+S for itself (its key file opens a web page with it), so the program
    // cannot take it there: the person records another combination for the save.
    const QString saveKeys = wm == "icewm" ? "ctrl+alt+shift+s" : "ctrl+alt+s";
    if (wm == "icewm") {
        SettingsManager::shared()
            .getSetting(qvncore::CategoryType::personalization, qvncore::SettingsGroupType::hotkeys,
                        qvncore::ApplicationSettingKey::saveWorkspaceHotkey)
            .setValue<std::string>("Ctrl+Alt+Shift+S");
    }
    const QString bin = homePath() + "/bin";
    const QString opened = homePath() + "/browser-opened";
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const char* name : {"xdg-open", "x-www-browser", "sensible-browser"}) {
        QFile browser(bin + "/" + name);
        ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
        browser.write(("#!/bin/sh\necho \"$@\" >>'" + opened + "'\n").toUtf8());
        browser.close();
        browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_TRUE(startProgram({{"XDG_CURRENT_DESKTOP", "XFCE"},
                              {"PATH", bin + ":" + qEnvironmentVariable("PATH")},
                              {"BROWSER", bin + "/x-www-browser"},
                              {"DEFAULT_BROWSER", bin + "/x-www-browser"}}))
        << program->logText().toStdString();

    const std::optional<uint32_t> explorer = showExplorer();
    ASSERT_TRUE(explorer) << wm << ": no Explorer";
    ASSERT_TRUE(waitUntil([&] { return probe->activeWindow() == *explorer; }, 5s, probe.get()))
        << wm << ": the Explorer did not get the keyboard";

    // The dialog is told by its size: 560 by 360, with the same margin for its shadow all round.
    const auto dialogShown = [&]() -> std::optional<uint32_t> {
        for (const uint32_t window : probe->clientList()) {
            const auto rect = probe->clientRect(window);
            if (probe->netWmPid(window) == program->processId() && probe->isViewable(window) &&
                rect && rect->width >= 560 && rect->width <= 700 &&
                rect->width - rect->height == 200) {
                return window;
            }
        }
        return std::nullopt;
    };
    std::optional<uint32_t> dialog;
    for (int attempt = 0; attempt < 5 && !dialog; ++attempt) {
        pressKeys(saveKeys);
        waitUntil([&] { return (dialog = dialogShown()).has_value(); }, 3s, probe.get());
    }
    ASSERT_TRUE(dialog) << wm << ": no first-save dialog\n" << program->logText().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] { return probe->activeWindow() == *dialog && probe->inputFocus() == *dialog; }, 5s,
        probe.get()))
        << wm << ": the active window is " << probe->activeWindow() << ", the keyboard is on "
        << probe->inputFocus() << ", the dialog is " << *dialog << ", the Explorer " << *explorer;
    saveScreenshot("x11-window-manager-" + wm + "-first-save", display);

    pressKeys("Return");
    EXPECT_TRUE(program->waitForLog("workspace sound 44", 10s)) << wm << ": Return saved nothing\n"
                                                                << program->logText().toStdString();
    QFile followed(opened);
    EXPECT_FALSE(followed.exists())
        << wm << ": Return opened "
        << (followed.open(QIODevice::ReadOnly) ? followed.readAll().toStdString()
                                               : std::string("the support link"));
}

INSTANTIATE_TEST_SUITE_P(EachWindowManager, DialogKeyboardX11Test,
                         ::testing::Values("openbox", "icewm", "fluxbox", "xfwm4", "marco",
                                           "metacity", "mutter", "kwin_x11"),
                         windowManagerName);

} // namespace windowmanagers
