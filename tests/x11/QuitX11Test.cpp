// Quitting the real `quorvane` as a session and a person do it: SIGTERM (a session that ends),
// Ctrl+Q and the "Quit Quorvane" entry of a window's right-click menu, with each of the program's
// windows and dialogs shown, and after one was answered. Whatever is shown, and whatever work is
// under way in the background, the program ends at once with status 0, every window it arranged
// back where it was, and no crash marker. And the log file of the running program is whole to its
// last line.
//
// Quitting before start-up has put the session on the desktop leaves the auto-saved session as
// it was, and a data folder the program cannot write still offers what it holds.
//
// Each case is one start of the program in a fresh home. The homes are prepared through the
// test's own core library, which uses the same folder: the start-up movie and the start-up choice
// are switched off where a case does not ask for them, so a start takes a few seconds.

#include "support/ProgramUnderTest.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"
#include "x11/StraightToDesktop.h"

#include "ExplorerTabs/SidebarItem.h"
#include "Windows/ExplorerView.h"
#include "Windows/ExplorerWindow.h"
#include "Windows/SidebarView.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "app/QuorvaneAppDelegate.h"
#include "qvncore/Screenshot.h"
#include "qvncore/WorkspaceManager.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace quorvane::testing::x11;

namespace {

// How long a quit may take, from the request to the end of the process.
constexpr auto kQuitWithin = 2s;

enum class Start {
    // Straight to the desktop: the windows go into two panels.
    desktop,
    // The one-time browser-adapter dialog first (the test machine's browsers lack adapters).
    adapterDialog,
    // The start-up choice first.
    startupChoice,
    // The previous run crashed: the crash dialog first.
    crashed,
    // The data folder cannot be made (XDG_DATA_HOME names a file): the system-error dialog.
    storeUnavailable,
    // The whole data tree is read-only for the program, which runs as another user (root
    // writes anywhere): the system-error dialog, then the adapter dialog and the start-up
    // choice.
    readOnlyData,
    // Straight to the desktop of a GNOME session whose settings tool never answers: the
    // program's background work (switching the desktop icons) waits for it.
    desktopToolHangs,
};

enum class QuitBy { sigterm, ctrlQ, contextMenu };

// The program started as a process on the test display, and what a test sees of it.
class RunningProgramX11Test : public quorvane::testing::QuorvaneTest {
public:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe.connected());
        ASSERT_TRUE(probe.hasWindowManager());
    }
    void TearDown() override {
        program.killIfRunning();
        clients.clear();
        // A quit does not wait for a tool that never answers; the test ends it.
        QFile started(hangingToolPids());
        if (started.open(QIODevice::ReadOnly)) {
            for (const QByteArray& pid : started.readAll().split('\n')) {
                if (pid.toInt() > 0) {
                    ::kill(pid.toInt(), SIGKILL);
                }
            }
        }
        QuorvaneTest::TearDown();
    }

    // The pids of the hanging settings tool's runs, one a line, written as each starts.
    QString hangingToolPids() const { return homePath() + "/hanging-tool.pids"; }

    // Two clients in the middle of the screen, where quitting must put them back.
    void openClients() {
        const int xs[] = {380, 820};
        for (int i = 0; i < 2; ++i) {
            auto client = std::make_unique<TestClient>(
                QStringList{"--title", QString("Client %1").arg(i + 1), "--geometry",
                            QString("300x360+%1+320").arg(xs[i])});
            ASSERT_TRUE(client->start());
            const uint32_t window = client->window();
            ASSERT_TRUE(
                waitUntil([&] { return probe.clientRect(window).has_value(); }, 5s, &probe));
            clients.push_back(std::move(client));
        }
        before = clientRects();
    }

    QString supportFolder() const { return QString::fromStdString(applicationSupportPath()); }
    QString crashMarker() const { return supportFolder() + "/crash.marker"; }

    void startProgram(Start start) {
        prepareStartup(start == Start::startupChoice || start == Start::readOnlyData,
                       start == Start::adapterDialog || start == Start::readOnlyData);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (start == Start::crashed) {
            QFile marker(crashMarker());
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        if (start == Start::storeUnavailable) {
            const QString file = homePath() + "/not-a-folder";
            QFile blocker(file);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            environment.insert("XDG_DATA_HOME", file);
        }
        if (start == Start::readOnlyData) {
            makeDataReadOnlyForOtherUser();
            const QString runtime = homePath() + "/runtime-" + QString::number(kOtherUser);
            QDir().mkpath(runtime);
            ASSERT_EQ(::chown(runtime.toUtf8().constData(), kOtherUser, kOtherUser), 0);
            ASSERT_EQ(::chmod(runtime.toUtf8().constData(), 0700), 0);
            environment.insert("XDG_RUNTIME_DIR", runtime);
            program.setChildProcessModifier([] {
                if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) {
                    ::_exit(126);
                }
            });
        }
        if (start == Start::desktopToolHangs) {
            const QString tools = homePath() + "/hanging-tools";
            ASSERT_TRUE(QDir().mkpath(tools));
            QFile tool(tools + "/gsettings");
            ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\necho $$ >> '" + hangingToolPids().toUtf8() +
                       "'\nexec sleep 600\n");
            tool.close();
            ASSERT_TRUE(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner));
            environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
            environment.insert("PATH", tools + ":" + environment.value("PATH"));
        }
        if (!displayOverride.isEmpty()) {
            environment.insert("DISPLAY", displayOverride);
        }
        ASSERT_TRUE(program.launch(environment));
    }

    static constexpr uid_t kOtherUser = 65534;

    // As `chmod -R a-w` leaves the data and settings folders, with the folders above them open
    // to the other user.
    void makeDataReadOnlyForOtherUser() {
        namespace fs = std::filesystem;
        const auto writable =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        for (const QString& tree : {homePath() + "/data", homePath() + "/config"}) {
            for (const auto& entry : fs::recursive_directory_iterator(tree.toStdString())) {
                fs::permissions(entry.path(), writable, fs::perm_options::remove);
                if (entry.is_directory()) {
                    fs::permissions(entry.path(), fs::perms::all & ~writable);
                } else {
                    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read |
                                                      fs::perms::others_read);
                }
            }
            fs::permissions(tree.toStdString(), fs::perms::all & ~writable);
        }
        fs::permissions(homePath().toStdString(),
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
    }

    std::map<uint32_t, Rect> clientRects() { return clientRectsOf(probe, clients); }

    // The program's shown windows among every top-level window (its menus and layer windows are
    // out of the window manager's list), with the window manager's frames looked through.
    std::vector<uint32_t> programWindows() {
        std::vector<uint32_t> shown;
        const auto pid = program.processId();
        for (const uint32_t top : probe.children(probe.root())) {
            std::vector<uint32_t> candidates{top};
            for (const uint32_t child : probe.children(top)) {
                candidates.push_back(child);
            }
            for (const uint32_t window : candidates) {
                if (probe.netWmPid(window) == pid && probe.isViewable(window)) {
                    shown.push_back(window);
                }
            }
        }
        return shown;
    }
    std::optional<uint32_t> programWindowTitled(const QString& title) {
        for (const uint32_t window : programWindows()) {
            if (QString::fromStdString(probe.title(window)) == title) {
                return window;
            }
        }
        return std::nullopt;
    }
    std::optional<uint32_t> programWindowSized(int width, int height) {
        for (const uint32_t window : programWindows()) {
            const auto rect = probe.clientRect(window);
            if (rect && rect->width == width && rect->height == height) {
                return window;
            }
        }
        return std::nullopt;
    }
    // Waits for a window of the program that was not shown before.
    std::optional<uint32_t> waitForNewWindow(const std::vector<uint32_t>& shownBefore,
                                             std::chrono::milliseconds timeout = 10s) {
        const std::set<uint32_t> known(shownBefore.begin(), shownBefore.end());
        std::optional<uint32_t> found;
        waitUntil(
            [&] {
                for (const uint32_t window : programWindows()) {
                    if (!known.count(window) && probe.clientRect(window)) {
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            timeout, &probe);
        return found;
    }

    static bool pressKeys(const QString& keys) {
        return runCommand("xdotool", {"key", "--clearmodifiers", keys}).exitCode == 0;
    }
    // Keys pressed while the test holds the left button down, as a hand that still drags:
    // xdotool's --clearmodifiers counts the mouse buttons among the modifiers, so it would
    // release the button before the keys (ending the drag with a drop) and press it again after.
    static bool pressKeysButtonHeld(const QString& keys) {
        return runCommand("xdotool", {"key", keys}).exitCode == 0;
    }
    static bool clickAt(QPoint point, int button = 1) {
        return runCommand("xdotool",
                          {"mousemove", QString::number(point.x()), QString::number(point.y())})
                       .exitCode == 0 &&
               runCommand("xdotool", {"click", QString::number(button)}).exitCode == 0;
    }

    // Clicks a dialog's button, at `place` within the dialog's client area, until the dialog is
    // gone (a click while the dialog still comes in may miss).
    bool clickUntilGone(uint32_t dialog, const std::function<QPoint(const Rect&)>& place) {
        for (int attempt = 0; attempt < 10 && probe.isViewable(dialog); ++attempt) {
            const auto rect = probe.clientRect(dialog);
            if (!rect) {
                break;
            }
            clickAt(QPoint(rect->x, rect->y) + place(*rect));
            waitUntil([&] { return !probe.isViewable(dialog); }, 1s, &probe);
        }
        return !probe.isViewable(dialog);
    }

    // The Explorer as the program builds it, laid out here in the test's own process (never
    // shown): where its sidebar rows and buttons lie within its window.
    static QPoint inExplorer(const QWidget* widget) {
        QWidget* window = ExplorerWindow::shared().window();
        return widget->mapTo(window, widget->rect().center());
    }
    static QPoint sidebarRowOffset(const SidebarItem& item) {
        return inExplorer(ExplorerWindow::shared().view()->sidebar()->row(item));
    }

    std::optional<uint32_t> explorerWindow() {
        for (const SidebarItem& item : SidebarItem::allCases()) {
            if (const auto window = programWindowTitled(ExplorerView::navigationTitle(item, 0))) {
                return window;
            }
        }
        return std::nullopt;
    }
    bool openExplorer() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            pressKeys("ctrl+alt+e");
            if (waitUntil([&] { return explorerWindow().has_value(); }, 2s, &probe)) {
                return true;
            }
        }
        return false;
    }
    bool selectTab(const SidebarItem& item) {
        const QString title = ExplorerView::navigationTitle(item, 0);
        for (int attempt = 0; attempt < 5; ++attempt) {
            const auto window = explorerWindow();
            const auto rect = window ? probe.clientRect(*window) : std::nullopt;
            if (!rect) {
                return false;
            }
            clickAt(QPoint(rect->x, rect->y) + sidebarRowOffset(item));
            if (waitUntil([&] { return programWindowTitled(title).has_value(); }, 2s, &probe)) {
                return true;
            }
        }
        return false;
    }

    // Waits for the end of start-up, then steps the panel count by its hotkey until the windows
    // are in panels (none left where it was). The start-up picks up the session that the test's
    // core left, which has no panels.
    bool waitForPanels() {
        if (!program.waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine)) {
            return false;
        }
        const auto allMoved = [&] {
            const auto rects = clientRects();
            return rects.size() == before.size() &&
                   std::none_of(rects.begin(), rects.end(), [&](const auto& entry) {
                       return nearlyEqual(entry.second, before.at(entry.first));
                   });
        };
        for (int press = 0; press < 6 && !allMoved(); ++press) {
            pressKeys("ctrl+alt+p");
            waitUntil(allMoved, 1s, &probe);
        }
        return allMoved();
    }

    // Quits as asked and answers whether the program was gone within the time.
    bool quit(QuitBy how) {
        QElapsedTimer sinceAsked;
        switch (how) {
        case QuitBy::sigterm:
            sinceAsked.start();
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
            break;
        case QuitBy::ctrlQ: {
            const bool buttonHeld = probe.isLeftButtonDown();
            sinceAsked.start();
            if (buttonHeld) {
                pressKeysButtonHeld("ctrl+q");
            } else {
                pressKeys("ctrl+q");
            }
            break;
        }
        case QuitBy::contextMenu: {
            // A right-click on the sidebar's empty foot (or near a dialog's top left corner,
            // beside its content), then the menu's last entry.
            const auto window = contextTarget ? contextTarget : explorerWindow();
            const auto rect = window ? probe.clientRect(*window) : std::nullopt;
            if (!rect) {
                ADD_FAILURE() << "no window to right-click";
                return false;
            }
            const auto shown = programWindows();
            clickAt(contextTarget ? QPoint(rect->x + 6, rect->y + 6)
                                  : QPoint(rect->x + 60, rect->y + rect->height - 30),
                    3);
            const auto menu = waitForNewWindow(shown, 5s);
            const auto menuRect = menu ? probe.clientRect(*menu) : std::nullopt;
            if (!menuRect) {
                ADD_FAILURE() << "no context menu";
                return false;
            }
            saveScreenshot("x11-quit-context-menu");
            sinceAsked.start();
            clickAt(QPoint(menuRect->x + menuRect->width / 2, menuRect->y + menuRect->height - 14));
            break;
        }
        }
        const bool ended =
            waitUntil([&] { return program.state() == QProcess::NotRunning; }, 10s, &probe) ||
            program.waitForFinished(0);
        const auto took = std::chrono::milliseconds(sinceAsked.elapsed());
        EXPECT_LE(took, kQuitWithin) << "the program took " << took.count() << " ms to end";
        return ended;
    }

    // The log file of the program (in its data folder), as it is on disk now.
    QString logFileText() const {
        QFile file(supportFolder() + "/log/quorvane.log");
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll());
    }

    X11Probe probe;
    ProgramUnderTest program{probe};
    std::vector<std::unique_ptr<TestClient>> clients;
    std::map<uint32_t, Rect> before;
    // The dialog whose right-click menu a quit by the menu uses; none: the Explorer's.
    std::optional<uint32_t> contextTarget;
    // The display the program runs on, when not the test display.
    QString displayOverride;
};

