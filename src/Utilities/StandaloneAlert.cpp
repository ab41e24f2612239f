#include "Utilities/StandaloneAlert.h"

#include "Utilities/WindowFrame.h"

#include <QMessageBox>
#include <QWindow>

namespace StandaloneAlert {

void standInFront(QMessageBox& alert) {
    WindowFrame::setLevel(alert, kLevel);
    QWindow* window = WindowFrame::handle(alert);
    // Ordered front once it is shown: the levels restack only windows shown and ordered, and an
    // alert run by exec() gives its caller no moment between showing and waiting.
    QObject::connect(window, &QWindow::visibleChanged, &alert, [window](bool visible) {
        if (visible) {
            platform::WindowLevels::shared().orderFront(window);
        }
    });
}

} // namespace StandaloneAlert
