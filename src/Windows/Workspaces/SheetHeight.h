#pragma once

// A sheet keeps the width it is made with and takes the height its content needs, and no other:
// the window manager then offers no resizing (openbox drew its resize handle, a bar below the
// sheet's bottom edge), and the sheet still grows when its content does (an error line).

class QWidget;

namespace SheetHeight {

// Fits `sheet`'s height to its layout now and whenever the layout changes.
void followContent(QWidget& sheet);

} // namespace SheetHeight