struct Case {
    std::string name;
    Start start;
    // Brings up what the case quits with, by real input; false (with a failure) when it did not
    // come.
    std::function<bool(RunningProgramX11Test&)> steps;
    QuitBy quitBy = QuitBy::sigterm;
    // The steps leave the left button held (a drag): let go once the program has ended.
    bool buttonHeld = false;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class QuitX11Test : public RunningProgramX11Test, public ::testing::WithParamInterface<Case> {};

// The steps the cases are made of, each by real input and waiting until the screen shows it.
namespace steps {

using Test = RunningProgramX11Test;

bool desktop(Test& t) {
    return t.waitForPanels();
}

bool explorerOn(Test& t, const SidebarItem& tab) {
    return desktop(t) && t.openExplorer() && t.selectTab(tab);
}

bool explorerHiddenAgain(Test& t) {
    if (!explorerOn(t, SidebarItem::workspaces())) {
        return false;
    }
    t.pressKeys("ctrl+alt+e");
    return waitUntil([&] { return !t.explorerWindow().has_value(); }, 5s, &t.probe);
}

// The first-save dialog, over the Explorer when `overExplorer`: 560 by 360, with the same
// margin for its shadow on every side where a compositor draws one.
std::optional<uint32_t> firstSaveDialog(Test& t, bool overExplorer) {
    if (!desktop(t) || (overExplorer && !t.openExplorer())) {
        return std::nullopt;
    }
    const auto shown = [&]() -> std::optional<uint32_t> {
        for (const uint32_t window : t.programWindows()) {
            const auto rect = t.probe.clientRect(window);
            if (rect && rect->width >= 560 && rect->width <= 700 &&
                rect->width - rect->height == 200) {
                return window;
            }
        }
        return std::nullopt;
    };
    std::optional<uint32_t> dialog;
    for (int attempt = 0; attempt < 5 && !dialog; ++attempt) {
        t.pressKeys("ctrl+alt+s");
        waitUntil([&] { return (dialog = shown()).has_value(); }, 2s, &t.probe);
    }
    if (!dialog) {
        ADD_FAILURE() << "no first-save dialog";
    }
    return dialog;
}

bool firstSaveAnswered(Test& t) {
    const auto dialog = firstSaveDialog(t, true);
    // "Continue to Save", right of the middle of the button row at the dialog's foot.
    return dialog && t.clickUntilGone(*dialog, [](const Rect& r) {
        return QPoint(r.width / 2 + 46, r.height / 2 + 138);
    }) && t.program.waitForLog("workspace sound 44", 10s);
}

// The Workspaces screen's Save sheet (its button stands beside the empty name field).
bool saveSheet(Test& t) {
    if (!explorerOn(t, SidebarItem::workspaces())) {
        return false;
    }
    auto* screen =
        qobject_cast<WorkspacesTabView*>(ExplorerWindow::shared().view()->detailScreen());
    if (screen == nullptr) {
        ADD_FAILURE() << "no Workspaces screen here";
        return false;
    }
    const QPoint offset = Test::inExplorer(screen->currentWorkspaceView()->saveSheetButton());
    const auto shown = t.programWindows();
    const auto rect = t.probe.clientRect(*t.explorerWindow());
    t.clickAt(QPoint(rect->x, rect->y) + offset);
    t.contextTarget = t.waitForNewWindow(shown);
    return t.contextTarget.has_value();
}

std::optional<uint32_t> adapterDialog(Test& t) {
    std::optional<uint32_t> dialog;
    waitUntil([&] { return (dialog = t.programWindowSized(600, 620)).has_value(); }, 20s, &t.probe);
    if (!dialog) {
        ADD_FAILURE() << "no adapter dialog";
    }
    return dialog;
}

// Its "Skip" asks first, in an alert.
bool adapterSkipAlert(Test& t) {
    const auto dialog = adapterDialog(t);
    if (!dialog) {
        return false;
    }
    const auto shown = t.programWindows();
    for (int attempt = 0; attempt < 10; ++attempt) {
        const auto rect = t.probe.clientRect(*dialog);
        // "Skip", left of the middle of the button row at the dialog's foot.
        t.clickAt(QPoint(rect->x + rect->width / 2 - 66, rect->y + rect->height - 42));
        if (t.waitForNewWindow(shown, 1s)) {
            return true;
        }
    }
    ADD_FAILURE() << "no alert";
    return false;
}

bool adapterAnswered(Test& t) {
    const auto dialog = adapterDialog(t);
    // "Continue", right of the middle of the button row at the dialog's foot.
    return dialog && t.clickUntilGone(*dialog, [](const Rect& r) {
        return QPoint(r.width / 2 + 66, r.height - 42);
    }) && desktop(t);
}

std::optional<uint32_t> startupChoice(Test& t) {
    std::optional<uint32_t> dialog;
    waitUntil([&] { return (dialog = t.programWindowSized(620, 580)).has_value(); }, 20s, &t.probe);
    if (!dialog) {
        ADD_FAILURE() << "no start-up choice";
    }
    return dialog;
}

bool startupChoiceAnswered(Test& t) {
    const auto dialog = startupChoice(t);
    if (!dialog) {
        return false;
    }
    // "Proceed to the Desktop", the bottom card; the cards come in one after another.
    const auto rect = t.probe.clientRect(*dialog);
    for (int attempt = 0; attempt < 10; ++attempt) {
        t.clickAt(QPoint(rect->x + rect->width / 2, rect->y + rect->height - 85));
        if (t.program.waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine, 1s)) {
            return desktop(t);
        }
    }
    return false;
}

// The crash dialog and the system-error dialog: one window of the program, of its width (the
// adapter dialog may stand beneath it).
std::optional<uint32_t> errorDialog(Test& t) {
    std::optional<uint32_t> dialog;
    waitUntil(
        [&] {
            for (const uint32_t window : t.programWindows()) {
                const auto rect = t.probe.clientRect(window);
                if (rect && rect->width == 480 && t.probe.title(window) == "Quorvane") {
                    dialog = window;
                    return true;
                }
            }
            return false;
        },
        20s, &t.probe);
    if (!dialog) {
        ADD_FAILURE() << "no error dialog";
    }
    return dialog;
}

bool errorDialogContinued(Test& t) {
    const auto dialog = errorDialog(t);
    // "Continue", the right one of the two buttons above the dialog's foot line.
    return dialog && t.clickUntilGone(*dialog, [](const Rect& r) {
        return QPoint(r.width - 128, r.height - 60);
    });
}

// Drags the first client's window by its title bar out of its panel, as a hand does: the window
// manager starts its move at the first motion past its threshold, the program makes the window a
// card that follows the pointer, which goes on in steps to the empty desktop left of the panels.
// With `release` it lets go there, and the card stays on the desktop.
bool cardDragged(Test& t, bool release) {
    if (!desktop(t)) {
        return false;
    }
    // The window is a card once the program has minimised it while the button is held.
    const auto anyCard = [&] {
        return std::any_of(t.clients.begin(), t.clients.end(),
                           [&](const auto& c) { return t.probe.wmState(c->window()) == 3u; });
    };
    // The frontmost of the windows (in one panel they lie on top of each other).
    uint32_t window = t.clients.front()->window();
    for (const auto& c : t.clients) {
        if (t.probe.isInFront(t.probe.topLevel(c->window()), t.probe.topLevel(window))) {
            window = c->window();
        }
    }
    const auto frame = t.probe.frameRect(window);
    const auto client = t.probe.clientRect(window);
    if (!frame || !client) {
        ADD_FAILURE() << "the window in front is not on the screen";
        return false;
    }
    // Low in the title bar, where a hand takes a window: the panel's top edge runs along the top
    // of its window's frame, and a press on the title bar's upper part drags that edge instead
    // (the panel is resized and the window stays where it is).
    int x = frame->x + frame->width / 2;
    int y = client->y - 3;
    t.probe.movePointer(x, y);
    t.probe.pressLeftButton();
    bool following = false;
    for (int nudge = 0; nudge < 60 && !following; ++nudge) {
        x -= 4;
        y += 2;
        t.probe.movePointer(x, y);
        following = waitUntil(anyCard, 200ms, &t.probe);
    }
    if (!following) {
        t.probe.releaseLeftButton();
        ADD_FAILURE() << "the window did not become a card that follows the pointer\n"
                      << t.program.logText().toStdString();
        return false;
    }
    // Left of every panel window, in the middle of the screen's height.
    int left = x;
    for (const auto& [other, rect] : t.clientRects()) {
        if (t.probe.wmState(other) == 1u) {
            left = std::min(left, rect.x);
        }
    }
    const int dropX = std::max(20, left / 2);
    const int dropY = 540;
    const int fromX = x;
    const int fromY = y;
    for (int step = 1; step <= 8; ++step) {
        t.probe.movePointer(fromX + (dropX - fromX) * step / 8, fromY + (dropY - fromY) * step / 8);
        t.probe.sync();
    }
    if (!release) {
        return true;
    }
    t.probe.releaseLeftButton();
    return t.program.waitForLog("dropped outside panels, leaving detached window=", 10s);
}

bool cardOnTheDesktop(Test& t) {
    return cardDragged(t, true);
}

bool cardMidDrag(Test& t) {
    return cardDragged(t, false);
}

// The desktop, once the settings tool that never answers has been started.
bool desktopWhileAToolHangs(Test& t) {
    return desktop(t) &&
           waitUntil([&] { return QFile::exists(t.hangingToolPids()); }, 10s, &t.probe);
}

bool cardOnTheDesktopAndExplorer(Test& t) {
    return cardOnTheDesktop(t) && t.openExplorer() && t.selectTab(SidebarItem::workspaces());
}

} // namespace steps

