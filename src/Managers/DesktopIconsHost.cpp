#include "Managers/DesktopIconsHost.h"

#include <QString>
#include <QStringList>

namespace {

struct KnownHost {
    const char* desktopName; // as XDG_CURRENT_DESKTOP lists it, upper-cased
    const char* hostName;
    DesktopIconsHost::Tool tool;
    const char* schema;
    const char* key;
};

// Ordered: a session that names several desktops takes the first match of this table.
constexpr KnownHost kKnownHosts[] = {
    {"XFCE", "xfdesktop", DesktopIconsHost::Tool::xfconf, "", ""},
    {"X-CINNAMON", "Nemo", DesktopIconsHost::Tool::gsettings, "org.nemo.desktop",
     "show-desktop-icons"},
    {"CINNAMON", "Nemo", DesktopIconsHost::Tool::gsettings, "org.nemo.desktop",
     "show-desktop-icons"},
    {"MATE", "Caja", DesktopIconsHost::Tool::gsettings, "org.mate.background",
     "show-desktop-icons"},
    {"GNOME", "Nautilus", DesktopIconsHost::Tool::gsettings, "org.gnome.desktop.background",
     "show-desktop-icons"},
};

} // namespace

std::vector<std::string> DesktopIconsHost::arguments(bool visible) const {
    switch (tool) {
    case Tool::gsettings:
        return {"set", schema, key, visible ? "true" : "false"};
    case Tool::xfconf:
        // --create makes the property when the user never changed it.
        return {"--channel", "xfce4-desktop", "--property", "/desktop-icons/style", "--create",
                "--type",    "int",           "--set",      visible ? "2" : "0"};
    }
    return {};
}

std::optional<DesktopIconsHost> DesktopIconsHost::detect(const std::string& currentDesktop,
                                                         platform::ProcessRunner& runner) {
    const QStringList names =
        QString::fromStdString(currentDesktop).toUpper().split(':', Qt::SkipEmptyParts);
    for (const KnownHost& known : kKnownHosts) {
        if (!names.contains(QString::fromLatin1(known.desktopName))) {
            continue;
        }
        const char* toolName = known.tool == Tool::xfconf ? "xfconf-query" : "gsettings";
        const std::optional<std::string> program = runner.findExecutable(toolName);
        if (!program) {
            return std::nullopt;
        }
        return DesktopIconsHost{known.hostName, known.tool, *program, known.schema, known.key};
    }
    return std::nullopt;
}
