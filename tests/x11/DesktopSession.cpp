/*
 * Brings up a desktop session in dependent stages and tears it down again. The X server prints its
 * display name, the bus prints its address, and both go into environment_, which the session
 * manager and the programs given to run() inherit. The derived class's hooks are called between
 * these stages, so their order matters. start() then polls through a probe until the desktop has
 * settled. It returns at the first failure and leaves what already runs to the destructor.
 */
#include "x11/DesktopSession.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quorvane::testing::x11 {

namespace {
constexpr Rect kScreen{0, 0, 1600, 1000};

// Ends every program that was started with the session bus `address` in its environment: the
// session manager's modules, and what the bus started for them. Some outlive their display and a
// signal to end (lxqt-panel), and as they write to the test's error output, the test's runner
// waited for them until its time limit.
void killProgramsOfTheSession(const std::string& address) {
    // Still empty when start() failed before the bus printed its address, so no program was
    // started with it.
    if (address.empty()) {
        return;
    }
    const std::string entry = "DBUS_SESSION_BUS_ADDRESS=" + address;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        // Process directories have all-digit names: "1234" passes, "self" is skipped. This also
        // keeps std::stol from throwing on a name that is no number.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid()) {
            continue;
        }
        std::ifstream file(process.path() / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        // Entries are separated by NUL bytes. For "A=1\0B=2\0" the ranges are 0-3 and 4-7, then
        // start is 8 and the loop ends. std::min turns npos into the size for a last entry without
        // a NUL. The whole entry must match, so a longer address that begins with this one does
        // not count. An unreadable file gives an empty string and no pass.
        for (size_t start = 0; start < environment.size();) {
            const size_t end = std::min(environment.find('\0', start), environment.size());
            if (environment.compare(start, end - start, entry) == 0) {
                kill(pid, SIGKILL);
                break;
            }
            start = end + 1;
        }
    }
}
} // namespace

DesktopSession::~DesktopSession() {
    // The manager and the bus go first, so that neither starts another program while /proc is
    // being searched.
    for (QProcess* process : {&manager_, &bus_}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    killProgramsOfTheSession(busAddress_);
    // The server's session ends with its command, and takes the server along; the session's
    // programs lose their display with it.
    server_.closeWriteChannel();
    if (server_.state() != QProcess::NotRunning && !server_.waitForFinished(10000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

std::optional<std::string> DesktopSession::start() {
    QProcessEnvironment serverEnvironment = QProcessEnvironment::systemEnvironment();
    serverEnvironment.insert("QUORVANE_X11_NO_WM", "1");
    serverEnvironment.insert("QUORVANE_X11_NO_COMPOSITOR", "1");
    // Gives "1600x1000x24"; start() later compares the work area with this same size.
    serverEnvironment.insert("QUORVANE_X11_SCREEN",
                             QString("%1x%2x24").arg(kScreen.width).arg(kScreen.height));
    server_.setProcessEnvironment(serverEnvironment);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The shell prints the display's name, then cat holds the session open until its input is
    // closed, which the destructor does.
    server_.start(QUORVANE_TEST_DATA_DIR "/../../scripts/x11-session",
                  {"sh", "-c", "echo \"$DISPLAY\"; exec cat >/dev/null"});
    // Lines that do not begin with ':' are skipped. canReadLine() is asked first because several
    // lines can arrive at once, and waitForReadyRead() would then wait for data that is already
    // here.
    while (display_.empty() && server_.state() != QProcess::NotRunning &&
           (server_.canReadLine() || server_.waitForReadyRead(30000))) {
        const std::string line = server_.readLine().trimmed().toStdString();
        if (line.starts_with(':')) {
            display_ = line;
        }
    }
    if (display_.empty()) {
        return "no X server";
    }

    if (const auto failure = prepare()) {
        return failure;
    }
    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without forking, the daemon stays the child that bus_ can watch and kill.
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!bus_.waitForReadyRead(10000)) {
        return "no session bus";
    }
    const QString busAddress = QString::fromUtf8(bus_.readLine().trimmed());
    busAddress_ = busAddress.toStdString();

    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("DISPLAY", QString::fromStdString(display_));
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    // An address inherited from the tester's own desktop would otherwise satisfy the check for
    // SESSION_MANAGER below and send programs to the wrong manager.
    environment_.remove("SESSION_MANAGER");
    if (const auto failure = configure()) {
        return failure;
    }
    manager_.setProcessEnvironment(environment_);
    manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager_.setStandardOutputFile(QProcess::nullDevice());
    manager_.start(managerProgram(), {});
    if (!manager_.waitForStarted(10000)) {
        return managerProgram().toStdString() + " did not start";
    }

    X11Probe probe(display_);
    std::optional<int32_t> windowManager;
    if (!waitUntil([&] { return (windowManager = probe.windowManagerPid()).has_value(); }, 60s,
                   &probe)) {
        return "the session started no window manager";
    }
    // The address the session manager gave its programs.
    std::ifstream programEnvironment("/proc/" + std::to_string(*windowManager) + "/environ");
    const std::string prefix = "SESSION_MANAGER=";
    for (std::string entry; std::getline(programEnvironment, entry, '\0');) {
        if (entry.starts_with(prefix)) {
            environment_.insert("SESSION_MANAGER",
                                QString::fromStdString(entry.substr(prefix.size())));
        }
    }
    if (speaksXsmp() && !environment_.contains("SESSION_MANAGER")) {
        return "the window manager was given no session manager";
    }
    if (!waitUntil([&] { return sessionIdle(); }, 90s, &probe)) {
        return "the session manager did not finish starting the session";
    }
    // A panel's strut at any edge (LXQt's at the bottom, Xfce's at the top).
    const auto workAreaIsNarrowed = [&] {
        // Text that is no number parses as 0, so an area without width or height is not accepted.
        const std::optional<Rect> area = workArea();
        return area && area->width > 0 && area->height > 0 && *area != kScreen;
    };
    if (!waitUntil(workAreaIsNarrowed, 30s, &probe)) {
        return "the panel's strut is not in the work area";
    }
    return std::nullopt;
}

std::optional<Rect> DesktopSession::workArea() const {
    const CommandResult area = runCommand("xprop", {"-root", "_NET_WORKAREA"}, display_);
    // From "_NET_WORKAREA(CARDINAL) = 0, 0, 1600, 960" this takes what follows the '='. Without
    // the property there is no '=', the list is empty and the result is nullopt.
    const QStringList values =
        QString::fromStdString(area.output).section('=', 1).split(',', Qt::SkipEmptyParts);
    if (values.size() < 4) {
        return std::nullopt;
    }
    return Rect{values[0].trimmed().toInt(), values[1].trimmed().toInt(),
                values[2].trimmed().toInt(), values[3].trimmed().toInt()};
}

CommandResult DesktopSession::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.start(program, arguments);
    CommandResult result;
    // Also false when the program could not be started; the result then comes back as constructed,
    // without output.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput().toStdString();
    result.error = process.readAllStandardError().toStdString();
    return result;
}

} // namespace quorvane::testing::x11
