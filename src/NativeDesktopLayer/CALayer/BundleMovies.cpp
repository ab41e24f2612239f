#include "NativeDesktopLayer/CALayer/BundleMovies.h"

#include <QFile>

// The resources live in a static library: nothing would pull them into the program unless
// something names them.
static void initMovieResources() {
    Q_INIT_RESOURCE(movies);
}

namespace BundleMovies {

bool isPlainName(const QString& name) {
    if (name.isEmpty() || name.size() > 64) {
        return false;
    }
    for (const QChar c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::optional<QUrl> url(const QString& name) {
    static const bool initialised = (initMovieResources(), true);
    (void)initialised;
    if (!isPlainName(name)) {
        return std::nullopt;
    }
    const QString path = ":/movies/" + name + ".mp4";
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    return QUrl("qrc" + path);
}

} // namespace BundleMovies
