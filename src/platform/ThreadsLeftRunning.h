#pragma once

// Threads a quit does not wait for. A thread of ours can be inside a library's set-up that
// cannot be cut short: GStreamer reading its plugins for the start-up movie or the sounds takes
// seconds on a fresh start, and waiting for it kept a quit in the first second of a start
// waiting as long. Its owner waits for it a moment only; a thread still busy then stays here,
// running, and is deleted once it ends. While one runs, the process ends without the
// destructors it may still use (main() asks any()).

#include <QThread>

#include <memory>

namespace platform::ThreadsLeftRunning {

// How long an owner waits for its thread before leaving it.
inline constexpr double kWait = 0.05;

// Waits up to kWait for `thread` to end, which its owner has asked to end; a thread still busy
// then is kept here.
void endOrLeave(std::unique_ptr<QThread> thread);
// Whether a thread left here still runs.
bool any();

} // namespace platform::ThreadsLeftRunning