std::vector<Case> cases() {
    std::vector<Case> all = {
        {"Desktop", Start::desktop, steps::desktop},
        {"ExplorerHiddenAgain", Start::desktop, steps::explorerHiddenAgain},
        {"FirstSaveDialog", Start::desktop,
         [](steps::Test& t) {
             return steps::firstSaveDialog(t, false).has_value();
         }},
        {"FirstSaveDialogOverTheExplorer", Start::desktop,
         [](steps::Test& t) {
             return steps::firstSaveDialog(t, true).has_value();
         }},
        {"FirstSaveAnswered", Start::desktop, steps::firstSaveAnswered},
        {"SaveSheet", Start::desktop, steps::saveSheet},
        {"AdapterDialog", Start::adapterDialog,
         [](steps::Test& t) {
             return steps::adapterDialog(t).has_value();
         }},
        {"AdapterSkipAlert", Start::adapterDialog, steps::adapterSkipAlert},
        {"AdapterDialogAnswered", Start::adapterDialog, steps::adapterAnswered},
        {"StartupChoice", Start::startupChoice,
         [](steps::Test& t) {
             return steps::startupChoice(t).has_value();
         }},
        {"StartupChoiceAnswered", Start::startupChoice, steps::startupChoiceAnswered},
        {"CrashDialog", Start::crashed,
         [](steps::Test& t) {
             return steps::errorDialog(t).has_value();
         }},
        {"CrashDialogContinued", Start::crashed, steps::errorDialogContinued},
        {"SystemErrorDialog", Start::storeUnavailable,
         [](steps::Test& t) {
             return steps::errorDialog(t).has_value();
         }},
        {"SystemErrorDialogContinued", Start::storeUnavailable, steps::errorDialogContinued},
        {"CtrlQInTheExplorer", Start::desktop,
         [](steps::Test& t) { return steps::explorerOn(t, SidebarItem::workspaces()); },
         QuitBy::ctrlQ},
        {"CardOnTheDesktop", Start::desktop, steps::cardOnTheDesktop},
        {"CtrlQInTheExplorerWithACardOnTheDesktop", Start::desktop,
         steps::cardOnTheDesktopAndExplorer, QuitBy::ctrlQ},
        {"CardMidDrag", Start::desktop, steps::cardMidDrag, QuitBy::sigterm, true},
        {"CtrlQOnACardMidDrag", Start::desktop, steps::cardMidDrag, QuitBy::ctrlQ, true},
        {"ContextMenuOfTheExplorer", Start::desktop,
         [](steps::Test& t) { return steps::explorerOn(t, SidebarItem::workspaces()); },
         QuitBy::contextMenu},
        // A sheet is a dialog of its own, not a window of the Explorer: it carries the quit too.
        {"CtrlQInTheSaveSheet", Start::desktop, steps::saveSheet, QuitBy::ctrlQ},
        {"ContextMenuOfTheSaveSheet", Start::desktop, steps::saveSheet, QuitBy::contextMenu},
        // Background work that does not end is not waited for.
        {"WhileADesktopToolHangs", Start::desktopToolHangs, steps::desktopWhileAToolHangs},
        {"CtrlQInTheExplorerWhileADesktopToolHangs", Start::desktopToolHangs,
         [](steps::Test& t) {
             return steps::desktopWhileAToolHangs(t) && t.openExplorer() &&
                    t.selectTab(SidebarItem::workspaces());
         },
         QuitBy::ctrlQ},
    };
    // The Explorer on each of its tabs (support and quick start open web pages, no tab).
    for (const SidebarItem& tab : SidebarItem::allCases()) {
        if (tab.isAction()) {
            continue;
        }
        std::string name = "ExplorerOn_" + tab.id();
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c) && c != '_'; }, '_');
        all.push_back({name, Start::desktop, [tab](steps::Test& t) {
                           return steps::explorerOn(t, tab);
                       }});
    }
    return all;
}

