// The geometry of a panel's 30 tracking areas and the neighbour lookup across its edges.
// Every coordinate is int32 with wrap-around, so extreme window rectangles stay defined.
#include "QvnShared/IntegerArithmetic.h"
#include "QvnShared/ModelState.h"
#include "QvnShared/PanInfo.h"

namespace qvnshared {

namespace {

using detail::wrapAdd;
using detail::wrapSub;

constexpr size_t index(TrackingAreas area) {
    return static_cast<size_t>(area);
}

} // namespace

void PanInfo::calcTrackingAreas() {
    const int32_t x = windowRect.x;
    const int32_t y = windowRect.y;
    const int32_t w = windowRect.width;
    const int32_t h = windowRect.height;
    const int32_t count = getArrangementCount();
    const bool lastSlot = static_cast<int64_t>(arrangementID) == static_cast<int64_t>(count) &&
                          arrangementID <= static_cast<uint64_t>(INT32_MAX);
    const int32_t f = lastSlot ? 40 : 0;
    const int32_t s = arrangementID == 1 ? 40 : 0;

    const int32_t right = wrapAdd(x, w);  // x + w
    const int32_t bottom = wrapAdd(y, h); // y + h
    const auto px = [](int32_t a, int32_t b) {
        return wrapAdd(a, b);
    };

    auto& a = trackingAreas;
    using T = TrackingAreas;
    a[index(T::topLeftCorner)] = Rect(px(x, -10), px(y, -10), 11, 11);
    a[index(T::topRightCorner)] = Rect(px(right, -1), px(y, -10), 11, 11);
    a[index(T::bottomLeftCorner)] = Rect(px(x, -10), px(bottom, -1), 11, 11);
    a[index(T::bottomRightCorner)] = Rect(px(right, -1), px(bottom, -1), 11, 11);
    a[index(T::leftEdge)] = Rect(px(x, -10), px(y, 1), 11, px(h, -2));
    a[index(T::topEdge)] = Rect(px(x, 1), px(y, -10), px(w, -2), 11);
    a[index(T::rightEdge)] = Rect(px(right, -1), px(y, 1), 11, px(h, -2));
    a[index(T::bottomEdge)] = Rect(px(x, 1), px(bottom, -1), px(w, -2), 11);
    a[index(T::windowArea)] = Rect(x, y, w, h);
    a[index(T::windowInnerArea)] = Rect(px(x, 1), px(y, 1), px(w, -2), px(h, -2));
    a[index(T::restoreButton)] = Rect(px(right, -70), px(y, -42), 32, 32);
    a[index(T::thumbnailButton)] = Rect(px(right, -110), px(y, -42), 32, 32);
    a[index(T::pinButton)] = Rect(px(right, -30), px(y, -42), 32, 32);
    a[index(T::buttonGroup)] = Rect(px(right, -118), px(y, -50), 128, 40);
    a[index(T::topRightFlyout)] = Rect(px(right, 10), px(y, -10), f, f);
    a[index(T::splitButton)] = Rect(px(right, 10), px(bottom, -70), f, f);
    a[index(T::removePanelButton)] = Rect(px(right, 10), px(bottom, -30), f, f);
    a[index(T::addRemoveGroup)] = Rect(px(right, 10), px(bottom, -70), f, 2 * f);
    a[index(T::topBar)] = Rect(px(x, -10), px(y, -50), s ? px(w, -108) : 0, s);
    a[index(T::topBarLabel)] = Rect(x, px(y, -37), s ? px(w, -118) : 0, s ? 14 : 0);
    a[index(T::trayArea)] = Rect(x, px(bottom, 16), w, 52);
    a[index(T::trayItemIcon)] = Rect(px(x, 10), px(bottom, 26), 32, 32);
    a[index(T::trayItemLabel)] = Rect(px(x, 10), px(bottom, 35), w, 14);
    a[index(T::leftColumn)] = Rect(px(x, -50), px(y, -50), s, s ? px(h, 60) : 0);
    // Outside slot 1 the column's areas collapse to zero size at these positions: the slider and
    // the lower buttons keep the axis that does not depend on the column.
    a[index(T::dimmerSlider)] =
        s ? Rect(px(x, -50), px(y, -2), s, px(h, -76)) : Rect(px(x, -50), 0, 0, 0);
    a[index(T::workspacesButton)] =
        s ? Rect(px(x, -50), px(y, -50), s, s) : Rect(0, px(y, -50), 0, 0);
    a[index(T::saveButton)] =
        s ? Rect(px(x, -50), px(bottom, -70), s, s) : Rect(0, px(y, -130), 0, 0);
    a[index(T::settingsButton)] =
        s ? Rect(px(x, -50), px(bottom, -30), s, s) : Rect(0, px(y, -90), 0, 0);
    a[index(T::panelArea)] = calcPanelRect(windowRect);
    a[index(T::supersetArea)] = calcSupersetRect(windowRect);

    if (key == 0) {
        return;
    }
    auto& state = detail::modelState();
    auto stored = state.panInfoMap.find(key);
    if (stored != state.panInfoMap.end()) {
        stored->second.trackingAreas = trackingAreas;
    }
    Rect arrangement;
    if (count >= 1) {
        for (uint64_t id : detail::registeredArrangementKeys(static_cast<uint64_t>(count))) {
            arrangement.calcUnion(state.panInfoMap.at(id).trackingAreas[index(T::supersetArea)]);
        }
    }
    state.arrangementRect = arrangement;
    detail::panelsChanged();
}

CGRect PanInfo::getTrackingArea(TrackingAreas area) const {
    const auto i = index(area);
    return i < trackingAreas.size() ? static_cast<CGRect>(trackingAreas[i]) : CGRect();
}

uint64_t PanInfo::getNeighborID(TrackingAreas area) const {
    switch (area) {
    case TrackingAreas::topRightCorner:
    case TrackingAreas::bottomRightCorner:
    case TrackingAreas::rightEdge:
        return testForEdge(arrangementID, TrackingAreas::rightEdge);
    case TrackingAreas::topLeftCorner:
    case TrackingAreas::bottomLeftCorner:
    case TrackingAreas::leftEdge:
        return testForEdge(arrangementID, TrackingAreas::leftEdge);
    default:
        return 0;
    }
}

uint64_t testForEdge(uint64_t slot, TrackingAreas edge) {
    if (slot == 0) {
        return 0;
    }
    const auto count = static_cast<int64_t>(PanInfo::getArrangementCount());
    // Slots beyond the int64 range can have no neighbour in any arrangement.
    if (slot > static_cast<uint64_t>(INT64_MAX)) {
        return 0;
    }
    const auto n = static_cast<int64_t>(slot);
    int64_t candidate = 0;
    if (edge == TrackingAreas::rightEdge && n < count) {
        candidate = n + 1;
    } else if (edge == TrackingAreas::leftEdge && 1 < n && n <= count) {
        candidate = n - 1;
    }
    if (candidate == 0) {
        return 0;
    }
    const uint64_t id = PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(candidate));
    return PanInfo::doesExist(id) ? id : 0;
}

} // namespace qvnshared
