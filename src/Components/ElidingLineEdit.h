#pragma once

// A text field for a name that, while it does not have the focus and its text is wider than the
// field, shows the text's beginning cut with an ellipsis on whole characters, where a plain field
// shows the last characters that fit and starts mid-word. With the focus it is an ordinary field.

#include <QLineEdit>

class ElidingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // What the field shows while it does not have the focus; the text itself when it fits.
    QString restingText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
};
