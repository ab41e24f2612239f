#pragma once

// One line of text that is cut with an ellipsis at its end when it does not fit, on whole
// characters, rather than growing the layout or being clipped mid-glyph: a workspace name on a
// card or over its details. Whoever shows one gives the full text a place one hover away (the
// label's or its parent's tooltip).

#include "Components/StyledLabel.h"

class ElidedLabel : public StyledLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, const QFont& font, SystemColor color,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                QWidget* parent = nullptr);

    // What the label shows now, at its width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Alignment alignment_;
};