TEST_P(QuitX11Test, EndsAtOnceWithEveryWindowBackAndNoCrashMarker) {
    const Case& c = GetParam();
    openClients();
    startProgram(c.start);
    ASSERT_TRUE(c.steps(*this)) << program.logText().toStdString();
    saveScreenshot("x11-quit-" + c.name);
    const bool arranged = clientRects() != before;

    const bool ended = quit(c.quitBy);
    if (c.buttonHeld) {
        probe.releaseLeftButton();
    }
    ASSERT_TRUE(ended) << program.logText().toStdString();
    if (c.buttonHeld) {
        // Quit in the middle of the drag: nothing released the button before it.
        EXPECT_FALSE(program.logged("restoreFromDrag")) << program.logText().toStdString();
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Shown: a window the program minimised (a card's) is not left iconic.
    for (const auto& [window, rect] : before) {
        EXPECT_TRUE(waitUntil([&] { return probe.wmState(window) == 1u; }, 5s, &probe))
            << "window " << window << " is shown, WM_STATE " << probe.wmState(window).value_or(0);
    }
    // A window shown again is mapped by the window manager after the program has ended: it is
    // in its place once the window manager has framed it.
    for (const auto& [window, rect] : before) {
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto now = clientRects();
                return now.count(window) && nearlyEqual(now.at(window), rect);
            },
            5s, &probe))
            << clientRects()[window] << " vs " << rect << (arranged ? " (arranged)" : "") << "\n"
            << program.logText().toStdString();
    }
    saveScreenshot("x11-quit-" + c.name + "-after");
    // Every window stands at its place: the log says so of each, none stood elsewhere.
    EXPECT_FALSE(program.logged("was sent back to its own place"))
        << program.logText().toStdString();
    EXPECT_FALSE(QFile::exists(crashMarker())) << "a clean shutdown";
    if (c.quitBy == QuitBy::sigterm) {
        EXPECT_TRUE(program.logged("Quorvane: received signal 15, quitting"));
    }
    EXPECT_TRUE(program.logged("Core: shut down")) << program.logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachWindowAndDialog, QuitX11Test, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

