/*
 * Supplies the fixed texts and symbol names that stand for each of the message list's filters,
 * both for the filter itself and for its empty list.
 */
#include "Windows/Notifications/NotificationFilter.h"

// The functions here test for `all` and treat whatever else comes as `pinned`, so a third
// enumerator would compile and take the pinned texts until each function gets a case for it.
QString rawValue(NotificationFilter filter) {
    return filter == NotificationFilter::all ? QStringLiteral("All") : QStringLiteral("Pinned");
}

QString icon(NotificationFilter filter) {
    return filter == NotificationFilter::all ? QStringLiteral("tray.fill")
                                             : QStringLiteral("pin.fill");
}

QString emptyStateSymbol(NotificationFilter filter) {
    return filter == NotificationFilter::all ? QStringLiteral("checkmark.circle")
                                             : QStringLiteral("pin.slash");
}

QString emptyStateTitle(NotificationFilter filter) {
    return filter == NotificationFilter::all ? QStringLiteral("All Caught Up")
                                             : QStringLiteral("No Pinned Notifications");
}

QString emptyStateMessage(NotificationFilter filter) {
    return filter == NotificationFilter::all
               ? QStringLiteral("You have no notifications at this time.")
               : QStringLiteral("Pin important notifications to keep them at the top.");
}
