#include "support/ProgramUnderTest.h"

namespace quorvane::testing::x11 {

ProgramUnderTest::ProgramUnderTest(X11Probe& probe)
    : probe_(probe) {}

ProgramUnderTest::~ProgramUnderTest() {
    killIfRunning();
}

bool ProgramUnderTest::launch(QProcessEnvironment environment) {
    output_.clear();
    environment.remove("QT_QPA_PLATFORM");
    setProcessEnvironment(environment);
    setProcessChannelMode(QProcess::MergedChannels);
    start(QUORVANE_APP_BINARY, {});
    return waitForStarted(10000);
}

void ProgramUnderTest::killIfRunning() {
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(5000);
    }
}

QString ProgramUnderTest::logText() {
    output_ += readAll();
    return QString::fromUtf8(output_);
}

bool ProgramUnderTest::logged(const QString& line) {
    return logText().contains(line);
}

bool ProgramUnderTest::waitForLog(const QString& line, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return logged(line) || state() == QProcess::NotRunning; }, timeout,
                     &probe_) &&
           logged(line);
}

std::optional<uint32_t> ProgramUnderTest::shownWindowSized(int width, int height) {
    for (const uint32_t window : probe_.clientList()) {
        const auto rect = probe_.clientRect(window);
        if (probe_.netWmPid(window) == processId() && probe_.isViewable(window) && rect &&
            rect->width == width && rect->height == height) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> ProgramUnderTest::topLevelTitled(const std::string& title) {
    for (const uint32_t window : probe_.children(probe_.root())) {
        if (probe_.netWmPid(window) == processId() && probe_.title(window) == title) {
            return window;
        }
    }
    return std::nullopt;
}

std::map<uint32_t, Rect> clientRectsOf(X11Probe& probe,
                                       const std::vector<std::unique_ptr<TestClient>>& clients) {
    probe.sync();
    std::map<uint32_t, Rect> rects;
    for (const auto& client : clients) {
        if (const auto rect = probe.clientRect(client->window())) {
            rects[client->window()] = *rect;
        }
    }
    return rects;
}

} // namespace quorvane::testing::x11
