#include "Components/SeparatorLine.h"

#include "Components/DesignSystem/DesignSystem.h"

#include <QFrame>
#include <QPalette>

QFrame* separatorLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, DesignSystem::Colors::separator().resolve(p));
    line->setPalette(p);
    return line;
}
