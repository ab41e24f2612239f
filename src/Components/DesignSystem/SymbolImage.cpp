#include "Components/DesignSystem/SymbolImage.h"

#include <QDir>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

const char* const kThemeName = "Adwaita";

const QHash<QString, QString>& symbolTable() {
    static const QHash<QString, QString> table{
        {"checkmark", "object-select-symbolic"},
        {"checkmark.circle.fill", "emblem-ok-symbolic"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"photo", "image-x-generic-symbolic"},
        {"photo.on.rectangle.angled", "image-x-generic-symbolic"},
        {"photo.slash", "image-missing-symbolic"},
        {"speaker.wave.2", "audio-volume-medium-symbolic"},
        {"speaker.wave.2.fill", "audio-volume-medium-symbolic"},
        {"speaker.wave.3.fill", "audio-volume-high-symbolic"},
        {"rectangle.on.rectangle.angled", "preferences-desktop-appearance-symbolic"},
        {"square.stack.3d.up.fill", "focus-windows-symbolic"},
        {"square.grid.2x2.fill", "view-app-grid-symbolic"},
        {"square.grid.3x3", "view-grid-symbolic"},
        {"info.bubble.fill", "dialog-information-symbolic"},
        {"power.circle.fill", "system-shutdown-symbolic"},
        {"command.circle.fill", "preferences-desktop-keyboard-shortcuts-symbolic"},
        {"scope", "find-location-symbolic"},
        {"hand.raised.fill", "emoji-body-symbolic"},
        {"person.circle.fill", "avatar-default-symbolic"},
        {"sun.max.fill", "display-brightness-symbolic"},
        {"gearshape.fill", "emblem-system-symbolic"},
        {"gearshape.2", "preferences-system-symbolic"},
        {"eye", "view-reveal-symbolic"},
        {"eye.fill", "view-reveal-symbolic"},
        {"eye.slash.fill", "view-conceal-symbolic"},
        {"photo.circle.fill", "image-x-generic-symbolic"},
        {"arrow.uturn.backward.circle.fill", "edit-undo-symbolic"},
        {"flask", "applications-science-symbolic"},
        {"questionmark.circle", "dialog-question-symbolic"},
        {"arrow.down.circle", "document-save-symbolic"},
        {"lock.shield", "security-high-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"xmark.circle.fill", "edit-clear-symbolic"},
        {"pin.fill", "view-pin-symbolic"},
        {"pin.slash.fill", "view-pin-symbolic"},
        {"plus.circle.fill", "list-add-symbolic"},
        {"chevron.left", "go-previous-symbolic"},
        {"safari", "web-browser-symbolic"},
        {"puzzlepiece.extension.fill", "application-x-addon-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"folder", "folder-symbolic"},
        {"arrow.up.forward.app", "window-new-symbolic"},
        {"pin", "view-pin-symbolic"},
        {"plus", "list-add-symbolic"},
        {"minus", "list-remove-symbolic"},
        {"app.fill", "application-x-executable-symbolic"},
        {"bookmark.fill", "user-bookmarks-symbolic"},
        {"camera.fill", "camera-photo-symbolic"},
        {"chevron.right.circle.fill", "go-next-symbolic"},
        {"clock.arrow.circlepath", "document-open-recent-symbolic"},
        {"folder.fill", "folder-symbolic"},
        {"hand.tap.fill", "input-mouse-symbolic"},
        {"plus.square.on.square", "window-new-symbolic"},
        {"x.circle", "window-close-symbolic"},
        {"bell.fill", "preferences-system-notifications-symbolic"},
        {"book.closed", "accessories-dictionary-symbolic"},
        {"book.closed.fill", "accessories-dictionary-symbolic"},
        {"checkmark.circle", "emblem-ok-symbolic"},
        {"hand.raised", "emoji-body-symbolic"},
        {"person.3.fill", "system-users-symbolic"},
        {"pin.slash", "view-pin-symbolic"},
        {"square.stack.3d.up", "focus-windows-symbolic"},
        {"tray.fill", "mail-send-receive-symbolic"},
        {"arrow.down.circle.fill", "software-update-available-symbolic"},
        {"megaphone.fill", "emblem-important-symbolic"},
        {"number.circle.fill", "mail-unread-symbolic"},
        {"plus.square", "list-add-symbolic"},
        {"document.on.document", "edit-copy-symbolic"},
        {"doc.on.doc", "edit-copy-symbolic"},
        {"square.on.square.dashed", "view-dual-symbolic"},
        {"arrow.up", "go-up-symbolic"},
        {"arrow.down", "go-down-symbolic"},
        {"arrow.right.circle.fill", "go-next-symbolic"},
        {"puzzlepiece.extension", "application-x-addon-symbolic"},
        {"exclamationmark.circle.fill", "emblem-important-symbolic"},
        {"character.cursor.ibeam", "insert-text-symbolic"},
        {"wand.and.stars", "starred-symbolic"},
        {"tag", "user-bookmarks-symbolic"},
        {"return", "view-wrapped-symbolic"},
        {"info.circle.fill", "dialog-information-symbolic"},
        {"globe", "web-browser-symbolic"},
        {"arrow.up.forward.square", "send-to-symbolic"},
    };
    return table;
}

// Platforms without a desktop theme give Qt no theme and no search path (offscreen) or only
// "hicolor", the base theme that holds no symbolic icons (xcb outside a desktop environment);
// point them at the installed themes once.
void ensureIconTheme() {
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        QStringList candidates;
        candidates << QDir::homePath() + "/.icons";
        for (const QString& dir :
             QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            candidates << dir + "/icons";
        }
        candidates << "/usr/share/icons";
        for (const QString& candidate : candidates) {
            if (!paths.contains(candidate) && QDir(candidate).exists()) {
                paths << candidate;
            }
        }
        QIcon::setThemeSearchPaths(paths);
        const auto noRealTheme = [](const QString& name) {
            return name.isEmpty() || name == QLatin1String("hicolor");
        };
        if (noRealTheme(QIcon::themeName())) {
            QIcon::setThemeName(kThemeName);
        }
        if (noRealTheme(QIcon::fallbackThemeName())) {
            QIcon::setFallbackThemeName(kThemeName);
        }
        return true;
    }();
    (void)done;
}

QIcon themedIcon(const QString& symbolName) {
    const QString name = SymbolImage::themeIconName(symbolName);
    if (name.isEmpty()) {
        return {};
    }
    ensureIconTheme();
    static QHash<QString, QIcon> cache;
    auto found = cache.find(name);
    if (found == cache.end()) {
        found = cache.insert(name, QIcon::fromTheme(name));
    }
    return found.value();
}

// The hand-drawn stand-in: a ring holding the symbol name's first letter.
void drawFallback(QPainter& painter, const QRectF& square, const QString& symbolName) {
    const qreal edge = square.width();
    const qreal stroke = std::max<qreal>(1.0, edge / 12);
    painter.setPen(QPen(Qt::black, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square.adjusted(stroke, stroke, -stroke, -stroke));
    const QString letter =
        symbolName.isEmpty() ? QStringLiteral("?") : symbolName.left(1).toUpper();
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(edge * 0.5)));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(square, Qt::AlignCenter, letter);
}

} // namespace

