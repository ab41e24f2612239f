#pragma once

// Finds a panel container's named sublayers again, creating them on first use.

#include "platform/CALayer.h"

#include <memory>
#include <string>

namespace LayerRegistry {

// The first sublayer with the name when it is a shape layer, else a new shape layer of that
// name added last.
std::shared_ptr<platform::CAShapeLayer> shapeLayer(platform::CALayer& parent,
                                                   const std::string& name);
// The first sublayer with the name, of any class, else a new plain layer added last.
std::shared_ptr<platform::CALayer> layer(platform::CALayer& parent, const std::string& name);
// The first sublayer with the name when it is a shape layer; none otherwise.
std::shared_ptr<platform::CAShapeLayer> existingShapeLayer(const platform::CALayer& parent,
                                                           const std::string& name);

} // namespace LayerRegistry
