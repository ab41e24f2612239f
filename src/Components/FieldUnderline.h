#pragma once

// The line under a frameless text field: a thin separator while the field rests, a thicker line
// in the accent colour while it has the keyboard's focus, so a Tab that lands in the field shows
// even while its text cursor is off.

#include <QPointer>
#include <QWidget>

class FieldUnderline : public QWidget {
    Q_OBJECT
public:
    FieldUnderline(QWidget* field, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> field_;
};
