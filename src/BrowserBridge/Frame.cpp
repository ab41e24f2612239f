/*
 * Moves length-prefixed frames over file descriptors, either by blocking until a whole frame is
 * through or by piecing frames together from chunks already read. Both ways share the header
 * coding and the length rule, so a body of 0 bytes or of more than 1,048,576 is refused in sending
 * and in receiving. Writers pass through one loop that copes with partial writes, while blocking
 * reads go through readExact. FrameAssembler keeps its state between calls, so one assembler must
 * serve just one stream, fed in order.
 */
#include "BrowserBridge/Frame.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bridge {

namespace {

// Writes the buffers in order, looping over partial writes. send/sendmsg with MSG_NOSIGNAL
// where the descriptor is a socket; on anything else the kernel answers ENOTSOCK once and
// writev takes over.
bool writeBuffers(int fd, iovec* vectors, int count) {
    // The caller's iovec array is used up as bytes go out: entries are advanced in place, so it
    // can't be reused after the call.
    bool socket = true;
    while (count > 0) {
        // Empty entries are dropped before the system call. Otherwise an empty buffer would give a
        // write of 0 bytes, which is treated below as a failure; writeAll with a count of 0
        // succeeds without touching the descriptor.
        if (vectors[0].iov_len == 0) {
            ++vectors;
            --count;
            continue;
        }
        ssize_t written;
        if (socket) {
            msghdr message{};
            message.msg_iov = vectors;
            message.msg_iovlen = static_cast<std::size_t>(count);
            written = ::sendmsg(fd, &message, MSG_NOSIGNAL);
            if (written < 0 && errno == ENOTSOCK) {
                socket = false;
                continue;
            }
        } else {
            written = ::writev(fd, vectors, count);
        }
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EPIPE;
            return false;
        }
        // With a 4-byte header and a 20-byte body, a write of 10 passes over the header, leaves 6,
        // and moves the body's start by 6 so that 14 bytes remain.
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= vectors[0].iov_len) {
            left -= vectors[0].iov_len;
            ++vectors;
            --count;
        }
        if (count > 0) {
            vectors[0].iov_base = static_cast<char*>(vectors[0].iov_base) + left;
            vectors[0].iov_len -= left;
        }
    }
    return true;
}

} // namespace

bool isValidLength(std::uint64_t length) {
    return length >= 1 && length <= kMaxFrameLength;
}

std::uint32_t decodeHeader(const unsigned char* header) {
    // Copied rather than read through a cast pointer, since the header bytes need not be aligned
    // for a 32-bit integer.
    std::uint32_t length;
    std::memcpy(&length, header, sizeof length);
    return length;
}

void encodeHeader(std::uint32_t length, unsigned char* header) {
    std::memcpy(header, &length, sizeof length);
}

IoStatus readExact(int fd, void* buffer, std::size_t count) {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        const ssize_t got = ::read(fd, out, count);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return IoStatus::error;
        }
        if (got == 0) {
            return IoStatus::end;
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return IoStatus::ok;
}

bool writeAll(int fd, const void* data, std::size_t count) {
    iovec vector{const_cast<void*>(data), count};
    return writeBuffers(fd, &vector, 1);
}

bool writeFrame(int fd, std::string_view body) {
    // Checked at full width before the cast below: a size of 4,294,967,297 would otherwise shrink
    // to a header announcing 1 byte.
    if (!isValidLength(body.size())) {
        errno = EMSGSIZE;
        return false;
    }
    unsigned char header[kHeaderSize];
    encodeHeader(static_cast<std::uint32_t>(body.size()), header);
    iovec vectors[2] = {{header, kHeaderSize}, {const_cast<char*>(body.data()), body.size()}};
    return writeBuffers(fd, vectors, 2);
}

FrameRead readFrame(int fd) {
    FrameRead result;
    unsigned char header[kHeaderSize];
    const auto toStatus = [](IoStatus status) {
        return status == IoStatus::end ? FrameRead::Status::end : FrameRead::Status::error;
    };
    if (const IoStatus status = readExact(fd, header, kHeaderSize); status != IoStatus::ok) {
        result.status = toStatus(status);
        return result;
    }
    result.length = decodeHeader(header);
    if (!isValidLength(result.length)) {
        result.status = FrameRead::Status::badLength;
        return result;
    }
    // Allocated only after the length check, so a peer's header can claim at most 1 MiB here.
    result.body.resize(result.length);
    if (const IoStatus status = readExact(fd, result.body.data(), result.length);
        status != IoStatus::ok) {
        // A partly filled body is never handed out; `length` still tells what was announced.
        result.body.clear();
        result.status = toStatus(status);
        return result;
    }
    result.status = FrameRead::Status::frame;
    return result;
}

bool FrameAssembler::feed(const char* data, std::size_t size, std::vector<std::string>& frames) {
    while (size > 0 && !broken_) {
        if (!inBody_) {
            // A header may be split between calls: with 3 bytes held and 10 arriving, 1 completes
            // it and 9 go on to the body.
            const std::size_t take = std::min(size, kHeaderSize - header_.size());
            header_.append(data, take);
            data += take;
            size -= take;
            if (header_.size() < kHeaderSize) {
                break;
            }
            expected_ = decodeHeader(reinterpret_cast<const unsigned char*>(header_.data()));
            header_.clear();
            if (!isValidLength(expected_)) {
                // Frames completed earlier in the same call stay in `frames`, so a caller can
                // still get them along with the false result.
                broken_ = true;
                badLength_ = expected_;
                break;
            }
            // The body's memory grows with the bytes that arrive: a header alone (from a peer
            // that sends no more) holds none of the length it announces.
            inBody_ = true;
        }
        const std::size_t take = std::min<std::size_t>(size, expected_ - body_.size());
        body_.append(data, take);
        data += take;
        size -= take;
        if (body_.size() == expected_) {
            frames.push_back(std::move(body_));
            // A moved-from string has an unspecified value, and the next frame counts on
            // body_.size() starting at 0.
            body_ = std::string();
            inBody_ = false;
        }
    }
    return !broken_;
}

} // namespace bridge
