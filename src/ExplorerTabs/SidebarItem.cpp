#include "ExplorerTabs/SidebarItem.h"

#include "Extensions/CategoryTypeExtension.h"

#include <array>
#include <initializer_list>

namespace {

using Role = SystemColor::Role;

std::vector<QColor> rgb(std::initializer_list<std::array<int, 3>> stops) {
    std::vector<QColor> colors;
    for (const auto& stop : stops) {
        colors.push_back(QColor::fromRgb(stop[0], stop[1], stop[2]));
    }
    return colors;
}

// The category types the sidebar knows by name; any other is shown with neutral looks.
std::optional<qvncore::CategoryType> knownCategory(const SidebarItem& item) {
    if (!item.category) {
        return std::nullopt;
    }
    const int type = qvncore::toInt(*item.category);
    return type >= 0 && type <= 3 ? item.category : std::nullopt;
}

} // namespace

std::vector<SidebarItem> SidebarItem::allCases() {
    std::vector<SidebarItem> items{workspaces(), notifications(), wallpaperGallery()};
    for (const qvncore::CategoryType type : CategoryTypeExtension::allCases()) {
        items.push_back(configCategory(type));
    }
    items.insert(items.end(), {permissions(), browserAdapters(), contactSupport(), quickStart()});
    return items;
}

std::string SidebarItem::id() const {
    switch (kind) {
    case Kind::workspaces:
        return "workspaces";
    case Kind::notifications:
        return "notifications";
    case Kind::wallpaperGallery:
        return "wallpaperGallery";
    case Kind::configCategory:
        return "category_" + std::to_string(category ? qvncore::toInt(*category) : 0);
    case Kind::permissions:
        return "permissions";
    case Kind::browserAdapters:
        return "browserAdapters";
    case Kind::contactSupport:
        return "contactSupport";
    case Kind::quickStart:
        return "quickStart";
    }
    return {};
}

QString SidebarItem::displayTitle() const {
    switch (kind) {
    case Kind::workspaces:
        return QStringLiteral("Workspaces");
    case Kind::notifications:
        return QStringLiteral("Notifications");
    case Kind::wallpaperGallery:
        return QStringLiteral("Wallpaper Gallery");
    case Kind::configCategory:
        // fromStdString repairs invalid UTF-8 with replacement characters.
        return category ? QString::fromStdString(CategoryTypeExtension::label(*category))
                        : QString();
    case Kind::permissions:
        return QStringLiteral("Permissions");
    case Kind::browserAdapters:
        return QStringLiteral("Browser Adapters");
    case Kind::contactSupport:
        return QStringLiteral("Support & Feedback");
    case Kind::quickStart:
        return QStringLiteral("Quick Start");
    }
    return {};
}

std::string SidebarItem::icon() const {
    switch (kind) {
    case Kind::workspaces:
        return "square.stack.3d.up";
    case Kind::notifications:
        return "bell.fill";
    case Kind::wallpaperGallery:
        return "photo.on.rectangle.angled";
    case Kind::configCategory:
        return category ? CategoryTypeExtension::icon(*category) : "questionmark.circle";
    case Kind::permissions:
        return "hand.raised";
    case Kind::browserAdapters:
        return "puzzlepiece.extension.fill";
    case Kind::contactSupport:
        return "person.3.fill";
    case Kind::quickStart:
        return "book.closed.fill";
    }
    return {};
}

