#include "Components/FieldUnderline.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/FocusRing.h"

#include <QPainter>

namespace {

// As tall as the focused line, so the focus moves nothing around it.
constexpr int kHeight = 2;

} // namespace

FieldUnderline::FieldUnderline(QWidget* field, QWidget* parent)
    : QWidget(parent)
    , field_(field) {
    setFixedHeight(kHeight);
    FocusRing::follow(field, this);
}

void FieldUnderline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (field_ && field_->hasFocus()) {
        painter.fillRect(rect(), DesignSystem::Colors::accent().resolve(palette()));
    } else {
        painter.fillRect(QRect(0, 0, width(), 1),
                         DesignSystem::Colors::separator().resolve(palette()));
    }
}
