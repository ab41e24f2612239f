#include "ExplorerTabs/BrowserExtensionsTabViewModel.h"

#include "Managers/BrowserDetection.h"
#include "platform/Dispatch.h"
#include "platform/RepeatingTimer.h"
#include "platform/SharedInstances.h"
#include "qvncore/BrowserDetector.h"

#include <mutex>

namespace {

// The models that may still receive a connection callback: a callback that the core delivers
// while the model is being destroyed finds it gone here instead of touching freed memory.
struct LiveModels {
    std::mutex mutex;
    std::vector<std::pair<void*, std::weak_ptr<int>>> models;
};

LiveModels& liveModels() {
    static LiveModels* models = new LiveModels();
    return *models;
}

} // namespace

BrowserExtensionsTabViewModel& BrowserExtensionsTabViewModel::shared() {
    return platform::SharedInstances::get<BrowserExtensionsTabViewModel>();
}

BrowserExtensionsTabViewModel::BrowserExtensionsTabViewModel() {
    std::lock_guard lock(liveModels().mutex);
    liveModels().models.emplace_back(this, lifetime_);
}

BrowserExtensionsTabViewModel::~BrowserExtensionsTabViewModel() {
    stop();
    lifetime_.reset();
    std::lock_guard lock(liveModels().mutex);
    std::erase_if(liveModels().models, [this](const auto& entry) { return entry.first == this; });
}

bool BrowserExtensionsTabViewModel::isPolling() const {
    return pollTimer_ && pollTimer_->isRunning();
}

void BrowserExtensionsTabViewModel::start() {
    // The detection may be up to five seconds old; the first tick brings a fresh one.
    setAllBrowsers(BrowserDetection::shared().getAllInstalledBrowsers());
    startPolling();
    if (!connectionCallbackRegistered_) {
        registerConnectionCallback();
    }
}

void BrowserExtensionsTabViewModel::stop() {
    pollTimer_.reset();
    if (connectionCallbackRegistered_) {
        qvncore::BrowserDetector::removeConnectionCallback(connectionCallbackId_);
        connectionCallbackId_ = 0;
        connectionCallbackRegistered_ = false;
    }
}

void BrowserExtensionsTabViewModel::startPolling() {
    const std::weak_ptr<int> alive = lifetime_;
    pollTimer_ = std::make_unique<platform::dispatch::RepeatingTimer>(kPollInterval, [this, alive] {
        // Each tick reloads from its own main-queue block, like a task started on the main
        // thread; a tick queued before stop() still makes its one reload.
        platform::dispatch::MainQueue::async([this, alive] {
            if (!alive.expired()) {
                reload();
            }
        });
    });
    pollTimer_->start();
}

void BrowserExtensionsTabViewModel::registerConnectionCallback() {
    connectionCallbackId_ =
        qvncore::BrowserDetector::addConnectionCallbackC(this, &connectionChanged);
    connectionCallbackRegistered_ = connectionCallbackId_ != 0;
}

void BrowserExtensionsTabViewModel::connectionChanged(void* context, const char* browser,
                                                      bool connected) {
    (void)connected;
    if (context == nullptr || browser == nullptr) {
        return;
    }
    std::weak_ptr<int> alive;
    {
        std::lock_guard lock(liveModels().mutex);
        for (const auto& [model, lifetime] : liveModels().models) {
            if (model == context) {
                alive = lifetime;
            }
        }
    }
    auto* model = static_cast<BrowserExtensionsTabViewModel*>(context);
    platform::dispatch::MainQueue::async([model, alive] {
        // Models are destroyed on the main thread only: alive here means alive throughout.
        if (!alive.expired()) {
            model->handleConnectionChanged();
        }
    });
}

void BrowserExtensionsTabViewModel::handleConnectionChanged() {
    reload();
}

void BrowserExtensionsTabViewModel::reload() {
    BrowserDetection::shared().invalidateCache();
    setAllBrowsers(BrowserDetection::shared().getAllInstalledBrowsers());
}

void BrowserExtensionsTabViewModel::setAllBrowsers(std::vector<BrowserInfo> browsers) {
    if (browsers == allBrowsers_) {
        return;
    }
    allBrowsers_ = std::move(browsers);
    emit allBrowsersChanged();
}
