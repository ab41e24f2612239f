#include "Windows/ScreenFittedDialog.h"

#include "platform/NSScreen.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>

namespace ScreenFittedDialog {

QScrollArea* wrap(QWidget& window, QWidget* content, QSize design) {
    auto* scroll = new QScrollArea(&window);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content's own controls are the tab stops; the area only scrolls to the one with the
    // focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The design's size, whatever the window's: a window smaller than it scrolls, one of its
    // size shows it as it is.
    content->setFixedSize(design);
    scroll->setWidget(content);
    // The control that takes the keyboard (the one Return acts on) is in view, also the first
    // one, which the window gives the focus when it shows, and one reached by the arrow keys.
    QObject::connect(qApp, &QApplication::focusChanged, scroll,
                     [scroll](QWidget* /*old*/, QWidget* now) {
                         if (now != nullptr && scroll->widget() != nullptr &&
                             scroll->widget()->isAncestorOf(now)) {
                             scroll->ensureWidgetVisible(now);
                         }
                     });
    fit(window, *scroll, design);
    return scroll;
}

void fit(QWidget& window, QScrollArea& scroll, QSize design) {
    QSize size = design;
    if (const auto screen = platform::NSScreen::main()) {
        const platform::CGRect area = screen->visibleFrame;
        if (area.width() < size.width()) {
            size.setWidth(std::max(1, static_cast<int>(0.9 * area.width())));
        }
        if (area.height() < size.height()) {
            size.setHeight(std::max(1, static_cast<int>(0.9 * area.height())));
            // Room for the scroll bar beside the content where the screen has it, so that the
            // content does not scroll sideways too.
            const int withBar = size.width() + scroll.verticalScrollBar()->sizeHint().width();
            if (withBar <= 0.9 * area.width()) {
                size.setWidth(withBar);
            }
        }
    }
    window.setFixedSize(size);
    scroll.setGeometry(0, 0, size.width(), size.height());
}

} // namespace ScreenFittedDialog
