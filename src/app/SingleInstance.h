#pragma once

// One running program per user and data folder. The first launch holds a lock file in the
// runtime folder and listens on a local socket; a later launch finds the lock held, asks the
// running one to show itself over the socket and exits at once, before it touches the crash
// marker, the core library or the desktop. A lock left by a process that died is taken over.
//
// The lock is named after the data folder's path, not kept inside it: a data folder that cannot
// be created (a file in its place, a read-only parent) must not let two programs run at once,
// and a test's own folder never meets the user's program.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class SingleInstance : public QObject {
public:
    // `key` names the instance (the data folder's path, also when it is empty or cannot be
    // made); the lock lives in `lockDirectory`, by default the user's runtime folder.
    explicit SingleInstance(const std::string& key,
                            const std::string& lockDirectory = defaultLockDirectory());
    ~SingleInstance() override;

    // True when this process is the only one (or no lock could be written at all); false when
    // another runs, which has then been asked to show itself.
    bool acquire();
    // Called on the running instance when a later launch asks it to show itself.
    void setActivationHandler(std::function<void()> handler) { onActivation_ = std::move(handler); }

    // The runtime folder ($XDG_RUNTIME_DIR), or the temporary folder when there is none.
    static std::string defaultLockDirectory();
    // Where the lock of the instance named `key` lives in `lockDirectory`.
    static std::string lockFilePath(const std::string& key, const std::string& lockDirectory);

private:
    void listen();
    void askRunningInstanceToShow();

    std::string key_;
    std::string lockDirectory_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onActivation_;
};
