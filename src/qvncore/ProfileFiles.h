#pragma once

// Reading browsers' profile files, which belong to other programs and can be of any size: a
// file is read whole only when it is a regular file no larger than the cap.

#include <cstddef>
#include <optional>
#include <string>

namespace qvncore {

// Larger than any preferences or add-on list a browser writes for a normal profile.
constexpr std::size_t kMaxProfileFileBytes = 8 * 1024 * 1024;

// The file's bytes; none when it is missing, not a regular file, unreadable or over the cap.
std::optional<std::string> readProfileFile(const std::string& path,
                                           std::size_t maxBytes = kMaxProfileFileBytes);

} // namespace qvncore
