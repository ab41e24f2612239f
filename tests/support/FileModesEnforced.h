#pragma once

// File modes that bind the test the way they bind a user. A test run as root reads and writes
// every file whatever its mode, so a read-only file or an unreadable folder would prove nothing
// there. For as long as this lives, the calling thread gives up the capabilities that override
// file modes: from its effective set only, so they come back at the end. Capabilities belong to
// a thread: other threads keep theirs, and on the manual clock the store's and the scans' work
// runs on the test's thread.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

namespace quorvane::testing {

class FileModesEnforced {
public:
    FileModesEnforced() {
        if (geteuid() != 0) {
            active_ = true;
            return;
        }
        if (syscall(SYS_capget, &header_, previous_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {previous_[0], previous_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            reduced[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        }
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
        active_ = dropped_;
    }
    ~FileModesEnforced() {
        if (dropped_) {
            syscall(SYS_capset, &header_, previous_);
        }
    }
    FileModesEnforced(const FileModesEnforced&) = delete;
    FileModesEnforced& operator=(const FileModesEnforced&) = delete;

    // False when root's override could not be given up (the test then proves nothing).
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct previous_[2]{};
    bool dropped_ = false;
    bool active_ = false;
};

} // namespace quorvane::testing
