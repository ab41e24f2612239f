#pragma once

// Views of the layer tree: each view is backed by one layer (its frame, hidden state and alpha
// live there), and its subviews' layers are sublayers of its own layer, in subview order among
// any plain sublayers. A view carries what a person meets besides the drawing: an identifier
// to find it again and a tooltip (shown by whoever tracks the pointer, since the desktop layer
// takes no input).

#include "platform/CALayer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class NSView : public std::enable_shared_from_this<NSView> {
public:
    enum class Ordering {
        below,
        above,
    };

    explicit NSView(CGRect frame = {}, std::shared_ptr<CALayer> layer = CALayer::make());
    virtual ~NSView();
    NSView(const NSView&) = delete;
    NSView& operator=(const NSView&) = delete;

    std::string identifier;
    std::string toolTip;

    CGRect frame() const { return layer_->frame; }
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return layer_->bounds(); }
    bool isHidden() const { return layer_->isHidden; }
    void setHidden(bool hidden) { layer_->isHidden = hidden; }
    double alphaValue() const { return layer_->opacity; }
    void setAlphaValue(double alpha) { layer_->opacity = static_cast<float>(alpha); }

    CALayer* layer() const { return layer_.get(); }
    const std::shared_ptr<CALayer>& layerPointer() const { return layer_; }

    NSView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<NSView>>& subviews() const { return subviews_; }

    // Above all subviews.
    void addSubview(const std::shared_ptr<NSView>& view);
    // Directly above or below `relativeTo`; with no (or a foreign) `relativeTo`, above or below
    // all subviews. A view that has a superview leaves it first.
    void addSubview(const std::shared_ptr<NSView>& view, Ordering ordering,
                    const NSView* relativeTo);
    void removeFromSuperview();

    // The first direct subview with that identifier.
    std::shared_ptr<NSView> subviewWithIdentifier(const std::string& id) const;

private:
    std::shared_ptr<CALayer> layer_;
    NSView* superview_ = nullptr;
    std::vector<std::shared_ptr<NSView>> subviews_;
};

// A translucent "glass" surface. A blurred backdrop is not portable to X11, so the material is
// a translucent fill of the layer.
class NSVisualEffectView : public NSView {
public:
    enum class Material {
        hudWindow = 13,
    };
    enum class State {
        active = 1,
    };
    enum class BlendingMode {
        behindWindow = 0,
    };

    explicit NSVisualEffectView(CGRect frame = {});

    Material material() const { return material_; }
    void setMaterial(Material material);
    State state = State::active;
    BlendingMode blendingMode = BlendingMode::behindWindow;

    // The fill that stands for the material.
    static QColor fillColor(Material material);

private:
    Material material_ = Material::hudWindow;
};

// A label: one line of text drawn by a text layer.
class NSTextField : public NSView {
public:
    explicit NSTextField(CGRect frame = {});

    CATextLayer& textLayer() const { return *text_; }
    std::string stringValue() const { return text_->string; }
    void setStringValue(std::string value) { text_->string = std::move(value); }
    QFont font() const { return text_->font; }
    void setFont(const QFont& font) { text_->font = font; }
    QColor textColor() const { return text_->foregroundColor; }
    void setTextColor(const QColor& color) { text_->foregroundColor = color; }

    bool isBordered = false;
    bool isEditable = false;
    bool isSelectable = false;
    bool drawsBackground = false;

private:
    std::shared_ptr<CATextLayer> text_;
};

// An image scaled down (never up) to fit and centred; a template image takes the tint colour.
class NSImageView : public NSView {
public:
    explicit NSImageView(CGRect frame = {});

    const QImage& image() const { return image_; }
    void setImage(QImage image, bool isTemplate);
    bool isTemplate() const { return template_; }
    std::optional<QColor> contentTintColor() const { return tint_; }
    void setContentTintColor(std::optional<QColor> color);
    void setFrame(CGRect frame) override;

private:
    void updateContents();

    QImage image_;
    bool template_ = false;
    std::optional<QColor> tint_;
    std::shared_ptr<CALayer> imageLayer_;
};

// A slider with a track and a round knob, horizontal or vertical. A vertical slider has its
// maximum at the top.
class NSSlider : public NSView {
public:
    explicit NSSlider(CGRect frame = {});

    double minValue = 0.0;
    double maxValue = 1.0;
    bool isVertical = false;
    bool isContinuous = true;
    bool refusesFirstResponder = false;
    // Runs when the user moves the knob (see `userSetValue`).
    std::function<void(NSSlider&)> action;

    double doubleValue() const { return value_; }
    int intValue() const;
    // Clamped to the range; no action runs.
    void setDoubleValue(double value);
    // What a pointer drag on the control does: sets the value and runs the action.
    void userSetValue(double value);
    void setFrame(CGRect frame) override;

private:
    void layoutKnob();

    double value_ = 0.0;
    std::shared_ptr<CALayer> track_;
    std::shared_ptr<CALayer> fill_;
    std::shared_ptr<CALayer> knob_;
};

} // namespace platform