// A quit before start-up has put the user's session on the desktop (on the adapter dialog, or on
// the start-up choice) writes nothing over the auto-saved session: the next start can still
// continue it, panels, name and picture.
struct EarlyQuit {
    std::string name;
    Start start;
    std::function<bool(RunningProgramX11Test&)> until;
    QuitBy quitBy;
};

void PrintTo(const EarlyQuit& c, std::ostream* out) {
    *out << c.name;
}

class EarlyQuitX11Test : public RunningProgramX11Test,
                         public ::testing::WithParamInterface<EarlyQuit> {};

TEST_P(EarlyQuitX11Test, LeavesTheAutoSavedSessionAsItWas) {
    const EarlyQuit& c = GetParam();
    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 160));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const std::vector<unsigned char> encoded(png.begin(), png.end());
    qvncore::WorkspaceManager::updateCurrentWorkspace([&](qvncore::Workspace& w) {
        w.name = "Left off here";
        w.setArrangement(
            {qvncore::Panel(0, 0, 800, 1000, "1"), qvncore::Panel(800, 0, 800, 1000, "2")});
        w.setScreenshot(qvncore::Screenshot::fromEncoded(encoded));
    });
    startProgram(c.start);
    ASSERT_TRUE(c.until(*this)) << program.logText().toStdString();
    ASSERT_TRUE(quit(c.quitBy)) << program.logText().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.logged("Core: shut down")) << program.logText().toStdString();

    restartCore();
    const auto session = qvncore::WorkspaceManager::autoSavedWorkspace();
    ASSERT_TRUE(session) << program.logText().toStdString();
    EXPECT_EQ(session->name, "Left off here") << program.logText().toStdString();
    EXPECT_EQ(session->arrangement.size(), 2u);
    const auto screenshot = session->getScreenshot();
    ASSERT_TRUE(screenshot);
    EXPECT_EQ(screenshot->encoded(), encoded);
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheSessionIsOnTheDesktop, EarlyQuitX11Test,
    ::testing::Values(
        // The start-up choice is off: the session would be picked up once the adapter dialog
        // was answered.
        EarlyQuit{"SigtermOnTheAdapterDialog", Start::adapterDialog,
                  [](RunningProgramX11Test& t) { return steps::adapterDialog(t).has_value(); },
                  QuitBy::sigterm},
        EarlyQuit{"SigtermOnTheStartupChoice", Start::startupChoice,
                  [](RunningProgramX11Test& t) { return steps::startupChoice(t).has_value(); },
                  QuitBy::sigterm},
        EarlyQuit{"CtrlQOnTheStartupChoice", Start::startupChoice,
                  [](RunningProgramX11Test& t) { return steps::startupChoice(t).has_value(); },
                  QuitBy::ctrlQ}),
    [](const ::testing::TestParamInfo<EarlyQuit>& info) { return info.param.name; });

