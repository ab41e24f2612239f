#pragma once

// The rounded box that the settings screen draws around its text fields and text editors: a
// fill and an outline of the design, the field inside it padded, with no frame of its own. The
// colours are resolved when the box is drawn, so they follow the appearance.

#include "Components/DesignSystem/SystemColor.h"

#include <QMargins>
#include <QWidget>

class SettingFieldBox : public QWidget {
    Q_OBJECT
public:
    struct Style {
        SystemColor fill;
        SystemColor stroke;
        // Multiplies the stroke colour's own opacity.
        double strokeOpacity;
        double strokeWidth;
        double cornerRadius;
    };

    // Takes `field` as its child, inside `padding`. The box asks for `preferredWidth` and never
    // grows wider; 0 leaves the width to the field.
    SettingFieldBox(QWidget* field, QMargins padding, Style style, int preferredWidth = 0,
                    QWidget* parent = nullptr);

    QWidget* field() const { return field_; }
    const Style& style() const { return style_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* field_;
    Style style_;
    int preferredWidth_;
};
