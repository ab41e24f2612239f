#include "NativeDesktopLayer/CALayer/ForegroundOverlapIndicator.h"

#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"

ForegroundOverlapIndicator& ForegroundOverlapIndicator::shared() {
    return platform::SharedInstances::get<ForegroundOverlapIndicator>();
}

void ForegroundOverlapIndicator::hide() {
    if (!platform::dispatch::isMainThread()) {
        platform::dispatch::MainQueue::async([] { ForegroundOverlapIndicator::shared().hide(); });
        return;
    }
    // Without markers drawn there is nothing to hide.
    if (hideAction_) {
        hideAction_();
    }
}
