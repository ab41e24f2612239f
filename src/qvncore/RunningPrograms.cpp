#include "qvncore/RunningPrograms.h"

#include "platform/SharedInstances.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace qvncore {

namespace {

// The kernel's mark of its own threads among the flags of a process's "stat" line.
constexpr unsigned long kKernelThreadFlag = 0x00200000;
// Name files kept open between passes at the most, well below a process's usual limit of open
// files.
constexpr std::size_t kMaxHeldNameFiles = 256;

// The command-name files of the processes met, kept open from one pass to the next: reading an
// open one again from its start is one call instead of three, and it still reads the name as it
// is now (a process that renamed itself or started another program). Once its process has
// ended, reading the file fails, also when a new process has its id by then.
class HeldProcessNameFiles {
public:
    HeldProcessNameFiles() = default;
    HeldProcessNameFiles(const HeldProcessNameFiles&) = delete;
    HeldProcessNameFiles& operator=(const HeldProcessNameFiles&) = delete;
    ~HeldProcessNameFiles() {
        closeWhere([](const Held&) { return true; });
    }

    std::mutex mutex;

    // Starts a pass over the table at `procRoot`.
    void startPass(const std::string& procRoot) {
        if (procRoot != procRoot_) {
            closeWhere([](const Held&) { return true; });
            procRoot_ = procRoot;
        }
        ++pass_;
    }

    // The command name of process `id` (`idText` in the table) into `name`: its byte count, or
    // -1 when the process is gone.
    ssize_t read(int table, long id, const char* idText, char* name, std::size_t size) {
        if (const auto held = files_.find(id); held != files_.end()) {
            const ssize_t got = ::pread(held->second.fd, name, size, 0);
            if (got >= 0) {
                held->second.pass = pass_;
                return got;
            }
            ::close(held->second.fd);
            files_.erase(held);
        }
        char path[NAME_MAX + 8];
        std::snprintf(path, sizeof path, "%s/comm", idText);
        const int fd = ::openat(table, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            return -1;
        }
        const ssize_t got = ::pread(fd, name, size, 0);
        if (got >= 0 && files_.size() < kMaxHeldNameFiles) {
            files_.emplace(id, Held{fd, pass_});
        } else {
            ::close(fd);
        }
        return got;
    }

    // After a pass that met every process of the table: the files of the others are closed.
    void closeUnmet() {
        closeWhere([this](const Held& held) { return held.pass != pass_; });
    }

private:
    struct Held {
        int fd;
        unsigned long pass;
    };

    template <typename Predicate> void closeWhere(Predicate shouldClose) {
        for (auto held = files_.begin(); held != files_.end();) {
            if (shouldClose(held->second)) {
                ::close(held->second.fd);
                held = files_.erase(held);
            } else {
                ++held;
            }
        }
    }

    std::string procRoot_;
    std::unordered_map<long, Held> files_;
    unsigned long pass_ = 0;
};

int openTableFile(int table, const char* path) {
    return ::openat(table, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

// A short procfs file, relative to the open table, in one read (the kernel hands over such a
// file whole): its byte count, or -1 when it cannot be read (its process ended meanwhile).
ssize_t readShortTableFile(int table, const char* path, char* buffer, std::size_t size) {
    const int fd = openTableFile(table, path);
    if (fd < 0) {
        return -1;
    }
    const ssize_t got = ::read(fd, buffer, size);
    ::close(fd);
    return got;
}

bool isProcessId(const char* name) {
    if (*name < '1' || *name > '9') {
        return false;
    }
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') {
            return false;
        }
    }
    return true;
}

// Whether process 2 is the kernel's thread starter: in a container's own process table it is
// an ordinary process.
bool isKernelThreadStarter(int table) {
    char stat[512];
    const ssize_t got = readShortTableFile(table, "2/stat", stat, sizeof stat - 1);
    if (got <= 0) {
        return false;
    }
    stat[got] = '\0';
    // After the command name (which may hold spaces and parentheses): state, parent, group,
    // session, terminal, terminal group, flags.
    const char* field = std::strrchr(stat, ')');
    for (int skip = 0; field != nullptr && skip < 7; ++skip) {
        field = std::strchr(field + 1, ' ');
    }
    if (field == nullptr) {
        return false;
    }
    char* end = nullptr;
    const unsigned long flags = std::strtoul(field, &end, 10);
    return end != field && (flags & kKernelThreadFlag) != 0;
}

// The process ids of the kernel's threads, sorted: the thread starter and its children. Empty
// when that is not known; every process is then read.
std::vector<long> kernelThreadIds(int table) {
    if (!isKernelThreadStarter(table)) {
        return {};
    }
    std::vector<long> ids{2};
    const int fd = openTableFile(table, "2/task/2/children");
    if (fd < 0) {
        return ids;
    }
    std::string children(4096, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == children.size()) {
            children.resize(children.size() * 2);
        }
        const ssize_t got = ::read(fd, children.data() + used, children.size() - used);
        if (got <= 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    children.resize(used);
    const char* cursor = children.c_str();
    for (;;) {
        char* next = nullptr;
        const long id = std::strtol(cursor, &next, 10);
        if (next == cursor) {
            break;
        }
        ids.push_back(id);
        cursor = next;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

std::vector<bool> findRunningPrograms(const std::string& procRoot,
                                      const std::vector<std::vector<std::string>>& programs) {
    std::vector<bool> found(programs.size(), false);
    std::size_t missing = programs.size();
    DIR* dir = missing > 0 ? ::opendir(procRoot.c_str()) : nullptr;
    if (dir == nullptr) {
        return found;
    }
    const int table = ::dirfd(dir);
    const std::vector<long> kernelThreads = kernelThreadIds(table);
    auto& nameFiles = platform::SharedInstances::get<HeldProcessNameFiles>();
    std::lock_guard lock(nameFiles.mutex);
    nameFiles.startPass(procRoot);
    bool metEveryProcess = false;
    while (missing > 0) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            metEveryProcess = true;
            break;
        }
        if (!isProcessId(entry->d_name)) {
            continue;
        }
        const long id = std::strtol(entry->d_name, nullptr, 10);
        if (std::binary_search(kernelThreads.begin(), kernelThreads.end(), id)) {
            continue;
        }
        char name[64];
        ssize_t length = nameFiles.read(table, id, entry->d_name, name, sizeof name);
        while (length > 0 && (name[length - 1] == '\n' || name[length - 1] == '\0')) {
            --length;
        }
        if (length <= 0) {
            continue;
        }
        const std::string_view command(name, static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < programs.size(); ++i) {
            if (!found[i] &&
                std::find(programs[i].begin(), programs[i].end(), command) != programs[i].end()) {
                found[i] = true;
                --missing;
            }
        }
    }
    if (metEveryProcess) {
        nameFiles.closeUnmet();
    }
    ::closedir(dir);
    return found;
}

} // namespace qvncore
