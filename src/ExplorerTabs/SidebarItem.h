#pragma once

// The entries of the Explorer's sidebar, in sidebar order. The settings categories carry the
// configuration category they show; support and quick start open web pages instead of tabs.

#include "qvncore/ConfigurationTypes.h"

#include <optional>

struct SidebarItem {
    enum class Kind {
        workspaces,
        notifications,
        wallpaperGallery,
        configCategory,
        permissions,
        browserAdapters,
        support,
        quickStart,
    };

    Kind kind = Kind::workspaces;
    std::optional<qvncore::CategoryType> category; // only for configCategory

    static SidebarItem workspaces() { return {Kind::workspaces, std::nullopt}; }
    static SidebarItem permissions() { return {Kind::permissions, std::nullopt}; }
    static SidebarItem configCategory(qvncore::CategoryType type) {
        return {Kind::configCategory, type};
    }

    bool operator==(const SidebarItem&) const = default;
};
