#pragma once

// One tag of a workspace as a removable chip: the tag in a tinted capsule, with a remove button
// that shows only while the pointer is over the chip (fading in and out, keeping its place). The
// chip removes nothing itself: its remove button calls `onRemove`, and the owner of the tag list
// removes the tag and plays the sound. A tag too long for the width the chip is given is cut with
// an ellipsis on its one line, the whole tag in the chip's tooltip.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ElidedLabel;
class SymbolButton;
class ViewAnimation;

class TagChip : public QWidget {
    Q_OBJECT
public:
    TagChip(QString tag, std::function<void()> onRemove, QWidget* parent = nullptr);
    ~TagChip() override;

    const QString& tag() const { return tag_; }
    bool isHovering() const { return isHovering_; }
    // What entering and leaving the chip do; the remove button fades over 0.15 s.
    void setHovering(bool hovering);
    SymbolButton* removeButton() const { return removeButton_; }
    ElidedLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString tag_;
    std::function<void()> onRemove_;
    bool isHovering_ = false;
    ElidedLabel* label_ = nullptr;
    SymbolButton* removeButton_ = nullptr;
    std::unique_ptr<ViewAnimation> fade_;
};
