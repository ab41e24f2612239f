#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"

#include "platform/SharedInstances.h"

namespace {

std::shared_ptr<PanelHoverQueries>& installed() {
    static std::shared_ptr<PanelHoverQueries> queries;
    static const bool hooked = [] {
        platform::SharedInstances::addResetHook([] { installed().reset(); });
        return true;
    }();
    (void)hooked;
    return queries;
}

} // namespace

std::optional<qvnshared::TrackingAreas>
PanelHoverQueries::hoveredButtonTracking(int64_t panelID) const {
    const auto button = hoveredButton();
    if (button && button->panelID == panelID) {
        return button->tracking;
    }
    return std::nullopt;
}

std::optional<int> PanelHoverQueries::hoveredTrayIndex(int64_t panelID) const {
    const auto item = hoveredTrayItem();
    if (item && item->panelID == panelID) {
        return item->index;
    }
    return std::nullopt;
}

bool PanelHoverQueries::isButtonHovered(int64_t panelID, qvnshared::TrackingAreas tracking) const {
    return hoveredButton() == PanelButtonRef{panelID, tracking};
}

bool PanelHoverQueries::isTrayItemHovered(int64_t panelID, int index) const {
    return hoveredTrayItem() == PanelTrayItemRef{panelID, index};
}

const PanelHoverQueries& PanelHoverQueries::current() {
    static const PanelHoverQueries nothingHovered;
    const auto& queries = installed();
    return queries ? *queries : nothingHovered;
}

void PanelHoverQueries::install(std::shared_ptr<PanelHoverQueries> queries) {
    installed() = std::move(queries);
}
