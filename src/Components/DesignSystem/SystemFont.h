#pragma once

// The system font at a size in points. A point here is one device-independent pixel, the unit
// of every other size in the views, so text keeps its proportion to the layout.

#include <QFont>

QFont systemFont(double size, QFont::Weight weight = QFont::Normal);
