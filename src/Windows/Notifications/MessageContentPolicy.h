#pragma once

// Message bodies come from a feed and are not trusted. What they may make the program do: open
// links only to the web and to mail, load images only from the web (or small inline images),
// never read a local file.

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace MessageContentPolicy {

// The largest image a message may load, in bytes (downloaded or inline).
inline constexpr int64_t kMaxImageBytes = 5 * 1024 * 1024;
// The longest an image download may take, in seconds.
inline constexpr double kImageTimeoutSeconds = 15.0;
// The largest inline (data:) image address, in characters.
inline constexpr int kMaxInlineImageUrlLength = 2 * 1024 * 1024;
// The most images one message shows. Each costs a view and a download, and a body may name
// thousands: the image tags after these are left out, with what they would load.
inline constexpr int kMaxImagesPerMessage = 20;

// http, https and mailto.
bool canOpenLink(const QUrl& url);

enum class ImageSource {
    web,
    inlineData,
    refused,
};
// http(s) with a host, or data:image/... under the size cap; everything else (file:, qrc:,
// relative paths, other schemes) is refused.
ImageSource imageSource(const QUrl& url);

// The bytes of a data:image/... address (base64 or percent-encoded), none when it is not one or
// is larger than the cap.
std::optional<QByteArray> inlineImageBytes(const QUrl& url);

} // namespace MessageContentPolicy
