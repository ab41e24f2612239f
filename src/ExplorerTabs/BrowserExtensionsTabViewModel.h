#pragma once

// The model of the Explorer's Browser Adapters tab: the installed browsers, kept current while
// the tab is shown by a 3-second poll and by the core's adapter-connection callback, each of
// which drops the detection cache and reloads. start() and stop() may each run more than once
// in a row: start reloads and restarts the poll and registers the callback once; a second stop
// does nothing.
//
// Main thread only. The core calls the connection callback on its own thread; the callback hops
// to the main queue before it touches the model.

#include "Managers/BrowserInfo.h"

#include <QObject>

#include <memory>
#include <vector>

namespace platform::dispatch {
class RepeatingTimer;
}

class BrowserExtensionsTabViewModel : public QObject {
    Q_OBJECT
public:
    static BrowserExtensionsTabViewModel& shared();
    BrowserExtensionsTabViewModel();
    ~BrowserExtensionsTabViewModel() override;

    const std::vector<BrowserInfo>& allBrowsers() const { return allBrowsers_; }

    void start();
    void stop();

    bool isPolling() const;
    unsigned long connectionCallbackId() const { return connectionCallbackId_; }
    bool connectionCallbackRegistered() const { return connectionCallbackRegistered_; }

    static constexpr double kPollInterval = 3.0;

signals:
    void allBrowsersChanged();

private:
    static void connectionChanged(void* context, const char* browser, bool connected);
    void startPolling();
    void registerConnectionCallback();
    void handleConnectionChanged();
    void reload();
    void setAllBrowsers(std::vector<BrowserInfo> browsers);

    std::vector<BrowserInfo> allBrowsers_;
    std::unique_ptr<platform::dispatch::RepeatingTimer> pollTimer_;
    unsigned long connectionCallbackId_ = 0;
    bool connectionCallbackRegistered_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
