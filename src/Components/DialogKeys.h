#pragma once

// Return and Escape in a dialog of ours that is a plain window rather than a QDialog (the
// first-save confirmation, the adapter dialog, the crash dialog): Qt gives a default button its
// meaning only inside a QDialog, so there Return pressed nothing.
// Return and Enter press the default button, Escape the cancelling one, when either is shown and
// enabled; a key a view inside takes for itself (a focused button, a field) stays its own.

class QAbstractButton;
class QWidget;

namespace DialogKeys {

// `cancelButton` may be none: Escape then does nothing. The buttons may go before the window.
void attach(QWidget& window, QAbstractButton* defaultButton, QAbstractButton* cancelButton);

} // namespace DialogKeys
