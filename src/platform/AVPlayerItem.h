#pragma once

// The two outcomes of a played movie item, posted on the default notification centre: it
// played to its end, or it did not (a failure, or a request that ended before). The object is
// the item's number (quint64); the user info says which movie ("name") and, for a failure,
// why ("error").

namespace platform {

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* AVPlayerItemFailedToPlayToEndTimeNotification =
    "AVPlayerItemFailedToPlayToEndTimeNotification";
inline constexpr const char* AVPlayerItemErrorKey = "error";

} // namespace platform
