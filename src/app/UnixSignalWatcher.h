#pragma once

// Turns the signals it is given (SIGINT, SIGTERM, SIGHUP) into a Qt signal on the main thread, so
// the program shuts down through the same path as a normal quit. Only async-signal-safe work
// happens in the handler: it writes the signal number into a socket pair that the event loop
// watches.

#include <QObject>
#include <QSocketNotifier>

#include <initializer_list>
#include <memory>

class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(std::initializer_list<int> numbers, QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void unixSignal(int number);

private:
    void readPending();

    std::unique_ptr<QSocketNotifier> notifier_;
};
