#pragma once

// Showing a file in the desktop's file manager, selected: the freedesktop "FileManager1" call on
// the session bus. Where no file manager answers it (no session bus, no such service, an error,
// no answer within kReplyTimeoutMilliseconds) the folder that holds the file is opened instead.
// Nothing waits for the answer: it arrives on the main loop, and the fallback runs from there.
// Main thread.

#include <QString>

#include <functional>

namespace platform {

struct FileViewer {
    static constexpr int kReplyTimeoutMilliseconds = 5000;
    // `finished` (when given) hears, once the answer is in, whether a file manager showed the
    // file (false: the folder was opened instead).
    static void activateSelecting(const QString& filePath,
                                  std::function<void(bool selected)> finished = {});
};

} // namespace platform
