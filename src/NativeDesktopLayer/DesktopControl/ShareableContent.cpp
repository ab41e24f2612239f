#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"

#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "Utilities/ApplicationIdentity.h"
#include "platform/AXConstants.h"
#include "platform/AXUIElement.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/DispatchAwaitables.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplication.h"
#include "platform/SCShareableContent.h"
#include "platform/SharedInstances.h"
#include "platform/WindowList.h"
#include "qvncore/FeatureFlags.h"

#include <algorithm>
#include <map>
#include <set>

namespace notifications = qvnshared::notifications;

using platform::AXUIElement;
using qvnshared::AppInfo;
using qvnshared::PanInfo;
using qvnshared::WinInfo;

namespace {

platform::NotificationCenter& bus() {
    return platform::NotificationCenter::workspaceCenter();
}

} // namespace

ShareableContent& ShareableContent::shared() {
    return platform::SharedInstances::get<ShareableContent>();
}

ShareableContent::~ShareableContent() {
    rounds_->abandoned = true;
}

bool ShareableContent::filter(const std::string& bundle, const std::string& /*name*/) {
    return bundle == kBundleIdentifier;
}

void ShareableContent::RoundAwaiter::await_resume() const {
    if (round->error) {
        std::rethrow_exception(round->error);
    }
}

void ShareableContent::finish(const std::shared_ptr<Round>& round) {
    round->finished = true;
    // Resumed as fresh main-queue work, so no waiter runs inside the scan loop.
    for (std::coroutine_handle<> handle : std::exchange(round->waiters, {})) {
        platform::dispatch::MainQueue::async([handle] { handle.resume(); });
    }
}

QCoro::Task<void> ShareableContent::scanForAppsAndWindows() {
    if (!platform::dispatch::isMainThread()) {
        co_await platform::dispatch::resumeOnMainQueue();
    }
    if (!qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels)) {
        co_return;
    }
    std::shared_ptr<Round> round;
    if (!rounds_->current) {
        round = rounds_->current = std::make_shared<Round>();
        platform::startDetached(runScans(rounds_), "window scan");
    } else {
        if (!rounds_->pending) {
            rounds_->pending = std::make_shared<Round>();
        }
        round = rounds_->pending;
    }
    RoundAwaiter completion{round.get()};
    co_await completion;
}

QCoro::Task<void> ShareableContent::runScans(std::shared_ptr<Rounds> rounds) {
    while (rounds->current) {
        try {
            co_await scanOnce(rounds);
        } catch (...) {
            rounds->current->error = std::current_exception();
        }
        if (rounds->abandoned) {
            // Whoever waited went with the instance.
            co_return;
        }
        finish(rounds->current);
        rounds->current = std::exchange(rounds->pending, nullptr);
    }
}

QCoro::Task<void> ShareableContent::scanOnce(std::shared_ptr<Rounds> rounds) {
    if (!qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels)) {
        co_return;
    }
    auto listing = platform::SCShareableContent::getShareableContent(false, false);
    if (!listing.content) {
        throw ShareableContentError(listing.error);
    }
    // Windows registered while this scan waits for lookups are newer than its listing; only
    // those known when the listing was taken may be found gone.
    const std::vector<uint64_t> keysAtListing = WinInfo::getAllKeys();
    // Likewise a frame or title that a notification changed meanwhile is newer than the
    // listing's.
    struct Known {
        platform::CGRect rect;
        std::string title;
    };
    std::map<uint32_t, Known> knownAtListing;
    for (uint64_t key : keysAtListing) {
        const auto windowID = static_cast<uint32_t>(key);
        knownAtListing.emplace(windowID,
                               Known{WinInfo::getRect(windowID), WinInfo::getTitle(windowID)});
    }
    // An application that quits while the scan waits is still in the listing; once its
    // termination has been handled it must not be registered again, windows and all. A new
    // application may take its pid at once, so the application is known by its identity, not by
    // the pid alone. Processes without a running application at listing time are left to the
    // rules below.
    using Identity = std::pair<std::optional<std::string>, std::optional<std::string>>;
    const auto identityOf = [](int32_t pid) -> std::optional<Identity> {
        if (const auto app = platform::RunningApplication::withProcessIdentifier(pid)) {
            return Identity{app->bundleIdentifier(), app->localizedName()};
        }
        return std::nullopt;
    };
    std::map<int32_t, Identity> runningAtListing;
    for (const platform::SCWindow& window : listing.content->windows) {
        if (!window.owningApplication) {
            continue;
        }
        const int32_t pid = window.owningApplication->processID;
        if (const auto identity = identityOf(pid)) {
            runningAtListing.emplace(pid, *identity);
        }
    }
    const auto endedSinceListing = [&runningAtListing, &identityOf](int32_t pid) {
        const auto listed = runningAtListing.find(pid);
        return listed != runningAtListing.end() && identityOf(pid) != listed->second;
    };
    std::set<uint32_t> seen;
    int newWindows = 0;
    int removedWindows = 0;

    for (const platform::SCWindow& window : listing.content->windows) {
        if (!window.owningApplication) {
            continue;
        }
        const int32_t pid = window.owningApplication->processID;
        const std::string& bundle = window.owningApplication->bundleIdentifier;
        const std::string& appName = window.owningApplication->applicationName;
        if (bundle.empty() || appName.empty() || filter(bundle, appName) ||
            endedSinceListing(pid)) {
            continue;
        }
        if (const auto app = platform::RunningApplication::withProcessIdentifier(pid)) {
            Accessibility::shared().monitorApplication(*app);
        }
        AppInfo(pid, bundle, appName);
        bus().post(notifications::appCreatedNotification, {},
                   {{notifications::keys::process, QVariant::fromValue<int32_t>(pid)}});

        const std::string title = window.title.value_or("");
        if (window.windowLayer != 0 || window.frame.width() == 0 || window.frame.height() == 0) {
            continue;
        }
        // Only the windows the accessibility observer would take when they open (splash
        // screens, tool palettes and dialogs are left where they are, at the start as later).
        const bool reachable = co_await canFindStandardWindowAsync(window.windowID);
        if (rounds->abandoned) {
            co_return;
        }
        if (!reachable || endedSinceListing(pid)) {
            continue;
        }
        seen.insert(window.windowID);
        if (!WinInfo::doesExist(window.windowID)) {
            WinInfo(window.windowID, title, window.windowLayer, pid, bundle, appName, window.frame);
            ++newWindows;
        } else if (const auto known = knownAtListing.find(window.windowID);
                   known != knownAtListing.end()) {
            if (WinInfo::getTitle(window.windowID) == known->second.title) {
                WinInfo::setTitle(window.windowID, title);
            }
            if (WinInfo::getRect(window.windowID) == known->second.rect) {
                WinInfo::setRect(window.windowID, window.frame);
            }
        }
        // A window placed in an arrangement panel gave up its own panel; giving it a new one
        // would take its panel link away from the arrangement panel.
        const uint64_t ownPanel = PanInfo::panelIDFromWindowID(window.windowID);
        if (!PanInfo::doesExist(ownPanel) &&
            !PanInfo::isArrangement(WinInfo::getPanelID(window.windowID))) {
            PanInfo(window.windowID, 0, 0, false, false, qvnshared::Rect(window.frame));
        }
    }

    const std::set<uint64_t> known(keysAtListing.begin(), keysAtListing.end());
    for (uint64_t key : WinInfo::getAllKeys()) {
        const auto windowID = static_cast<uint32_t>(key);
        if (known.contains(key) && !seen.contains(windowID)) {
            WinInfo::eraseContainerEntry(windowID);
            ++removedWindows;
        }
    }

    shared().seedZOrderForNewWindows();

    bus().post(notifications::windowsHaveChangedNotification);
    if (newWindows > 0 || removedWindows > 0) {
        bus().post(notifications::windowCreatedNotification);
    }
}

