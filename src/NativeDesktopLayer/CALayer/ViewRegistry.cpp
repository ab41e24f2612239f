#include "NativeDesktopLayer/CALayer/ViewRegistry.h"

#include "NativeDesktopLayer/CALayer/ViewTag.h"

#include <vector>

using platform::NSView;

ViewRegistry::ViewRegistry(const std::shared_ptr<NSView>& contentView)
    : contentView_(contentView) {}

std::shared_ptr<NSView> ViewRegistry::find(const std::string& identifier) {
    if (auto cached = cache_.find(identifier); cached != cache_.end()) {
        return cached->second;
    }
    const auto content = contentView_.lock();
    if (!content) {
        return nullptr;
    }
    if (auto found = content->subviewWithIdentifier(identifier)) {
        cache_[identifier] = found;
        return found;
    }
    return nullptr;
}

void ViewRegistry::addSubview(const std::shared_ptr<NSView>& view, NSView::Ordering ordering,
                              const NSView* relativeTo) {
    if (const auto content = contentView_.lock()) {
        content->addSubview(view, ordering, relativeTo);
    }
}

void ViewRegistry::removeAll(const std::function<bool(NSView&)>& predicate) {
    const auto content = contentView_.lock();
    if (!content) {
        return;
    }
    const std::vector<std::shared_ptr<NSView>> subviews = content->subviews();
    for (const auto& view : subviews) {
        if (!predicate(*view)) {
            continue;
        }
        if (!view->identifier.empty()) {
            cache_.erase(view->identifier);
        }
        view->removeFromSuperview();
    }
}

void ViewRegistry::clearCacheForPanel(int64_t panelID) {
    for (auto entry = cache_.begin(); entry != cache_.end();) {
        if (ViewTag::panelID(entry->first) == panelID) {
            if (entry->second->superview()) {
                entry->second->removeFromSuperview();
            }
            entry = cache_.erase(entry);
        } else {
            ++entry;
        }
    }
}
