// GIO first: its headers use "signals" as a name, which Qt defines as a macro.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "qvncore/BrowserEnvironment.h"

#include "platform/SharedInstances.h"
#include "qvncore/BrowserAdapterServer.h"

#include <cstdlib>
#include <mutex>

namespace qvncore {

namespace {

// An empty optional means that the running system's values apply.
struct EnvironmentOverride {
    std::mutex mutex;
    std::optional<BrowserEnvironment> environment;
};

// An unset variable and an empty one look the same to callers, so their fallbacks cover both.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string gioDesktopEntryExecutable(const std::string& id) {
    GDesktopAppInfo* info = g_desktop_app_info_new((id + ".desktop").c_str());
    if (info == nullptr) {
        return {};
    }
    const char* executable = g_app_info_get_executable(G_APP_INFO(info));
    // Copied before the unref below, since the app info owns the text behind the pointer.
    std::string result = executable != nullptr ? executable : "";
    g_object_unref(info);
    return result;
}

} // namespace

BrowserEnvironment BrowserEnvironment::system() {
    BrowserEnvironment environment;
    environment.home = variable("HOME");
    environment.configHome = variable("XDG_CONFIG_HOME");
    // With HOME=/home/u and no XDG_CONFIG_HOME this gives /home/u/.config. With neither set,
    // configHome stays empty and profileRootPaths leaves out the roots that need it.
    if (environment.configHome.empty() && !environment.home.empty()) {
        environment.configHome = environment.home + "/.config";
    }
    environment.procRoot = "/proc";
    environment.searchPath = variable("PATH");
    if (environment.searchPath.empty()) {
        environment.searchPath = "/usr/local/bin:/usr/bin:/bin";
    }
    environment.desktopEntryExecutable = gioDesktopEntryExecutable;
    environment.isConnected = BrowserAdapterServer::isBrowserConnected;
    return environment;
}

BrowserEnvironment BrowserEnvironment::current() {
    auto& slot = platform::SharedInstances::get<EnvironmentOverride>();
    {
        std::lock_guard lock(slot.mutex);
        if (slot.environment) {
            return *slot.environment;
        }
    }
    // Built afresh for each call, so a change to the process's environment variables shows in the
    // next value.
    return system();
}

void BrowserEnvironment::setCurrent(std::optional<BrowserEnvironment> environment) {
    auto& slot = platform::SharedInstances::get<EnvironmentOverride>();
    std::lock_guard lock(slot.mutex);
    // Passing std::nullopt clears the override, after which current() falls through to system()
    // again.
    slot.environment = std::move(environment);
}

} // namespace qvncore
