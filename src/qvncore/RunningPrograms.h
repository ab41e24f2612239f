#pragma once

// Which programs run, from the kernel's process table (a procfs folder), by the command name of
// each process. Browser detection asks this on the main thread every few seconds, so: kernel
// threads (never one of the programs asked about) are passed over with one read of their
// parent's list of children; the name files of the processes met stay open for the next pass
// (up to a limit), where each is read again from its start in one call, so the names are as
// fresh as on a first reading; nothing is allocated per process; and the reading stops as soon
// as every program asked about is found.

#include <string>
#include <vector>

namespace qvncore {

// For each program, given by the command names its processes can have (as the kernel keeps
// them: the first 15 bytes of a program's name), whether some process of the table at
// `procRoot` has one of them. All false when the table cannot be read.
std::vector<bool> findRunningPrograms(const std::string& procRoot,
                                      const std::vector<std::vector<std::string>>& programs);

} // namespace qvncore
