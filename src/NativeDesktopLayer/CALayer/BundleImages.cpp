#include "NativeDesktopLayer/CALayer/BundleImages.h"

#include "Components/DesignSystem/SystemFont.h"

#include <QPainter>
#include <QPainterPath>

#include <map>

namespace {

QImage drawLogo() {
    // Three side-by-side panels, the middle one raised, and the word mark under them.
    QImage image(640, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(200, 40, 66, 130), 12, 12);
    painter.drawRoundedRect(QRectF(287, 20, 66, 150), 12, 12);
    painter.drawRoundedRect(QRectF(374, 40, 66, 130), 12, 12);
    QFont font = systemFont(88, QFont::DemiBold);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 180, 640, 110), Qt::AlignCenter, QStringLiteral("Quorvane"));
    return image;
}

QImage drawSaveIcon() {
    // A tray with an arrow falling into it; only the shape matters (it is a template image).
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath tray;
    tray.moveTo(14, 54);
    tray.lineTo(14, 82);
    tray.lineTo(82, 82);
    tray.lineTo(82, 54);
    painter.drawPath(tray);
    painter.drawLine(QPointF(48, 12), QPointF(48, 60));
    QPainterPath head;
    head.moveTo(30, 44);
    head.lineTo(48, 62);
    head.lineTo(66, 44);
    painter.drawPath(head);
    return image;
}

} // namespace

std::optional<QImage> bundleImage(const std::string& name) {
    static std::map<std::string, QImage> cache;
    if (auto found = cache.find(name); found != cache.end()) {
        return found->second;
    }
    QImage image;
    if (name == "FullLogoWhite") {
        image = drawLogo();
    } else if (name == "save-icon") {
        image = drawSaveIcon();
    } else {
        return std::nullopt;
    }
    cache.emplace(name, image);
    return image;
}
