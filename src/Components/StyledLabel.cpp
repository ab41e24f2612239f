/*
 * Keeps the label's text colour in step with its surroundings: a new colour, palette or parent
 * leads to applyColor(), which resolves the colour and stores it in the label's own palette.
 */
#include "Components/StyledLabel.h"

#include <QEvent>
#include <QGuiApplication>

StyledLabel::StyledLabel(const QString& text, const QFont& font, SystemColor color, QWidget* parent)
    : QLabel(text, parent)
    , color_(std::move(color)) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    applyColor();
}

void StyledLabel::setTextColor(SystemColor color) {
    color_ = std::move(color);
    applyColor();
}

void StyledLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyColor();
    }
}

void StyledLabel::applyColor() {
    // setPalette() below can send a PaletteChange back through changeEvent(); the flag stops that
    // from recursing.
    if (applying_) {
        return;
    }
    applying_ = true;
    // The parent's palette is used because the label's own already carries the earlier result.
    const QPalette inherited =
        parentWidget() ? parentWidget()->palette() : QGuiApplication::palette();
    // Only the text role is set here; every other role stays inherited.
    QPalette own;
    own.setColor(QPalette::WindowText, color_.resolve(inherited));
    setPalette(own);
    applying_ = false;
}
