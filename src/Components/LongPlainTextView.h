#pragma once

// A plain text that wraps at its width, in one of the design's fonts and colours, for a text
// that may be long (a message body shown before it is rendered). A label lays its whole text out
// again for every height a layout pass asks of it and for every paint; this view lays the text
// out once per width, keeps the height of the last few widths, and draws only the lines a paint
// reaches. It wraps and spaces its lines as a word-wrapped label does, so it looks the same.

#include "Components/DesignSystem/SystemColor.h"

#include <QTextLayout>
#include <QWidget>

#include <map>
#include <optional>

class LongPlainTextView : public QWidget {
    Q_OBJECT
public:
    LongPlainTextView(QString text, const QFont& font, SystemColor color,
                      QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(QString text);
    const SystemColor& textColor() const { return color_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines are a cache of the text's geometry, so laying them out counts as reading it.
    void layOutAt(int width) const;
    void forgetLayout();

    QString text_;
    SystemColor color_;
    mutable QTextLayout layout_;
    mutable int laidOutWidth_ = -1;
    mutable int laidOutHeight_ = 0;
    // The width of its longest line there.
    mutable int laidOutWidest_ = 0;
    mutable std::map<int, int> heights_;
    mutable std::optional<QSize> hint_;
};