// A data tree the program cannot write, as for a user whose folder was made read-only: what
// the store holds is still offered (the start-up choice's "Continue Where You Left Off" picks the
// last session up), the store's error comes alone and first, before the adapter dialog, and it
// names the reason, which the log in that same folder could not keep.
TEST_F(RunningProgramX11Test, AReadOnlyDataFolderIsReadAndItsErrorComesFirstAndAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start the program as another user, for whom the data "
                        "folder cannot be written";
    }
    if (::access(QUORVANE_APP_BINARY, X_OK) != 0) {
        GTEST_SKIP() << "the program cannot be run by another user here";
    }
    qvncore::WorkspaceManager::updateCurrentWorkspace(
        [](qvncore::Workspace& w) { w.name = "Desk"; });
    ASSERT_TRUE(qvncore::WorkspaceManager::saveAs("Desk", true));
    ASSERT_TRUE(qvncore::WorkspaceManager::newSession());
    qvncore::WorkspaceManager::updateCurrentWorkspace([](qvncore::Workspace& w) {
        w.name = "Left off here";
        w.setArrangement({qvncore::Panel(0, 0, 800, 1000, "1")});
    });
    startProgram(Start::readOnlyData);

    const auto error = steps::errorDialog(*this);
    ASSERT_TRUE(error) << program.logText().toStdString();
    probe.sync();
    EXPECT_FALSE(programWindowSized(600, 620)) << "the adapter dialog beside the store's error";
    saveScreenshot("x11-read-only-data-error");
    const QString reason = "attempt to write a readonly database";
    EXPECT_TRUE(program.logged("System error: The database")) << program.logText().toStdString();
    EXPECT_TRUE(program.logged("can be read but not written (" + reason + ")"))
        << program.logText().toStdString();

    ASSERT_TRUE(steps::errorDialogContinued(*this));
    const auto adapter = steps::adapterDialog(*this);
    ASSERT_TRUE(adapter) << program.logText().toStdString();
    ASSERT_TRUE(clickUntilGone(
        *adapter, [](const Rect& r) { return QPoint(r.width / 2 + 66, r.height - 42); }));

    const auto choice = steps::startupChoice(*this);
    ASSERT_TRUE(choice) << program.logText().toStdString();
    saveScreenshot("x11-read-only-data-startup-choice");
    // "Continue Where You Left Off", the top card; the cards come in one after another.
    const auto rect = probe.clientRect(*choice);
    ASSERT_TRUE(rect);
    bool continued = false;
    for (int attempt = 0; attempt < 10 && !continued; ++attempt) {
        clickAt(QPoint(rect->x + rect->width / 2, rect->y + rect->height - 314));
        continued = program.waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine, 1s);
    }
    EXPECT_TRUE(continued) << "the auto-saved session was not offered: "
                           << program.logText().toStdString();
    ASSERT_TRUE(quit(QuitBy::sigterm)) << program.logText().toStdString();
}

