#pragma once

// Attaches a tooltip only when there is something to say: an empty text leaves the view with no
// tooltip at all (not an empty one). The text is used as it stands, blanks included. Call it
// again whenever the text may have changed; it switches between the two cases.

#include <QString>
#include <QWidget>

template <class View> View* conditionalHelp(View* view, const QString& text) {
    static_cast<QWidget*>(view)->setToolTip(text.isEmpty() ? QString() : text);
    return view;
}
