#include "platform/CALayer.h"

#include <algorithm>

namespace platform {

CALayer::~CALayer() {
    for (const auto& layer : sublayers_) {
        layer->superlayer_ = nullptr;
    }
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
    insertSublayer(layer, sublayers_.size());
}

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, size_t index) {
    if (!layer || layer.get() == this) {
        return;
    }
    // Keeps the layer alive while it moves from one superlayer to another.
    const std::shared_ptr<CALayer> keep = layer;
    if (keep->superlayer_ == this) {
        // Moving within this layer: the index counts without the layer itself.
        auto found = std::find(sublayers_.begin(), sublayers_.end(), keep);
        sublayers_.erase(found);
    } else {
        keep->removeFromSuperlayer();
    }
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = this;
}

void CALayer::removeFromSuperlayer() {
    CALayer* parent = superlayer_;
    if (!parent) {
        return;
    }
    superlayer_ = nullptr;
    auto& siblings = parent->sublayers_;
    auto found = std::find_if(siblings.begin(), siblings.end(),
                              [this](const auto& layer) { return layer.get() == this; });
    if (found != siblings.end()) {
        siblings.erase(found);
    }
}

std::optional<size_t> CALayer::indexInSuperlayer() const {
    if (!superlayer_) {
        return std::nullopt;
    }
    const auto& siblings = superlayer_->sublayers_;
    for (size_t index = 0; index < siblings.size(); ++index) {
        if (siblings[index].get() == this) {
            return index;
        }
    }
    return std::nullopt;
}

std::shared_ptr<CALayer> CALayer::sublayerNamed(const std::string& layerName) const {
    for (const auto& layer : sublayers_) {
        if (layer->name == layerName) {
            return layer;
        }
    }
    return nullptr;
}

} // namespace platform
