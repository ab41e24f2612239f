#include "Windows/Workspaces/BrowserSessionWarning.h"

#include "Managers/BrowserDetection.h"
#include "Windows/ExplorerNeighbours.h"
#include "platform/SharedInstances.h"

namespace BrowserSessionWarning {

namespace {
struct Source {
    std::function<std::vector<BrowserType>()> list;
};
} // namespace

QString buildWarningMessage(const std::vector<BrowserType>& browsers) {
    QStringList names;
    for (BrowserType browser : browsers) {
        names.push_back(BrowserDetection::shared().displayName(browser));
    }
    if (names.isEmpty()) {
        return QStringLiteral("All browser sessions are connected.");
    }
    QString list;
    if (names.size() == 1) {
        list = names.front();
    } else if (names.size() == 2) {
        list = names[0] + QStringLiteral(" and ") + names[1];
    } else {
        list = names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
               QStringLiteral(", and ") + names.back();
    }
    const bool one = names.size() == 1;
    return list + QLatin1Char(' ') + (one ? QStringLiteral("is") : QStringLiteral("are")) +
           QStringLiteral(" part of this workspace session but currently disconnected. Tabs "
                          "from ") +
           (one ? names.front() : QStringLiteral("these browsers")) +
           QStringLiteral(" won't be updated when saving.");
}

std::vector<BrowserType> disconnectedSessionBrowsers() {
    const Source& source = platform::SharedInstances::get<Source>();
    if (source.list) {
        return source.list();
    }
    return ExplorerNeighbours::disconnectedBrowsersInCurrentWorkspaceSession();
}

void setSource(std::function<std::vector<BrowserType>()> source) {
    platform::SharedInstances::get<Source>().list = std::move(source);
}

} // namespace BrowserSessionWarning
