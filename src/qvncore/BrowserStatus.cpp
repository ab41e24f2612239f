// Core::browserStatuses(): one detection pass over the browser catalog in the current
// environment (BrowserScan.h), unless a test supplies the report.

#include "qvncore/BrowserStatus.h"

#include "platform/SharedInstances.h"
#include "qvncore/BrowserCatalog.h"
#include "qvncore/BrowserDetector.h"
#include "qvncore/BrowserEnvironment.h"
#include "qvncore/BrowserScan.h"
#include "qvncore/Core.h"

#include <mutex>

namespace qvncore {

namespace {

struct StatusSourceSlot {
    std::mutex mutex;
    BrowserDetector::StatusSource source;
};

} // namespace

void BrowserDetector::setStatusSource(StatusSource source) {
    auto& slot = platform::SharedInstances::get<StatusSourceSlot>();
    std::lock_guard lock(slot.mutex);
    slot.source = std::move(source);
}

std::vector<BrowserStatus> Core::browserStatuses() {
    BrowserDetector::StatusSource source;
    {
        auto& slot = platform::SharedInstances::get<StatusSourceSlot>();
        std::lock_guard lock(slot.mutex);
        source = slot.source;
    }
    if (source) {
        return source();
    }
    return scanBrowsers(browserCatalog(), BrowserEnvironment::current());
}

} // namespace qvncore
