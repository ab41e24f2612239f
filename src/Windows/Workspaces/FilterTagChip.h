#pragma once

// One tag of the tag filter: the tag and the number of saved workspaces that carry it, in a
// capsule that is filled with the accent colour while the tag filters the list. A click adds the
// tag to the list's filter or takes it out; so do Space and Return on the chip the keyboard has
// reached with Tab. A tag too long for the width the chip is given is cut with an ellipsis on its
// one line; the tooltip names the whole tag.

#include <QAbstractButton>
#include <QString>

#include <cstdint>
#include <memory>

class ViewAnimation;

class FilterTagChip : public QAbstractButton {
    Q_OBJECT
public:
    FilterTagChip(QString tag, int64_t count, QWidget* parent = nullptr);
    ~FilterTagChip() override;

    const QString& tag() const { return tag_; }
    int64_t count() const { return count_; }
    bool isSelected() const;
    bool isHovering() const { return isHovering_; }
    void setHovering(bool hovering);
    // Follows the list model's selected tags (look and tooltip).
    void refresh();

    // "Click to deselect 'work'" or "Filter by 'work' (1 workspace)" / "(3 workspaces)".
    static QString toolTipFor(const QString& tag, int64_t count, bool selected);

    // The tag as drawn at the chip's width.
    QString shownTag() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The chip's size around a tag drawn `tagWidth` wide.
    QSize sizeAround(double tagWidth) const;

    QString tag_;
    int64_t count_;
    bool isHovering_ = false;
    // The fill's hover share, animated between 0 and 1.
    double hoverLevel_ = 0;
    std::unique_ptr<ViewAnimation> hoverAnimation_;
};
