#pragma once

#include "Components/DesignSystem/DesignSystem.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

// A sheet of the window's background laid over views that fade, clearing as they appear: the
// same picture as fading those views over that background, without an opacity effect that
// draws each of them into an image of its own on every frame. It takes no clicks.
class BackgroundVeil : public QWidget {
public:
    BackgroundVeil(QWidget* parent, double cover)
        : QWidget(parent)
        , cover_(cover) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // 1 hides what lies under it, 0 lets it show whole.
    void setCover(double cover) {
        cover_ = cover;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(std::clamp(cover_, 0.0, 1.0));
        painter.fillRect(rect(), DesignSystem::Colors::windowBackground().resolve(palette()));
    }

private:
    double cover_;
};
