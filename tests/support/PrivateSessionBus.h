#pragma once

// A session bus of the test's own (dbus-daemon), so tests can talk D-Bus without the bus of
// whoever runs them. Starting it points DBUS_SESSION_BUS_ADDRESS at it; what connects to the
// session bus afterwards uses it.

#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>

namespace quorvane::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False (and the reason in error()) when dbus-daemon is missing or does not start.
    bool start();
    const QString& address() const { return address_; }
    const QString& error() const { return error_; }
    // The daemon's process, so a test can stop it and see a bus that does not answer.
    qint64 processId() const { return process_.processId(); }

private:
    QProcess process_;
    QString address_;
    QString error_;
};

// Processes Qt events until `condition` holds or `timeout` passes; answers whether it held.
// For answers that come over a socket (a bus, a local server), never for time itself.
bool processEventsUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace quorvane::testing
