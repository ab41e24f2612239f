/*
 * Pins a widget's height to what its layout needs at the current width, and refits it from an
 * event filter when the layout asks for it or the widget is shown.
 */
#include "Windows/Workspaces/SheetHeight.h"

#include <QEvent>
#include <QLayout>
#include <QObject>
#include <QWidget>

namespace {

void fit(QWidget& sheet) {
    QLayout* layout = sheet.layout();
    if (layout == nullptr) {
        return;
    }
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(sheet.width())
                                                   : layout->totalSizeHint().height();
    // Setting the height only when it differs keeps a refit from setting off further layout work.
    if (height > 0 && (sheet.minimumHeight() != height || sheet.maximumHeight() != height)) {
        sheet.setFixedHeight(height);
    }
}

class Follower : public QObject {
public:
    explicit Follower(QWidget& sheet)
        : QObject(&sheet)
        , sheet_(sheet) {
        sheet.installEventFilter(this);
        fit(sheet);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &sheet_ &&
            (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
            fit(sheet_);
        }
        // The events are only observed; the sheet still handles them itself.
        return false;
    }

private:
    QWidget& sheet_;
};

} // namespace

namespace SheetHeight {

void followContent(QWidget& sheet) {
    // Not leaked: the sheet is its parent and deletes it.
    new Follower(sheet);
}

} // namespace SheetHeight
