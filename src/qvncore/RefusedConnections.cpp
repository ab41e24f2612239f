#include "qvncore/RefusedConnections.h"

#include "qvncore/Logger.h"

#include <utility>

namespace qvncore {

RefusedConnections::RefusedConnections(std::string tag)
    : tag_(std::move(tag)) {}

void RefusedConnections::refused(const std::string& why) {
    if (inRun_) {
        ++more_;
        return;
    }
    inRun_ = true;
    Logger::warn(tag_ + why);
}

void RefusedConnections::runEnded() {
    if (more_ > 0) {
        Logger::warn(tag_ + "refused " + std::to_string(more_) + " more connection" +
                     (more_ == 1 ? "" : "s") + " after that one");
    }
    inRun_ = false;
    more_ = 0;
}

} // namespace qvncore
