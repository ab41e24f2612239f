#include "platform/NSView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

NSView::NSView(CGRect frame, std::shared_ptr<CALayer> layer)
    : layer_(std::move(layer)) {
    layer_->frame = frame;
}

NSView::~NSView() {
    for (const auto& view : subviews_) {
        view->superview_ = nullptr;
    }
}

void NSView::setFrame(CGRect frame) {
    layer_->frame = frame;
}

void NSView::addSubview(const std::shared_ptr<NSView>& view) {
    addSubview(view, Ordering::above, nullptr);
}

void NSView::addSubview(const std::shared_ptr<NSView>& view, Ordering ordering,
                        const NSView* relativeTo) {
    if (!view || view.get() == this) {
        return;
    }
    const std::shared_ptr<NSView> keep = view;
    keep->removeFromSuperview();
    if (relativeTo && relativeTo->superview_ != this) {
        relativeTo = nullptr;
    }

    auto anchor = std::find_if(subviews_.begin(), subviews_.end(),
                               [relativeTo](const auto& v) { return v.get() == relativeTo; });
    if (!relativeTo) {
        if (ordering == Ordering::above) {
            subviews_.push_back(keep);
            layer_->addSublayer(keep->layer_);
        } else {
            subviews_.insert(subviews_.begin(), keep);
            layer_->insertSublayer(keep->layer_, 0);
        }
    } else {
        const size_t anchorLayer = relativeTo->layer_->indexInSuperlayer().value_or(0);
        if (ordering == Ordering::above) {
            subviews_.insert(anchor + 1, keep);
            layer_->insertSublayer(keep->layer_, anchorLayer + 1);
        } else {
            subviews_.insert(anchor, keep);
            layer_->insertSublayer(keep->layer_, anchorLayer);
        }
    }
    keep->superview_ = this;
}

void NSView::removeFromSuperview() {
    NSView* parent = superview_;
    if (!parent) {
        return;
    }
    superview_ = nullptr;
    layer_->removeFromSuperlayer();
    auto& siblings = parent->subviews_;
    auto found = std::find_if(siblings.begin(), siblings.end(),
                              [this](const auto& v) { return v.get() == this; });
    if (found != siblings.end()) {
        siblings.erase(found);
    }
}

std::shared_ptr<NSView> NSView::subviewWithIdentifier(const std::string& id) const {
    for (const auto& view : subviews_) {
        if (view->identifier == id) {
            return view;
        }
    }
    return nullptr;
}

NSVisualEffectView::NSVisualEffectView(CGRect frame)
    : NSView(frame) {
    setMaterial(Material::hudWindow);
}

void NSVisualEffectView::setMaterial(Material material) {
    material_ = material;
    layer()->backgroundColor = fillColor(material);
}

QColor NSVisualEffectView::fillColor(Material /*material*/) {
    // A dark smoky glass that keeps white chrome legible over both dimmed and bright desktops.
    return QColor(38, 40, 46, 190);
}

NSTextField::NSTextField(CGRect frame)
    : NSView(frame, CATextLayer::make()) {
    text_ = std::static_pointer_cast<CATextLayer>(layerPointer());
}

NSImageView::NSImageView(CGRect frame)
    : NSView(frame)
    , imageLayer_(CALayer::make()) {
    layer()->addSublayer(imageLayer_);
}

void NSImageView::setImage(QImage image, bool isTemplate) {
    image_ = std::move(image);
    template_ = isTemplate;
    updateContents();
}

void NSImageView::setContentTintColor(std::optional<QColor> color) {
    tint_ = color;
    updateContents();
}

void NSImageView::setFrame(CGRect frame) {
    NSView::setFrame(frame);
    updateContents();
}

void NSImageView::updateContents() {
    if (image_.isNull()) {
        imageLayer_->contents = QImage();
        return;
    }
    QImage drawn = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (template_ && tint_) {
        // A template image keeps only its shape: every pixel takes the tint at its own alpha.
        QPainter painter(&drawn);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(drawn.rect(), *tint_);
    }
    imageLayer_->contents = drawn;
    // Scaled down proportionally to fit, never up, and centred.
    const double width = frame().width();
    const double height = frame().height();
    // In points: an image made for a higher pixel density is as large as its pixels over that.
    const QSizeF size = image_.deviceIndependentSize();
    const double scale =
        std::min({1.0, width / std::max(1.0, size.width()), height / std::max(1.0, size.height())});
    const double drawnWidth = size.width() * scale;
    const double drawnHeight = size.height() * scale;
    imageLayer_->frame =
        CGRect((width - drawnWidth) / 2, (height - drawnHeight) / 2, drawnWidth, drawnHeight);
}

NSSlider::NSSlider(CGRect frame)
    : NSView(frame)
    , track_(CALayer::make())
    , fill_(CALayer::make())
    , knob_(CALayer::make()) {
    track_->backgroundColor = QColor(255, 255, 255, 70);
    fill_->backgroundColor = QColor(255, 255, 255, 210);
    knob_->backgroundColor = QColor(Qt::white);
    knob_->borderColor = QColor(0, 0, 0, 60);
    knob_->borderWidth = 0.5;
    layer()->addSublayer(track_);
    layer()->addSublayer(fill_);
    layer()->addSublayer(knob_);
    layoutKnob();
}

int NSSlider::intValue() const {
    return static_cast<int>(std::lround(value_));
}

void NSSlider::setDoubleValue(double value) {
    value_ = std::clamp(value, std::min(minValue, maxValue), std::max(minValue, maxValue));
    layoutKnob();
}

void NSSlider::userSetValue(double value) {
    setDoubleValue(value);
    if (action) {
        action(*this);
    }
}

void NSSlider::setFrame(CGRect frame) {
    NSView::setFrame(frame);
    layoutKnob();
}

void NSSlider::layoutKnob() {
    const double width = frame().width();
    const double height = frame().height();
    const double knob = std::max(0.0, std::min({width, height, 18.0}));
    const double range = maxValue - minValue;
    const double fraction = range > 0 ? (value_ - minValue) / range : 0.0;
    const double track = 4.0;
    if (isVertical) {
        const double travel = std::max(0.0, height - knob);
        const double knobY = travel * fraction;
        track_->frame = CGRect((width - track) / 2, knob / 2, track, travel);
        fill_->frame = CGRect((width - track) / 2, knob / 2, track, knobY);
        knob_->frame = CGRect((width - knob) / 2, knobY, knob, knob);
    } else {
        const double travel = std::max(0.0, width - knob);
        const double knobX = travel * fraction;
        track_->frame = CGRect(knob / 2, (height - track) / 2, travel, track);
        fill_->frame = CGRect(knob / 2, (height - track) / 2, knobX, track);
        knob_->frame = CGRect(knobX, (height - knob) / 2, knob, knob);
    }
    track_->cornerRadius = track / 2;
    fill_->cornerRadius = track / 2;
    knob_->cornerRadius = knob / 2;
}

} // namespace platform
