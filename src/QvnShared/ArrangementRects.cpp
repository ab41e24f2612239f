#include "QvnShared/ArrangementRects.h"

#include "QvnShared/IntegerArithmetic.h"
#include "QvnShared/ModelState.h"
#include "QvnShared/PanInfo.h"
#include "platform/NSScreen.h"

namespace qvnshared {

namespace {

using detail::saturate32;

constexpr int32_t kGap = 22;

// Products are formed in 64 bits so that no screen size overflows; divisions truncate toward
// zero as in 32-bit arithmetic.
int32_t percent(int32_t value, int32_t percentage) {
    return saturate32(int64_t{value} * percentage / 100);
}

// The primary display (the one at the origin of the top-left space, which holds the menu bar).
Rect mainDisplayBounds() {
    const std::vector<uint32_t> displays = platform::CGGetActiveDisplayList();
    for (uint32_t display : displays) {
        const CGRect bounds = platform::CGDisplayBounds(display);
        if (!bounds.isNull() && bounds.origin == CGPoint(0, 0)) {
            return Rect(bounds);
        }
    }
    if (!displays.empty()) {
        const CGRect bounds = platform::CGDisplayBounds(displays.front());
        return bounds.isNull() ? Rect() : Rect(bounds);
    }
    return Rect();
}

} // namespace

ArrangementRects::ArrangementRects(Rect screen) {
    if (screen.isEmptyRect()) {
        screen = mainDisplayBounds();
    }
    display(screen);
}

void ArrangementRects::display(Rect screen) {
    detail::ArrangementGeometry& geometry = detail::geometry();
    const int32_t width = screen.width;
    const int32_t height = screen.height;
    geometry.screenRect = screen;

    const int32_t top = percent(height, 15);
    const int32_t h = percent(height, 60);

    const int32_t w1 = percent(width, 60);
    const int32_t x1 = saturate32((int64_t{width} - w1) / 2);
    standard1 = {Rect(x1, top, w1, h)};

    const int32_t w2 = percent(width, 30);
    const int32_t x2 = saturate32((int64_t{width} - 2 * int64_t{w2} - kGap) / 2);
    standard2 = {Rect(x2, top, w2, h), Rect(saturate32(int64_t{x2} + w2 + kGap), top, w2, h)};

    const int32_t w3 = width / 4;
    const int32_t x3 = saturate32((int64_t{width} - 3 * int64_t{w3} - 2 * kGap) / 2);
    standard3 = {Rect(x3, top, w3, h), Rect(saturate32(int64_t{x3} + w3 + kGap), top, w3, h),
                 Rect(saturate32(int64_t{x3} + 2 * (int64_t{w3} + kGap)), top, w3, h)};

    geometry.minRect = Rect(0, 0, width / 5, percent(height, 40));
    geometry.newRect = Rect(0, 0, width / 5, h);
    geometry.gapRect = Rect(0, 0, kGap, 0);
}

void ArrangementRects::clear() {
    original.clear();
    adjusted.clear();
}

void ArrangementRects::fill() {
    clear();
    const int count = PanInfo::getArrangementCount();
    if (count < 1) {
        return;
    }
    for (uint64_t id : detail::registeredArrangementKeys(static_cast<uint64_t>(count))) {
        append(PanInfo::getWindowRect(id));
    }
}

void ArrangementRects::fillStandard(const std::vector<Rect>& layout, size_t expected) {
    clear();
    if (layout.size() != expected) {
        return;
    }
    for (const Rect& rect : layout) {
        append(rect);
    }
}

void ArrangementRects::fill1() {
    fillStandard(standard1, 1);
}

void ArrangementRects::fill2() {
    fillStandard(standard2, 2);
}

void ArrangementRects::fill3() {
    fillStandard(standard3, 3);
}

void ArrangementRects::add() {
    const detail::ArrangementGeometry& geometry = detail::geometry();
    const int count = PanInfo::getArrangementCount();
    Rect last;
    if (count >= 1) {
        last =
            PanInfo::getWindowRect(PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(count)));
    }
    if (geometry.newRect.width == 0 && geometry.newRect.height == 0) {
        return;
    }
    const Rect next(saturate32(int64_t{last.x} + last.width + geometry.gapRect.width), last.y,
                    geometry.newRect.width, geometry.newRect.height);
    // A negative count registers nothing rather than a slot number wrapped to a huge value.
    const uint64_t slot = count >= 0 ? static_cast<uint64_t>(count) + 1 : 0;
    PanInfo(0, 0, slot, true, true, next);
    append(next);
}

void ArrangementRects::append(Rect rect) {
    original.push_back(rect);
    adjusted.push_back(rect);
}

bool ArrangementRects::validate(bool rebuild) {
    if (rebuild) {
        adjusted = original;
    }
    const std::vector<Rect>& row = rebuild ? original : adjusted;
    if (row.empty()) {
        return true;
    }
    const detail::ArrangementGeometry& geometry = detail::geometry();
    bool valid = true;
    for (const Rect& rect : row) {
        if (rect.width < geometry.minRect.width || rect.height < geometry.minRect.height ||
            !checkOnScreen(rect)) {
            valid = false;
        }
    }
    if (!valid) {
        return false;
    }
    if (adjusted.size() < 2) {
        return true;
    }
    for (size_t i = 1; i < adjusted.size(); ++i) {
        const Rect& previous = adjusted[i - 1];
        if (int64_t{adjusted[i].x} !=
            int64_t{previous.x} + previous.width + geometry.gapRect.width) {
            return false;
        }
    }
    return true;
}

bool ArrangementRects::adjust() {
    if (adjusted.empty()) {
        return true;
    }
    const detail::ArrangementGeometry& geometry = detail::geometry();
    const int64_t gap = geometry.gapRect.width;
    bool packed = true;
    for (size_t i = 1; i < adjusted.size(); ++i) {
        if (int64_t{adjusted[i].x} != int64_t{adjusted[i - 1].x} + adjusted[i - 1].width + gap) {
            packed = false;
            break;
        }
    }
    if (!packed) {
        adjusted.front().x = 0;
        for (size_t i = 1; i < adjusted.size(); ++i) {
            adjusted[i].x = saturate32(int64_t{adjusted[i - 1].x} + adjusted[i - 1].width + gap);
        }
    }
    const int64_t right = int64_t{adjusted.back().x} + adjusted.back().width;
    const int64_t screenWidth = geometry.screenRect.width;
    const int64_t freeSpace = screenWidth - right;
    if (right <= screenWidth && freeSpace >= 2) {
        for (Rect& rect : adjusted) {
            rect.x = saturate32(int64_t{rect.x} + freeSpace / 2);
        }
        const int32_t first = adjusted.front().x;
        if (first < 0) {
            for (Rect& rect : adjusted) {
                rect.x = saturate32(int64_t{rect.x} - first);
            }
        }
    }
    return validate(false);
}

std::vector<Rect> ArrangementRects::getAdjusted() const {
    return adjusted;
}

bool checkOnScreen(Rect rect) {
    const Rect& screen = detail::geometry().screenRect;
    return rect.x >= screen.x && rect.y >= screen.y &&
           int64_t{rect.x} + rect.width < int64_t{screen.x} + screen.width &&
           int64_t{rect.y} + rect.height < int64_t{screen.y} + screen.height;
}

} // namespace qvnshared
