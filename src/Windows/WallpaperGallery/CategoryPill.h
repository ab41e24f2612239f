#pragma once

// One category of the gallery's category row: a capsule with the category's name, filled with
// the accent colour while selected.

#include <QAbstractButton>

class CategoryPill : public QAbstractButton {
    Q_OBJECT
public:
    CategoryPill(const QString& title, bool isSelected, QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    bool isHovered() const { return isHovered_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool isSelected_;
    bool isHovered_ = false;
};
