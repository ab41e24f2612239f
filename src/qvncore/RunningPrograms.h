#pragma once

// Which programs run, from the kernel's process table (a procfs folder): one small read of a
// process's command name per process. Browser detection asks this on the main thread every few
// seconds, so the table is read without allocating per process, kernel threads (never one of
// the programs asked about) are passed over with one read of their parent's list of children,
// and the reading stops as soon as every program asked about is found.

#include <string>
#include <vector>

namespace qvncore {

// For each program, given by the command names its processes can have (as the kernel keeps
// them: the first 15 bytes of a program's name), whether some process of the table at
// `procRoot` has one of them. All false when the table cannot be read.
std::vector<bool> findRunningPrograms(const std::string& procRoot,
                                      const std::vector<std::vector<std::string>>& programs);

} // namespace qvncore