QString SidebarItem::tooltipText() const {
    switch (kind) {
    case Kind::workspaces:
        return QStringLiteral("Shows the current workspace layout and recent workspaces. Shows "
                              "saved workspaces and the current workspace. Search, open, rename, "
                              "label, or delete workspaces.");
    case Kind::notifications:
    case Kind::permissions:
        return {};
    case Kind::wallpaperGallery:
        return QStringLiteral(
            "Shows wallpapers available for the workspace. Select a wallpaper to apply it.");
    case Kind::configCategory:
        if (const auto type = knownCategory(*this)) {
            switch (*type) {
            case qvncore::CategoryType::audio:
                return QStringLiteral(
                    "Controls audio settings for the workspace. Adjust workspace audio settings.");
            case qvncore::CategoryType::visual:
                return QStringLiteral("Controls visual settings for the workspace. Adjust "
                                      "workspace visual settings.");
            case qvncore::CategoryType::personalization:
                return QStringLiteral("Personalize your experience.");
            case qvncore::CategoryType::previewFeatures:
                return QStringLiteral("Turns incomplete features on or off. Preview features "
                                      "prior to their official release.");
            }
        }
        return {};
    case Kind::browserAdapters:
        return QStringLiteral("Shows browser connection status required to save and restore "
                              "tabs. Click a disconnected browser to connect it.");
    case Kind::contactSupport:
        return QStringLiteral("Leave feedback or reach support directly.");
    case Kind::quickStart:
        return QStringLiteral("Open the Quick Start guide.");
    }
    return {};
}

std::vector<QColor> SidebarItem::gradientColors() const {
    // The blue of workspaces and quick start; other categories take it with a slightly
    // different third stop.
    const auto blue = [] {
        return rgb({{55, 83, 120}, {45, 85, 138}, {27, 87, 168}, {52, 114, 197}, {64, 122, 201}});
    };
    switch (kind) {
    case Kind::workspaces:
    case Kind::quickStart:
        return blue();
    case Kind::notifications:
        return rgb({{255, 59, 48}, {255, 107, 53}, {255, 149, 0}});
    case Kind::wallpaperGallery:
        return rgb({{53, 83, 121}, {101, 73, 163}, {186, 32, 221}});
    case Kind::configCategory:
        if (const auto type = knownCategory(*this)) {
            switch (*type) {
            case qvncore::CategoryType::audio:
                return rgb({{209, 20, 82}, {255, 0, 83}, {242, 103, 70}});
            case qvncore::CategoryType::visual:
                return rgb({{242, 121, 101}, {228, 96, 71}, {202, 52, 16}});
            case qvncore::CategoryType::personalization:
                return rgb(
                    {{191, 74, 46}, {215, 137, 31}, {226, 165, 25}, {138, 106, 48}, {52, 47, 71}});
            case qvncore::CategoryType::previewFeatures:
                return rgb({{51, 47, 71}, {57, 76, 78}, {76, 161, 99}});
            }
        }
        return rgb({{55, 83, 120}, {45, 85, 138}, {24, 87, 168}, {52, 114, 197}, {64, 122, 201}});
    case Kind::permissions:
        return rgb({{238, 208, 30}, {226, 165, 25}, {216, 131, 21}});
    case Kind::browserAdapters:
        return rgb({{45, 122, 138}, {52, 152, 181}, {93, 173, 226}});
    case Kind::contactSupport:
        return rgb({{0, 180, 216}, {0, 150, 199}, {0, 119, 182}});
    }
    return blue();
}

SystemColor SidebarItem::accentColor() const {
    switch (kind) {
    case Kind::workspaces:
    case Kind::quickStart:
        return SystemColor(Role::systemBlue);
    case Kind::notifications:
        return SystemColor(Role::systemRed);
    case Kind::wallpaperGallery:
        return SystemColor(Role::systemPurple);
    case Kind::configCategory:
        if (const auto type = knownCategory(*this)) {
            switch (*type) {
            case qvncore::CategoryType::audio:
                return SystemColor(Role::systemPink);
            case qvncore::CategoryType::visual:
                return SystemColor(Role::systemOrange);
            case qvncore::CategoryType::personalization:
                return SystemColor(Role::systemGray);
            case qvncore::CategoryType::previewFeatures:
                return SystemColor(Role::systemGreen);
            }
        }
        return SystemColor(Role::systemBlue);
    case Kind::permissions:
        return SystemColor(Role::systemYellow);
    case Kind::browserAdapters:
        return SystemColor(Role::systemTeal);
    case Kind::contactSupport:
        return SystemColor(Role::systemCyan);
    }
    return SystemColor(Role::systemBlue);
}
