#include "Components/ScrollFocus.h"

#include <QApplication>
#include <QScrollArea>

namespace ScrollFocus {

void keepFocusInView(QScrollArea* area) {
    area->setFocusPolicy(Qt::NoFocus);
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now)) {
            area->ensureWidgetVisible(now);
        }
    });
}

} // namespace ScrollFocus
