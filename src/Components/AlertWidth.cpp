#include "Components/AlertWidth.h"

#include <QLabel>
#include <QMessageBox>

namespace AlertWidth {

void widen(QMessageBox& alert) {
    // The box sizes itself from its layout's minimum, so a minimum width on the message's label
    // is what widens it.
    if (auto* message = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        message->setMinimumWidth(kMessageWidth);
    }
}

} // namespace AlertWidth
