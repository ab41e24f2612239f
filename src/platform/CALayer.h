#pragma once

// The retained layer tree the desktop layer draws with: plain data (names, frames, z-positions,
// opacity, colours, paths, masks, images, text), so tests read back exactly what is on screen
// and one renderer (LayerRenderer) paints it. Frames are in the superlayer's bottom-left space
// (y up), as in the program's own window frames; the renderer flips once when it paints.
//
// Nothing here animates: a property change shows on the next paint.

#include "platform/Geometry.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Which corners a corner radius rounds, in the bottom-left space ("min Y" is the bottom).
enum CACornerMask : uint8_t {
    kCALayerMinXMinYCorner = 1,
    kCALayerMaxXMinYCorner = 2,
    kCALayerMinXMaxYCorner = 4,
    kCALayerMaxXMaxYCorner = 8,
    kCALayerAllCorners = 15,
};

class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    CALayer() = default;
    virtual ~CALayer();
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    static std::shared_ptr<CALayer> make() { return std::make_shared<CALayer>(); }

    std::string name;
    CGRect frame;
    double zPosition = 0.0;
    float opacity = 1.0f;
    bool isHidden = false;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> borderColor;
    double borderWidth = 0.0;
    double cornerRadius = 0.0;
    uint8_t maskedCorners = kCALayerAllCorners;
    bool masksToBounds = false;
    // Drawn scaled into the bounds; a null image draws nothing.
    QImage contents;
    // Only the alpha of the mask's drawing counts; it is laid out in this layer's bounds.
    std::shared_ptr<CALayer> mask;
    // A soft shadow behind what the layer draws: a shape layer's path, a text layer's glyphs.
    // The offset is in the bottom-left space, so a negative height falls below.
    std::optional<QColor> shadowColor;
    CGSize shadowOffset{0.0, -3.0};
    double shadowRadius = 3.0;
    float shadowOpacity = 0.0f;

    CGRect bounds() const { return CGRect(0, 0, frame.width(), frame.height()); }

    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    CALayer* superlayer() const { return superlayer_; }
    // Takes the layer out of its current superlayer first.
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayer(const std::shared_ptr<CALayer>& layer, size_t index);
    void removeFromSuperlayer();
    // The index among the superlayer's sublayers; none without a superlayer.
    std::optional<size_t> indexInSuperlayer() const;

    // The first sublayer with that name, of any class.
    std::shared_ptr<CALayer> sublayerNamed(const std::string& layerName) const;

private:
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    CALayer* superlayer_ = nullptr;
};

enum class CAFillRule {
    nonZero,
    evenOdd,
};

enum class CALineCap {
    butt,
    round,
    square,
};

enum class CALineJoin {
    miter,
    round,
    bevel,
};

class CAShapeLayer : public CALayer {
public:
    static std::shared_ptr<CAShapeLayer> make() { return std::make_shared<CAShapeLayer>(); }

    // In the layer's own bottom-left space.
    QPainterPath path;
    // Black by default, like the layer framework's; none draws no fill.
    std::optional<QColor> fillColor = QColor(Qt::black);
    std::optional<QColor> strokeColor;
    double lineWidth = 1.0;
    CAFillRule fillRule = CAFillRule::nonZero;
    CALineCap lineCap = CALineCap::butt;
    CALineJoin lineJoin = CALineJoin::miter;
};

class CAGradientLayer : public CALayer {
public:
    static std::shared_ptr<CAGradientLayer> make() { return std::make_shared<CAGradientLayer>(); }

    std::vector<QColor> colors;
    std::vector<double> locations;
    // In the unit square of the bounds, (0, 0) at the bottom-left.
    CGPoint startPoint{0.5, 0.0};
    CGPoint endPoint{0.5, 1.0};
};

enum class CATextAlignment {
    left,
    center,
    right,
};

enum class CATextTruncation {
    none,
    end,
};

class CATextLayer : public CALayer {
public:
    static std::shared_ptr<CATextLayer> make() { return std::make_shared<CATextLayer>(); }

    std::string string;
    QFont font;
    QColor foregroundColor = QColor(Qt::white);
    CATextAlignment alignment = CATextAlignment::left;
    CATextTruncation truncation = CATextTruncation::none;
};

} // namespace platform
