// GIO first: its headers use "signals" as a name, which Qt defines as a macro.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/x11/DesktopEntries.h"

#include <algorithm>
#include <cctype>

namespace platform::x11 {

namespace {

std::string text(const char* value) {
    return value != nullptr ? std::string(value) : std::string();
}

std::string lower(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

DesktopEntries DesktopEntries::load() {
    std::vector<DesktopEntry> entries;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item != nullptr; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (!G_IS_DESKTOP_APP_INFO(info)) {
            continue;
        }
        auto* desktop = G_DESKTOP_APP_INFO(info);
        DesktopEntry entry;
        entry.id = text(g_app_info_get_id(info));
        if (entry.id.size() > 8 && entry.id.ends_with(".desktop")) {
            entry.id.resize(entry.id.size() - 8);
        }
        entry.name = text(g_app_info_get_display_name(info));
        if (GIcon* icon = g_app_info_get_icon(info)) {
            gchar* iconName = g_icon_to_string(icon);
            entry.icon = text(iconName);
            g_free(iconName);
        }
        entry.path = text(g_desktop_app_info_get_filename(desktop));
        entry.startupWMClass = text(g_desktop_app_info_get_startup_wm_class(desktop));
        entry.executable = baseName(text(g_app_info_get_executable(info)));
        entries.push_back(std::move(entry));
    }
    g_list_free_full(all, g_object_unref);
    return DesktopEntries(std::move(entries));
}

std::optional<DesktopEntry> DesktopEntries::match(const std::string& wmInstance,
                                                  const std::string& wmClass,
                                                  const std::string& executable) const {
    auto find = [&](auto&& predicate) -> std::optional<DesktopEntry> {
        auto it = std::find_if(entries_.begin(), entries_.end(), predicate);
        return it != entries_.end() ? std::optional(*it) : std::nullopt;
    };
    auto named = [](const std::string& value) {
        return !value.empty();
    };
    if (auto entry = find([&](const DesktopEntry& e) {
            return named(e.startupWMClass) &&
                   (e.startupWMClass == wmClass || e.startupWMClass == wmInstance);
        })) {
        return entry;
    }
    for (const std::string& candidate : {executable, wmInstance, wmClass}) {
        if (!named(candidate)) {
            continue;
        }
        const std::string wanted = lower(candidate);
        if (auto entry = find([&](const DesktopEntry& e) {
                // Reverse-domain ids end in the program's name: org.example.Calculator.
                const std::string id = lower(e.id);
                return id == wanted || id.ends_with("." + wanted);
            })) {
            return entry;
        }
    }
    if (named(executable)) {
        return find([&](const DesktopEntry& e) { return e.executable == executable; });
    }
    return std::nullopt;
}

} // namespace platform::x11
