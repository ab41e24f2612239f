#pragma once

// The product's own web addresses: the site is a deployment constant, the pages are ours.

namespace ProductLinks {

inline constexpr const char* kWebSite = "https://quorvane.example";
inline constexpr const char* kGettingStarted = "https://quorvane.example/getting-started";
inline constexpr const char* kSupportPage = "https://quorvane.example/support";
inline constexpr const char* kSaveRestoreHelp = "https://quorvane.example/support/save-restore";
// Linux has no system page that grants these permissions; our help page explains what the
// desktop needs instead.
inline constexpr const char* kAccessibilityHelp =
    "https://quorvane.example/help/permissions#accessibility";
inline constexpr const char* kScreenRecordingHelp =
    "https://quorvane.example/help/permissions#screen-recording";
inline constexpr const char* kSupportAddress = "support@quorvane.example";

} // namespace ProductLinks
