#include "Windows/Notifications/MessageImageNetwork.h"

#include "platform/SharedInstances.h"

#include <QNetworkAccessManager>

namespace MessageImageNetwork {

namespace {
struct Instance {
    QNetworkAccessManager manager;
};
} // namespace

QNetworkAccessManager& shared() {
    return platform::SharedInstances::get<Instance>().manager;
}

} // namespace MessageImageNetwork