// The log file of the running program holds every line whole within a second, without the
// program quitting: the arrangement hotkey's line, logged while the program runs on, is read
// back from the file.
TEST_F(RunningProgramX11Test, TheLogFileIsWholeToItsLastLineWhileTheProgramRuns) {
    openClients();
    startProgram(Start::desktop);
    ASSERT_TRUE(waitForPanels()) << program.logText().toStdString();
    const auto arrangementLines = [&] {
        return program.logText().count("workspace sound 57");
    };
    const qsizetype linesBefore = arrangementLines();
    bool pressed = false;
    for (int attempt = 0; attempt < 5 && !pressed; ++attempt) {
        ASSERT_TRUE(pressKeys("ctrl+alt+p"));
        pressed = waitUntil([&] { return arrangementLines() > linesBefore; }, 2s, &probe);
    }
    ASSERT_TRUE(pressed) << program.logText().toStdString();
    // The line as the program wrote it to standard error, date and all.
    QString line;
    for (const QString& candidate : program.logText().split('\n')) {
        if (candidate.contains("workspace sound 57")) {
            line = candidate;
        }
    }
    ASSERT_FALSE(line.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return logFileText().contains(line + "\n"); }, 3s, &probe))
        << "the file ends with: " << logFileText().right(300).toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(logFileText().endsWith("\n")) << "whole to its last line";
}

