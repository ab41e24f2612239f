#pragma once

// Paints a layer tree with QPainter: into the desktop layer's window and into images for
// screenshots. Sibling layers paint in order of z-position, then of their place among the
// sublayers; a hidden layer paints nothing, nor do its sublayers. The tree's bottom-left space
// is flipped here, once, to the painter's top-left space.

#include "platform/CALayer.h"

#include <QImage>
#include <QRegion>

class QPainter;

namespace platform {

class LayerRenderer {
public:
    // Paints `root` (its frame in the painter's space, flipped with `height`, the height of the
    // surface being painted).
    static void render(QPainter& painter, const CALayer& root, double height);
    // The same for the device pixels of `rect` only, which the painter is clipped to: the
    // layers that paint nothing there are left out.
    static void render(QPainter& painter, const CALayer& root, double height, const QRect& rect);
    // A transparent image of the root's size with the tree painted into it.
    static QImage renderImage(const CALayer& root);
    // The device pixels any visible layer of the tree may paint into, except those whose
    // opacity is 0 or that `skip` names; for a window that can only show an outline shape.
    static QRegion coveredRegion(const CALayer& root, double height, const CALayer* skip);
    // A rectangle of the device pixels that `layer` and its sublayers may paint, placed where
    // the layer sits in its tree (whose root paints into a window of `height`): what a change
    // of that subtree needs repainted. Empty when it paints nothing.
    static QRect paintedBounds(const CALayer& layer, double height);
};

} // namespace platform
