#pragma once

// The icons of tray entries, each fitted to the entry's icon slot once. Applications give full
// pictures (a theme's 128 pixels, a window's largest icon); a tray is drawn again at every
// change of its panel, with every entry, and scaling each picture while drawing it took most of
// that time in a tray of many windows. An icon is scaled again only when the picture, the slot's
// size or the device pixel ratio changes.

#include "platform/Geometry.h"

#include <QImage>

#include <unordered_map>

class TrayIcons {
public:
    // `icon` scaled down smoothly to fit `slot` (points), keeping its proportions and never
    // scaled up, in pixels of `devicePixelRatio` (which the answer carries).
    QImage fitted(const QImage& icon, platform::CGSize slot, qreal devicePixelRatio);

private:
    platform::CGSize slot_;
    qreal devicePixelRatio_ = 0.0;
    // By the picture's cache key, which changes with its pixels.
    std::unordered_map<qint64, QImage> fitted_;
};
