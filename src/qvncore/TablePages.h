#pragma once

// Reads a table's row keys straight from the pages of an SQLite file, without SQLite: a file cut
// short or with pages overwritten makes SQLite stop at the first page that is missing, while
// the pages after it may still hold whole rows. Knowing their keys, SQLite can be asked for each
// of those rows by itself (it seeks past the missing pages).
//
// Only the file's own pages are read: changes still in a write-ahead log beside it are not seen.

#include <cstdint>
#include <string>
#include <vector>

namespace qvncore {

class TablePages {
public:
    // The keys (rowids) of every row on the readable leaves of the table whose tree starts at
    // `rootPage`, in the order the tree holds them; a page missing from the file, or not what
    // the tree's parent page says it is, is passed over with what hangs below it.
    static std::vector<int64_t> rowids(const std::string& path, int64_t rootPage);
};

} // namespace qvncore
