#include "NativeDesktopLayer/CALayer/LayerRegistry.h"

namespace LayerRegistry {

std::shared_ptr<platform::CAShapeLayer> existingShapeLayer(const platform::CALayer& parent,
                                                           const std::string& name) {
    return std::dynamic_pointer_cast<platform::CAShapeLayer>(parent.sublayerNamed(name));
}

std::shared_ptr<platform::CAShapeLayer> shapeLayer(platform::CALayer& parent,
                                                   const std::string& name) {
    if (auto found = existingShapeLayer(parent, name)) {
        return found;
    }
    auto made = platform::CAShapeLayer::make();
    made->name = name;
    parent.addSublayer(made);
    return made;
}

std::shared_ptr<platform::CALayer> layer(platform::CALayer& parent, const std::string& name) {
    if (auto found = parent.sublayerNamed(name)) {
        return found;
    }
    auto made = platform::CALayer::make();
    made->name = name;
    parent.addSublayer(made);
    return made;
}

} // namespace LayerRegistry
