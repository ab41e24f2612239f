#pragma once

// The real `quorvane` started as a process on the test display, for the X11 tests that drive
// the whole program: what it logs, read from its output as it comes (standard error has every
// line at once, the log file only warnings before the exit), and its windows as the X server
// has them. It is a QProcess, so a test ends it, signals it and reads its exit as any process.

#include "support/X11TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing::x11 {

class ProgramUnderTest : public QProcess {
public:
    // `probe` (which outlives this) takes in the X events while a wait polls.
    explicit ProgramUnderTest(X11Probe& probe);
    // Kills a program that is still running.
    ~ProgramUnderTest() override;

    // Starts the program with `environment` on the X platform (not the offscreen one the
    // tests run on), its output merged; true once it runs. What it logged before is forgotten.
    bool launch(QProcessEnvironment environment);
    // Kills it, when it is still running, and waits (bounded) until it is gone.
    void killIfRunning();

    // What the program logged so far.
    QString logText();
    bool logged(const QString& line);
    // Waits until the line is logged (or the program has ended); whether it was.
    bool waitForLog(const QString& line, std::chrono::milliseconds timeout = 20s);

    // Its shown window of this client size among the window manager's clients: its dialogs
    // are told apart by their sizes.
    std::optional<uint32_t> shownWindowSized(int width, int height);
    // Its window titled `title` among every top-level window (its layer windows are out of the
    // window manager's list).
    std::optional<uint32_t> topLevelTitled(const std::string& title);

private:
    X11Probe& probe_;
    QByteArray output_;
};

// The client rects of the clients' first windows, by window; a window without one is left out.
std::map<uint32_t, Rect> clientRectsOf(X11Probe& probe,
                                       const std::vector<std::unique_ptr<TestClient>>& clients);

} // namespace quorvane::testing::x11
