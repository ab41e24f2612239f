#pragma once

// A full disk for as long as it lives, without privileges or a mount of its own: the process may
// write no file (RLIMIT_FSIZE at 0). A write then fails with EFBIG the way it fails with ENOSPC
// on a full disk, and the SIGXFSZ that comes with it is ignored instead of ending the process.
// Reads, new empty files and writes to pipes and terminals still work. The limit is per process,
// so it takes every thread of the test with it, the store's writer threads included.

#include <sys/resource.h>

#include <csignal>

namespace quorvane::testing {

class FullDisk {
public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = previous_;
        full.rlim_cur = 0;
        active_ = setrlimit(RLIMIT_FSIZE, &full) == 0;
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // False when the limit could not be set (the test then proves nothing).
    bool active() const { return active_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

} // namespace quorvane::testing
