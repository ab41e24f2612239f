#include "Components/ScrollBarLook.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>

namespace {

const char* const kDressed = "scrollBarLook";

// Grey at about half strength: darker than the light window, lighter than the dark one.
const char* const kStyleSheet =
    "QScrollBar:vertical { background: transparent; width: 12px; margin: 0; border: none; }"
    "QScrollBar:horizontal { background: transparent; height: 12px; margin: 0; border: none; }"
    "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 150); min-height: 28px;"
    " margin: 2px 3px; border-radius: 3px; }"
    "QScrollBar::handle:horizontal { background: rgba(128, 128, 128, 150); min-width: 28px;"
    " margin: 3px 2px; border-radius: 3px; }"
    "QScrollBar::handle:hover, QScrollBar::handle:pressed {"
    " background: rgba(128, 128, 128, 210); }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none;"
    " background: none; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

void dress(QScrollBar& bar) {
    if (bar.property(kDressed).toBool()) {
        return;
    }
    bar.setProperty(kDressed, true);
    bar.setStyleSheet(QString::fromLatin1(kStyleSheet));
}

// Dresses the root's scroll bars as they first show. A bar shows before it paints, so none is
// seen in the default look.
class Installer : public QObject {
public:
    explicit Installer(QWidget& root)
        : QObject(&root)
        , root_(&root) {
        for (QScrollBar* bar : root.findChildren<QScrollBar*>()) {
            dress(*bar);
        }
        qApp->installEventFilter(this);
    }
    ~Installer() override {
        if (qApp) {
            qApp->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) {
            return false;
        }
        auto* bar = qobject_cast<QScrollBar*>(watched);
        if (bar && root_ && root_->isAncestorOf(bar)) {
            dress(*bar);
        }
        return false;
    }

private:
    QPointer<QWidget> root_;
};

} // namespace

namespace ScrollBarLook {

void install(QWidget& root) {
    new Installer(root);
}

} // namespace ScrollBarLook
