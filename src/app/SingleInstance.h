#pragma once

// One running program per user. The first launch holds a lock file in the application-support
// directory and listens on a local socket; a later launch finds the lock held, asks the running
// one to show itself over the socket and exits at once, before it touches the crash marker, the
// core library or the desktop. A lock left by a process that died is taken over.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class SingleInstance : public QObject {
public:
    // `directory` holds the lock; empty: no folder for it, so the check is skipped.
    explicit SingleInstance(const std::string& directory);
    ~SingleInstance() override;

    // True when this process is the only one (or the check could not be made); false when
    // another runs, which has then been asked to show itself.
    bool acquire();
    // Called on the running instance when a later launch asks it to show itself.
    void setActivationHandler(std::function<void()> handler) { onActivation_ = std::move(handler); }

    static constexpr const char* kLockFileName = "quorvane.lock";

private:
    void listen();
    void askRunningInstanceToShow();

    std::string directory_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onActivation_;
};
