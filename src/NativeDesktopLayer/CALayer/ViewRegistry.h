#pragma once

// Finds the chrome's views again by identifier among the direct subviews of the window's
// content view, creating them on first use. A view stays cached when something takes it out
// of the content view, so a redraw can put the same view back.

#include "platform/NSView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class ViewRegistry {
public:
    explicit ViewRegistry(const std::shared_ptr<platform::NSView>& contentView);

    // The cached view, else the first direct subview with the identifier (then cached); none
    // when it is not of the asked class.
    template <class View = platform::NSView>
    std::shared_ptr<View> existing(const std::string& identifier) {
        return std::dynamic_pointer_cast<View>(find(identifier));
    }
    // `existing`, else a new view from `create`, given the identifier and cached; it is not
    // added to the content view.
    template <class View>
    std::shared_ptr<View> view(const std::string& identifier,
                               const std::function<std::shared_ptr<View>()>& create) {
        if (auto found = existing<View>(identifier)) {
            return found;
        }
        std::shared_ptr<View> made = create();
        made->identifier = identifier;
        cache_[identifier] = made;
        return made;
    }

    void addSubview(const std::shared_ptr<platform::NSView>& view,
                    platform::NSView::Ordering ordering, const platform::NSView* relativeTo);
    // Removes the accepted direct subviews from the content view and from the cache.
    void removeAll(const std::function<bool(platform::NSView&)>& predicate);
    // Drops the cache entries of one panel (by the exact panel id of the identifier); a dropped
    // view still in a superview leaves it.
    void clearCacheForPanel(int64_t panelID);
    void forget(const std::string& identifier) { cache_.erase(identifier); }

    std::shared_ptr<platform::NSView> contentView() const { return contentView_.lock(); }
    size_t cacheSize() const { return cache_.size(); }

private:
    std::shared_ptr<platform::NSView> find(const std::string& identifier);

    std::weak_ptr<platform::NSView> contentView_;
    std::map<std::string, std::shared_ptr<platform::NSView>> cache_;
};
