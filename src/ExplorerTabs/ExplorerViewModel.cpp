#include "ExplorerTabs/ExplorerViewModel.h"

#include "QvnShared/QvnNotifications.h"
#include "Utilities/ProductLinks.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/URLOpener.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QUrl>
#include <QVariant>

namespace notifications = qvnshared::notifications;

ExplorerViewModel& ExplorerViewModel::shared() {
    return platform::SharedInstances::get<ExplorerViewModel>();
}

void ExplorerViewModel::setSelectedTab(const SidebarItem& tab) {
    const SidebarItem previous = selectedTab_;
    selectedTab_ = tab;
    if (!(tab == previous)) {
        emit selectedTabChanged();
    }
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
    platform::NotificationCenter::defaultCenter().post(
        notifications::explorerTabChanged, {},
        QVariantMap{{notifications::keys::tab, QVariant::fromValue(tab)},
                    {notifications::keys::previousTab, QVariant::fromValue(previous)}});
}

std::vector<ExplorerViewModel::Section> ExplorerViewModel::regularSidebarItems() const {
    std::vector<Section> sections{{QStringLiteral("General"), {}},
                                  {QStringLiteral("Customization"), {}},
                                  {QStringLiteral("Settings"), {}},
                                  {QStringLiteral("Need Help?"), {}}};
    using Kind = SidebarItem::Kind;
    for (const SidebarItem& item : SidebarItem::allCases()) {
        switch (item.kind) {
        case Kind::workspaces:
        case Kind::notifications:
            sections[0].second.push_back(item);
            break;
        case Kind::configCategory: {
            const int type = item.category ? qvncore::toInt(*item.category) : -1;
            if (type >= 0 && type <= 3) {
                sections[1].second.push_back(item);
            }
            break;
        }
        case Kind::wallpaperGallery:
            sections[1].second.push_back(item);
            break;
        case Kind::permissions:
        case Kind::browserAdapters:
            sections[2].second.push_back(item);
            break;
        case Kind::contactSupport:
        case Kind::quickStart:
            sections[3].second.push_back(item);
            break;
        }
    }
    std::erase_if(sections, [](const Section& section) { return section.second.empty(); });
    return sections;
}

void ExplorerViewModel::performAction(const SidebarItem& item) {
    switch (item.kind) {
    case SidebarItem::Kind::contactSupport:
        platform::URLOpener::open(QUrl(QString::fromLatin1(ProductLinks::kSupportPage)));
        break;
    case SidebarItem::Kind::quickStart:
        platform::URLOpener::open(QUrl(QString::fromLatin1(ProductLinks::kGettingStarted)));
        break;
    default:
        break;
    }
}