// A run killed while the windows stood in its panels (kill -9 leaves no time to put them back):
// the next run, continued from the crash dialog, still knows where each window stood before the
// killed run moved it, and its quit puts the windows back there.
TEST_F(RunningProgramX11Test, AfterACrashTheQuitStillPutsTheWindowsBackAtTheirOwnPlaces) {
    openClients();
    startProgram(Start::desktop);
    ASSERT_TRUE(waitForPanels()) << program.logText().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(crashMarker())) << "the killed run left its crash marker";
    const auto leftInPanels = clientRects();
    for (const auto& [window, rect] : before) {
        ASSERT_FALSE(nearlyEqual(leftInPanels.at(window), rect)) << "still in a panel";
    }

    ASSERT_TRUE(program.launch(program.processEnvironment()));
    ASSERT_TRUE(steps::errorDialogContinued(*this)) << program.logText().toStdString();
    ASSERT_TRUE(program.waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine))
        << program.logText().toStdString();
    // Each window, once the program has found it, takes the place the killed run kept.
    for (const auto& [window, rect] : before) {
        const QString line =
            QString("[WindowPlaces] window 0x%1 goes back to its own place").arg(window, 0, 16);
        EXPECT_TRUE(program.waitForLog(line, 10s)) << line.toStdString();
    }
    saveScreenshot("x11-quit-after-crash");
    ASSERT_TRUE(quit(QuitBy::sigterm)) << program.logText().toStdString();
    const auto after = clientRects();
    for (const auto& [window, rect] : before) {
        ASSERT_TRUE(after.count(window));
        EXPECT_TRUE(nearlyEqual(after.at(window), rect))
            << after.at(window) << " vs " << rect << "\n"
            << program.logText().toStdString();
    }
    EXPECT_FALSE(QFile::exists(crashMarker())) << "a clean shutdown";
}

// Windows arranged on a large screen, which then shrinks (a monitor's resolution lowered): the
// quit puts each window where it stood as far as the screen allows, wholly on the screen that
// exists now, at its own size. On a nested server, whose screen can change size.
TEST_F(RunningProgramX11Test, AfterTheScreenShrankTheQuitPutsEveryWindowWhollyOnTheScreen) {
    NestedXSession nested;
    ASSERT_TRUE(nested.start("1600x1000"));
    X11Probe screen(nested.display());
    std::vector<std::unique_ptr<TestClient>> shrunk;
    std::map<uint32_t, Rect> own;
    for (const char* geometry : {"484x316+941+237", "484x316+162+382"}) {
        auto client =
            std::make_unique<TestClient>(QStringList{"--geometry", geometry}, nested.display());
        ASSERT_TRUE(client->start());
        const uint32_t window = client->window();
        ASSERT_TRUE(waitUntil([&] { return screen.frameRect(window).has_value(); }, 5s, &screen));
        own[window] = *screen.frameRect(window);
        shrunk.push_back(std::move(client));
    }
    const auto frames = [&] {
        screen.sync();
        std::map<uint32_t, Rect> now;
        for (const auto& [window, rect] : own) {
            now[window] = screen.frameRect(window).value_or(Rect{});
        }
        return now;
    };
    displayOverride = QString::fromStdString(nested.display());
    startProgram(Start::desktop);
    ASSERT_TRUE(program.waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine))
        << program.logText().toStdString();
    const auto arranged = [&] {
        const auto now = frames();
        return std::none_of(own.begin(), own.end(), [&](const auto& entry) {
            return nearlyEqual(now.at(entry.first), entry.second);
        });
    };
    for (int press = 0; press < 6 && !arranged(); ++press) {
        runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+p"}, nested.display());
        waitUntil(arranged, 1s, &screen);
    }
    ASSERT_TRUE(arranged()) << program.logText().toStdString();

    ASSERT_TRUE(nested.resize(832, 624));
    // The program lays its panels out on the smaller screen.
    const auto onSmallScreen = [&] {
        const auto now = frames();
        return std::all_of(now.begin(), now.end(), [](const auto& entry) {
            const Rect& r = entry.second;
            return r.width > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= 832 &&
                   r.y + r.height <= 624;
        });
    };
    EXPECT_TRUE(waitUntil(onSmallScreen, 10s, &screen)) << "the panels on the smaller screen";

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 10s, &screen) ||
                program.waitForFinished(0));
    // The window manager carries out the program's last moves after the program has ended.
    const auto wholly = [&] {
        const auto now = frames();
        return std::all_of(own.begin(), own.end(), [&](const auto& entry) {
            const Rect& r = now.at(entry.first);
            return r.x >= 0 && r.y >= 0 && r.x + r.width <= 832 && r.y + r.height <= 624 &&
                   std::abs(r.width - entry.second.width) <= 2 &&
                   std::abs(r.height - entry.second.height) <= 2;
        });
    };
    waitUntil(wholly, 10s, &screen);
    const auto after = frames();
    for (const auto& [window, rect] : own) {
        const Rect& r = after.at(window);
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 832 && r.y + r.height <= 624)
            << "window " << window << " at " << r << " lies wholly on the 832x624 screen";
        EXPECT_NEAR(r.width, rect.width, 2) << "its own width";
        EXPECT_NEAR(r.height, rect.height, 2) << "its own height";
    }
    // The second one moves up only as far as it must: its own x, its bottom on the screen's.
    const auto second =
        std::next(own.begin())->first == shrunk[1]->window() ? std::next(own.begin()) : own.begin();
    EXPECT_NEAR(after.at(second->first).x, second->second.x, 2);
    EXPECT_NEAR(after.at(second->first).y + after.at(second->first).height, 624, 2);
    saveScreenshot("x11-quit-after-the-screen-shrank", nested.display());
}

} // namespace
