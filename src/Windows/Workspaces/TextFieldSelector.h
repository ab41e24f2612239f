#pragma once

// Selects the whole text of the field being edited in a window when asked. The request is a
// flag the owner keeps (the workspace list model's shouldSelectNameText): call update() after
// every change of it. While it reads true, one block on the main queue (after the current
// update has finished, when the focus is settled) selects all text of the window's focused
// text field, if there is one, and clears the flag in every case.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class TextFieldSelector : public QObject {
    Q_OBJECT
public:
    // `host` names the window; `read` and `write` are the request flag.
    TextFieldSelector(QWidget* host, std::function<bool()> read, std::function<void(bool)> write);

    void update();

private:
    QPointer<QWidget> host_;
    std::function<bool()> read_;
    std::function<void(bool)> write_;
};
