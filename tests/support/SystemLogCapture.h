#pragma once

// Collects the lines written to Qt's message log (the program's system log) while alive.

#include <QtGlobal>

#include <string>
#include <vector>

namespace quorvane::testing {

class SystemLogCapture {
public:
    SystemLogCapture() {
        current() = this;
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) {
                if (current() != nullptr) {
                    current()->lines.push_back(message.toStdString());
                }
            });
    }
    ~SystemLogCapture() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    SystemLogCapture(const SystemLogCapture&) = delete;
    SystemLogCapture& operator=(const SystemLogCapture&) = delete;

    std::vector<std::string> lines;

private:
    static SystemLogCapture*& current() {
        static SystemLogCapture* capture = nullptr;
        return capture;
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace quorvane::testing
