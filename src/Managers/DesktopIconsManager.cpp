#include "Managers/DesktopIconsManager.h"

#include "Managers/DesktopIconsHost.h"
#include "Managers/SettingsManager.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "platform/ProcessRunner.h"
#include "platform/SessionReach.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

using qvncore::CategoryType;
using qvncore::SettingsGroupType;

DesktopIconsManager& DesktopIconsManager::shared() {
    return platform::SharedInstances::get<DesktopIconsManager>();
}

DesktopIconsManager::DesktopIconsManager() {
    platform::startDetached(syncDesktopIconsVisibility(), "desktop icons sync");
    observer_.emplace(SettingsGroupType::desktopIcons, [this](bool on) {
        platform::startDetached(setDesktopIconsVisibility(on), "desktop icons switch");
    });
}

bool DesktopIconsManager::wantedVisibility() {
    return SettingsManager::shared().isGroupEnabled(CategoryType::visual,
                                                    SettingsGroupType::desktopIcons);
}

QCoro::Task<void> DesktopIconsManager::syncDesktopIconsVisibility() {
    co_await setDesktopIconsVisibility(wantedVisibility());
}

QCoro::Task<void> DesktopIconsManager::setDesktopIconsVisibility(bool visible) {
    if (applying_) {
        // The running change reads the group again when it ends.
        co_return;
    }
    applying_ = true;
    const std::weak_ptr<int> alive = lifetime_;
    bool target = visible;
    for (;;) {
        co_await updateDesktopIconsPreference(target);
        if (alive.expired()) {
            co_return;
        }
        const bool wanted = wantedVisibility();
        if (wanted == target) {
            break;
        }
        target = wanted;
    }
    applying_ = false;
}

QCoro::Task<bool> DesktopIconsManager::updateDesktopIconsPreference(bool visible) {
    platform::ProcessRunner* runner = &platform::ProcessRunner::current();
    const std::optional<DesktopIconsHost> host =
        DesktopIconsHost::detect(platform::desktopWhoseSettingsAreWritten(), *runner);
    if (!host) {
        qvncore::Logger::info(
            "Desktop icons cannot be switched on this desktop: no known desktop-icon host");
        co_return false;
    }
    auto waiting = platform::dispatch::onGlobalQueue(
        [runner, program = host->program, arguments = host->arguments(visible)] {
            return runner->run(program, arguments);
        });
    const platform::ProcessResult result = co_await waiting;
    if (!result.launched) {
        qvncore::Logger::error("Failed to execute " + host->program + " command: " + result.error);
        co_return false;
    }
    if (result.exitCode != 0) {
        qvncore::Logger::error("Failed to update desktop icons preference, exit code: " +
                               std::to_string(result.exitCode));
        co_return false;
    }
    qvncore::Logger::info(std::string("Desktop icons visibility set to: ") +
                          (visible ? "true" : "false"));
    co_return true;
}
