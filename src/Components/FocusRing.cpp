#include "Components/FocusRing.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace FocusRing {

namespace {

class FocusFollower : public QObject {
public:
    FocusFollower(QWidget* field, QWidget* shower)
        : QObject(field)
        , shower_(shower) {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && shower_) {
            shower_->update();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> shower_;
};

} // namespace

void paint(QPainter& painter, const QRectF& bounds, double cornerRadius, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    painter.setPen(QPen(palette.color(QPalette::Base), 1));
    const double inner = std::max(cornerRadius - 2, 0.0);
    painter.drawRoundedRect(bounds.adjusted(2.5, 2.5, -2.5, -2.5), inner, inner);
    painter.restore();
}

void follow(QWidget* field, QWidget* shower) {
    new FocusFollower(field, shower);
}

} // namespace FocusRing
