#pragma once

// The invisible view that takes the keyboard while a hotkey recorder records. While active it
// holds the keyboard focus (a click elsewhere in the window does not take it away) and hands
// each key press to the recorder: Escape cancels, a press with Shift, Control, Option or Command
// (or F1 to F12 alone) is captured, anything else is swallowed.

#include "platform/KeyEvent.h"

#include <QWidget>

#include <functional>
#include <set>

class HotkeyCapturingView : public QWidget {
    Q_OBJECT

public:
    explicit HotkeyCapturingView(QWidget* parent = nullptr);

    std::function<void(const platform::KeyEvent&)> onKeyCapture;
    std::function<void()> onCancel;

    bool isActive() const { return isActive_; }
    // True: asks for the focus one turn of the main queue later. False: gives the focus up.
    void setActive(bool active);

    // F1 to F12, which may be recorded without a modifier.
    static const std::set<uint32_t>& functionKeyCodes();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void requestFocus();

    bool isActive_ = false;
};