QString SymbolImage::themeIconName(const QString& symbolName) {
    return symbolTable().value(symbolName);
}

bool SymbolImage::isThemed(const QString& symbolName) {
    const QIcon icon = themedIcon(symbolName);
    return !icon.isNull() && !icon.pixmap(16).isNull();
}

void SymbolImage::paint(QPainter& painter, const QRectF& rect, const QString& symbolName,
                        const QBrush& brush) {
    const qreal edge = std::min(rect.width(), rect.height());
    if (edge <= 0) {
        return;
    }
    const QRectF square(rect.center().x() - edge / 2, rect.center().y() - edge / 2, edge, edge);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = std::max(1, static_cast<int>(std::ceil(edge * ratio)));

    // The shape is drawn as a mask first, then filled with the brush, so a gradient spans the
    // symbol exactly as it would a text glyph.
    QImage mask(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QIcon icon = themedIcon(symbolName);
        const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(QSize(pixels, pixels));
        if (!pixmap.isNull()) {
            const QSizeF drawn = QSizeF(pixmap.size()).scaled(pixels, pixels, Qt::KeepAspectRatio);
            const QRectF target((pixels - drawn.width()) / 2, (pixels - drawn.height()) / 2,
                                drawn.width(), drawn.height());
            maskPainter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        } else {
            drawFallback(maskPainter, QRectF(0, 0, pixels, pixels), symbolName);
        }
        maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        maskPainter.scale(pixels / edge, pixels / edge);
        maskPainter.translate(-square.topLeft());
        maskPainter.fillRect(square, brush);
    }
    mask.setDevicePixelRatio(ratio);
    painter.drawImage(square, mask);
}

QImage SymbolImage::image(const QString& symbolName, int edge, const QColor& color,
                          qreal devicePixelRatio) {
    const int pixels = std::max(1, static_cast<int>(std::ceil(edge * devicePixelRatio)));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&result);
    paint(painter, QRectF(0, 0, edge, edge), symbolName, QBrush(color));
    return result;
}
