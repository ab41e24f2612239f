#pragma once

// A text in one of the design's fonts and colours. Its colour is resolved against the palette it
// inherits, again whenever that palette changes, so it follows the appearance.

#include "Components/DesignSystem/SystemColor.h"

#include <QLabel>

class StyledLabel : public QLabel {
    Q_OBJECT
public:
    StyledLabel(const QString& text, const QFont& font, SystemColor color,
                QWidget* parent = nullptr);

    const SystemColor& textColor() const { return color_; }
    void setTextColor(SystemColor color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    SystemColor color_;
    bool applying_ = false;
};
