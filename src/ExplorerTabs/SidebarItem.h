#pragma once

// The entries of the Explorer's sidebar, in sidebar order. The settings categories carry the
// configuration category they show; support and quick start open web pages instead of tabs.
// Two items are equal when they are the same kind and, for a category, the same category.

#include "Components/DesignSystem/SystemColor.h"
#include "qvncore/ConfigurationTypes.h"

#include <QColor>
#include <QMetaType>
#include <QString>

#include <optional>
#include <string>
#include <vector>

struct SidebarItem {
    enum class Kind {
        workspaces,
        notifications,
        wallpaperGallery,
        configCategory,
        permissions,
        browserAdapters,
        contactSupport,
        quickStart,
    };

    Kind kind = Kind::workspaces;
    std::optional<qvncore::CategoryType> category; // only for configCategory

    static SidebarItem workspaces() { return {Kind::workspaces, std::nullopt}; }
    static SidebarItem notifications() { return {Kind::notifications, std::nullopt}; }
    static SidebarItem wallpaperGallery() { return {Kind::wallpaperGallery, std::nullopt}; }
    static SidebarItem configCategory(qvncore::CategoryType type) {
        return {Kind::configCategory, type};
    }
    static SidebarItem permissions() { return {Kind::permissions, std::nullopt}; }
    static SidebarItem browserAdapters() { return {Kind::browserAdapters, std::nullopt}; }
    static SidebarItem contactSupport() { return {Kind::contactSupport, std::nullopt}; }
    static SidebarItem quickStart() { return {Kind::quickStart, std::nullopt}; }

    // Every item: the three first tabs, one category item per category of the configuration
    // (in its order), then permissions, browser adapters, support and quick start.
    static std::vector<SidebarItem> allCases();

    // Support and quick start open web pages; every other item is a tab.
    bool isAction() const { return kind == Kind::contactSupport || kind == Kind::quickStart; }

    std::string id() const;
    // A category item shows its category's label from the configuration.
    QString displayTitle() const;
    // The symbol image's name.
    std::string icon() const;
    // Empty: the row has no tooltip.
    QString tooltipText() const;
    // The stops of the icon tile's gradient, first to last.
    std::vector<QColor> gradientColors() const;
    SystemColor accentColor() const;

    bool operator==(const SidebarItem&) const = default;
};

Q_DECLARE_METATYPE(SidebarItem)
