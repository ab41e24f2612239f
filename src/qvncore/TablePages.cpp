#include "qvncore/TablePages.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace qvncore {

namespace {

// The b-tree page kinds of a table (the file format's numbers).
constexpr unsigned char kInteriorPage = 0x05;
constexpr unsigned char kLeafPage = 0x0D;
// The first page starts with the file's own header.
constexpr size_t kFileHeaderSize = 100;
// A tree deeper than this holds far more rows than a file can: a loop in damaged pages.
constexpr int kMaxDepth = 40;

class PageFile {
public:
    explicit PageFile(const std::string& path)
        : file_(path, std::ios::binary) {
        std::string header = readAt(0, kFileHeaderSize);
        if (header.size() != kFileHeaderSize ||
            header.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) {
            return;
        }
        const unsigned size = (byte(header, 16) << 8) | byte(header, 17);
        pageSize_ = size == 1 ? 65536 : size;
        // Valid page sizes are powers of two from 512 up.
        if (pageSize_ < 512 || (pageSize_ & (pageSize_ - 1)) != 0) {
            pageSize_ = 0;
        }
    }

    bool usable() const { return pageSize_ != 0; }

    // The page's bytes; empty when the file ends before it.
    std::string page(int64_t number) {
        if (number < 1) {
            return {};
        }
        std::string bytes = readAt(static_cast<std::streamoff>(number - 1) * pageSize_, pageSize_);
        return bytes.size() == pageSize_ ? bytes : std::string();
    }

    static unsigned byte(const std::string& bytes, size_t at) {
        return static_cast<unsigned char>(bytes[at]);
    }

private:
    std::string readAt(std::streamoff offset, size_t count) {
        file_.clear();
        file_.seekg(offset);
        std::string bytes(count, '\0');
        file_.read(bytes.data(), static_cast<std::streamsize>(count));
        bytes.resize(static_cast<size_t>(std::max<std::streamsize>(file_.gcount(), 0)));
        return bytes;
    }

    std::ifstream file_;
    size_t pageSize_ = 0;
};

// The file format's variable-length integer at `at`; false when the page ends inside it.
bool readVarint(const std::string& page, size_t& at, int64_t& value) {
    uint64_t result = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= page.size()) {
            return false;
        }
        const unsigned next = PageFile::byte(page, at++);
        if (i == 8) {
            result = (result << 8) | next;
            break;
        }
        result = (result << 7) | (next & 0x7f);
        if ((next & 0x80) == 0) {
            break;
        }
    }
    value = static_cast<int64_t>(result);
    return true;
}

uint32_t readBigEndian32(const std::string& page, size_t at) {
    return (PageFile::byte(page, at) << 24) | (PageFile::byte(page, at + 1) << 16) |
           (PageFile::byte(page, at + 2) << 8) | PageFile::byte(page, at + 3);
}

void collect(PageFile& file, int64_t number, int depth, std::set<int64_t>& visited,
             std::vector<int64_t>& rowids) {
    if (depth > kMaxDepth || !visited.insert(number).second) {
        return;
    }
    const std::string page = file.page(number);
    const size_t header = number == 1 ? kFileHeaderSize : 0;
    if (page.size() < header + 12) {
        return;
    }
    const unsigned kind = PageFile::byte(page, header);
    if (kind != kInteriorPage && kind != kLeafPage) {
        return;
    }
    const size_t cells = (PageFile::byte(page, header + 3) << 8) | PageFile::byte(page, header + 4);
    const size_t pointers = header + (kind == kInteriorPage ? 12 : 8);
    if (pointers + 2 * cells > page.size()) {
        return;
    }
    for (size_t i = 0; i < cells; ++i) {
        size_t at = (PageFile::byte(page, pointers + 2 * i) << 8) |
                    PageFile::byte(page, pointers + 2 * i + 1);
        int64_t value = 0;
        if (kind == kInteriorPage) {
            if (at + 4 <= page.size()) {
                collect(file, readBigEndian32(page, at), depth + 1, visited, rowids);
            }
        } else if (readVarint(page, at, value) && readVarint(page, at, value)) {
            // The payload's size comes first, the row's key second.
            rowids.push_back(value);
        }
    }
    if (kind == kInteriorPage) {
        collect(file, readBigEndian32(page, header + 8), depth + 1, visited, rowids);
    }
}

} // namespace

std::vector<int64_t> TablePages::rowids(const std::string& path, int64_t rootPage) {
    std::vector<int64_t> rowids;
    PageFile file(path);
    if (!file.usable()) {
        return rowids;
    }
    std::set<int64_t> visited;
    collect(file, rootPage, 0, visited, rowids);
    return rowids;
}

} // namespace qvncore
