#pragma once

// Refused connections told in the log without a line each: a peer may connect in a loop, and a
// line per refusal let it grow the log without bound (936 lines for 1,000 attempts). The first
// refusal of a run is logged with its reason; the others of the run are only counted, and told
// in one line when the run ends: at the next connection taken, or when the server stops.
//
// One per server, used by one thread at a time.

#include <cstdint>
#include <string>

namespace qvncore {

class RefusedConnections {
public:
    // `tag` starts each line ("BrowserAdapterServer: ").
    explicit RefusedConnections(std::string tag);

    void refused(const std::string& why);
    void runEnded();

private:
    std::string tag_;
    bool inRun_ = false;
    std::uint64_t more_ = 0;
};

} // namespace qvncore
