#pragma once

// A scroll area that is no Tab stop of its own (it shows nothing of a focus) yet keeps the
// control that has the focus in view, also when the focus comes from outside it: Qt scrolls to
// a control only when the Tab started inside the area.

class QScrollArea;

namespace ScrollFocus {

void keepFocusInView(QScrollArea* area);

} // namespace ScrollFocus
