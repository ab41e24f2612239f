#pragma once

// The error an asynchronous operation ends with when it was cancelled rather than failed.
// Callers tell the two apart: a cancellation is not shown to the user as a failure.

#include <stdexcept>

namespace platform {

class CancellationError : public std::runtime_error {
public:
    CancellationError()
        : std::runtime_error("The operation was cancelled.") {}
};

} // namespace platform
