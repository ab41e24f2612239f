#pragma once

// Return and Escape in a dialog of ours that is a plain window rather than a QDialog (the
// first-save confirmation, the adapter dialog, the crash dialog): Qt gives a default button its
// meaning only inside a QDialog, so there Return pressed nothing.
// Return and Enter press the default button, Escape the cancelling one, when either is shown and
// enabled: the button drawn as the default is the one Return presses, whichever button has the
// focus (some desktops' Qt themes let Return press the focused button, where a person sees only
// the default one). Space still presses the focused button; a field keeps the keys it takes.

class QAbstractButton;
class QWidget;

namespace DialogKeys {

// `cancelButton` may be none: Escape then does nothing. The buttons may go before the window.
void attach(QWidget& window, QAbstractButton* defaultButton, QAbstractButton* cancelButton);

} // namespace DialogKeys
