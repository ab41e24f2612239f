#pragma once

// One running program per user and data folder. The first launch holds a lock file in a folder
// of the user's alone and listens on a local socket beside it; a later launch finds the lock
// held, asks the running one to show itself over the socket and exits at once, before it
// touches the crash marker, the core library or the desktop. A lock left by a process that died
// is taken over.
//
// The folder is "app.quorvane.Quorvane" in the first runtime folder where it can be had (as the
// browser-adapter socket's folder is): made with mode 0700 and checked before every use to be a
// folder, not a link, of this user that nobody else may enter. Another user can make such a
// folder, or a file in its place, in the shared temporary folder first; a lock or a listener of
// theirs must neither stop a start nor receive its "show". A folder that is not the user's is
// never used: the next runtime folder is, and without any the program starts without the check.
//
// The lock is named after the data folder's path, not kept inside it: a data folder that cannot
// be created (a file in its place, a read-only parent) must not let two programs run at once,
// and a test's own folder never meets the user's program.

#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ShowRequestServer;

class SingleInstance : public QObject {
public:
    // `key` names the instance (the data folder's path, also when it is empty or cannot be
    // made); the lock and the socket live in `lockDirectory`, by default the user's runtime
    // folder of the program (none: there is no check at all).
    explicit SingleInstance(const std::string& key,
                            const std::string& lockDirectory = defaultLockDirectory());
    ~SingleInstance() override;

    // True when this process is the only one (or no lock could be written at all); false when
    // another runs, which has then been asked to show itself.
    bool acquire();
    // Called on the running instance when a later launch asks it to show itself.
    void setActivationHandler(std::function<void()> handler) { onActivation_ = std::move(handler); }

    // The program's folder in the first runtime folder where it is the user's alone (made when
    // missing); empty when there is none. A folder passed over is said in one line on standard
    // error, with what was done instead.
    static std::string defaultLockDirectory();
    // The choice among `runtimeFolders` (in order; `sharedFallback` is the one in the shared
    // temporary folder, which must be the user's alone itself), and the line that says which
    // folder was passed over and what was done instead (empty when none was).
    struct LockDirectoryChoice {
        std::string folder;
        std::string note;
    };
    static LockDirectoryChoice chooseLockDirectory(const std::vector<std::string>& runtimeFolders,
                                                   const std::string& sharedFallback);
    // Where the lock and the socket of the instance named `key` live in `lockDirectory`.
    static std::string lockFilePath(const std::string& key, const std::string& lockDirectory);
    static std::string socketPath(const std::string& key, const std::string& lockDirectory);

    // Where later launches are heard; none when this process is not the instance or cannot
    // listen.
    const ShowRequestServer* showRequests() const { return server_.get(); }

private:
    void listen();
    void askRunningInstanceToShow();

    std::string key_;
    std::string lockDirectory_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<ShowRequestServer> server_;
    std::function<void()> onActivation_;
};
