#pragma once

// The browser-adapter framing, shared by the core's server, the Safari bridge and the
// native-messaging host: a 4-byte body length in the machine's own byte order, then that many
// bytes of JSON text. Every call retries an interrupted system call and never raises SIGPIPE on
// a socket, so a peer that goes away only makes a call fail.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

inline constexpr std::uint32_t kMaxFrameLength = 1048576;
inline constexpr std::size_t kHeaderSize = 4;

// 1 ... 1,048,576.
bool isValidLength(std::uint64_t length);

std::uint32_t decodeHeader(const unsigned char* header);
void encodeHeader(std::uint32_t length, unsigned char* header);

enum class IoStatus {
    ok,
    end,   // the peer closed the stream before every byte arrived
    error, // errno tells why
};

// Reads exactly `count` bytes (blocking).
IoStatus readExact(int fd, void* buffer, std::size_t count);
// Writes every byte; sockets are written without SIGPIPE, other descriptors (pipes) with
// write(2), for which the process decides about SIGPIPE.
bool writeAll(int fd, const void* data, std::size_t count);

// One frame, header and body, with as few system calls as the descriptor allows. A body whose
// length breaks the rule is refused before anything is written.
bool writeFrame(int fd, std::string_view body);

struct FrameRead {
    enum class Status { frame, end, error, badLength } status = Status::end;
    std::string body;
    std::uint32_t length = 0; // the announced length, also when it was refused
};
FrameRead readFrame(int fd);

// Assembles frames from bytes as they come, for readers that cannot block on one peer.
class FrameAssembler {
public:
    // Appends the bytes and moves every completed body to `frames`. False once a header breaks
    // the length rule: the stream is unusable from then on (`badLength()` says which length).
    bool feed(const char* data, std::size_t size, std::vector<std::string>& frames);
    std::uint32_t badLength() const { return badLength_; }
    bool broken() const { return broken_; }
    // Bytes of an unfinished frame.
    std::size_t pending() const { return header_.size() + body_.size(); }
    // Memory held for the unfinished frame: it follows what arrived, not what a header announced.
    std::size_t heldBytes() const { return header_.capacity() + body_.capacity(); }

private:
    std::string header_;
    std::string body_;
    std::uint32_t expected_ = 0;
    bool inBody_ = false;
    bool broken_ = false;
    std::uint32_t badLength_ = 0;
};

} // namespace bridge
