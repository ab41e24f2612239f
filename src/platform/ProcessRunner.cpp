#include "platform/ProcessRunner.h"

#include "platform/InstalledBackend.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

// A program that never ends must not hold its caller forever.
constexpr int kRunTimeoutMilliseconds = 30'000;

} // namespace

ProcessRunner& ProcessRunner::current() {
    if (ProcessRunner* runner = installedBackend<ProcessRunner>().load()) {
        return *runner;
    }
    static SystemProcessRunner system;
    return system;
}

void ProcessRunner::setCurrent(ProcessRunner* runner) {
    installedBackend<ProcessRunner>().store(runner);
}

ProcessResult ProcessRunner::startDetached(const std::string& program,
                                           const std::vector<std::string>&) {
    return {false, -1, "this runner starts no programs (" + program + ")"};
}

ProcessResult SystemProcessRunner::startDetached(const std::string& program,
                                                 const std::vector<std::string>& arguments) {
    QStringList args;
    for (const auto& argument : arguments) {
        args << QString::fromStdString(argument);
    }
    if (!QProcess::startDetached(QString::fromStdString(program), args)) {
        return {false, -1, "could not start " + program};
    }
    return {true, 0, {}};
}

namespace {

ProcessOutput runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         bool captureOutput) {
    QStringList args;
    for (const auto& argument : arguments) {
        args << QString::fromStdString(argument);
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!captureOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    process.start(QString::fromStdString(program), args);
    if (!process.waitForStarted()) {
        return {{false, -1, process.errorString().toStdString()}, {}};
    }
    if (!process.waitForFinished(kRunTimeoutMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return {{true, -1, "timed out"}, {}};
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return {{true, -1, "crashed"}, {}};
    }
    std::string output;
    if (captureOutput) {
        output = process.readAllStandardOutput().toStdString();
    }
    return {{true, process.exitCode(), {}}, std::move(output)};
}

} // namespace

ProcessResult SystemProcessRunner::run(const std::string& program,
                                       const std::vector<std::string>& arguments) {
    return runProcess(program, arguments, false).result;
}

ProcessOutput SystemProcessRunner::runCapturingOutput(const std::string& program,
                                                      const std::vector<std::string>& arguments) {
    return runProcess(program, arguments, true);
}

std::optional<std::string> SystemProcessRunner::findExecutable(const std::string& name) {
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(name));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

} // namespace platform