std::optional<uint32_t> ShareableContent::currentFocusedWindowID() const {
    const auto focused = platform::valueAs<AXUIElement>(platform::AXUIElementCopyAttributeValue(
        platform::AXUIElementCreateSystemWide(), platform::kAXFocusedWindowAttribute));
    if (!focused) {
        return std::nullopt;
    }
    return WinInfo::getWindowID(*focused);
}

void ShareableContent::seedZOrderForNewWindows() {
    std::vector<uint32_t> unstamped;
    for (uint64_t key : WinInfo::getAllKeys()) {
        const auto windowID = static_cast<uint32_t>(key);
        if (WinInfo::getZOrder(windowID) == 0) {
            unstamped.push_back(windowID);
        }
    }
    if (unstamped.empty()) {
        return;
    }
    std::stable_sort(unstamped.begin(), unstamped.end());
    if (const auto focused = currentFocusedWindowID()) {
        auto it = std::find(unstamped.begin(), unstamped.end(), *focused);
        if (it != unstamped.end()) {
            std::rotate(it, it + 1, unstamped.end());
        }
    }
    for (uint32_t windowID : unstamped) {
        WinInfo::bringToFront(windowID);
    }
}

QCoro::Task<bool> ShareableContent::canFindAXElementLegacyAsync(uint32_t windowID) {
    auto lookup =
        platform::dispatch::onGlobalQueue([windowID] { return canFindAXElementLegacy(windowID); });
    const bool found = co_await lookup;
    co_return found;
}

QCoro::Task<bool> ShareableContent::canFindStandardWindowAsync(uint32_t windowID) {
    auto lookup = platform::dispatch::onGlobalQueue([windowID] {
        const std::optional<AXUIElement> element = findAXElementLegacy(windowID);
        return element &&
               platform::valueAs<std::string>(platform::AXUIElementCopyAttributeValue(
                   *element, platform::kAXSubroleAttribute)) == platform::kAXStandardWindowSubrole;
    });
    const bool found = co_await lookup;
    co_return found;
}

bool ShareableContent::canFindAXElementLegacy(uint32_t windowID) {
    return findAXElementLegacy(windowID).has_value();
}

std::optional<AXUIElement> ShareableContent::findAXElementLegacy(uint32_t windowID) {
    const auto list = platform::CGWindowListCopyWindowInfo(platform::CGWindowListOption::all,
                                                           platform::kCGNullWindowID);
    if (!list) {
        return std::nullopt;
    }
    for (const platform::CGWindowInfo& info : *list) {
        if (info.number != windowID) {
            continue;
        }
        const auto windows =
            platform::valueAs<std::vector<AXUIElement>>(platform::AXUIElementCopyAttributeValue(
                platform::AXUIElementCreateApplication(info.ownerPID),
                platform::kAXWindowsAttribute));
        if (!windows) {
            continue;
        }
        for (const AXUIElement& element : *windows) {
            const auto number = platform::AXUIElementGetWindow(element);
            if (number.ok() && number.value == windowID) {
                return element;
            }
        }
    }
    return std::nullopt;
}
