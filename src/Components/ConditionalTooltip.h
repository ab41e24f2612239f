#pragma once

// Attaches a tooltip only when there is something to say: an empty text leaves the view with no
// tooltip at all (not an empty one). The text shows as it stands, blanks included, and always as
// plain text: tooltips name workspaces and tags, which must never be read as markup. Call it
// again whenever the text may have changed; it switches between the two cases.

#include "Components/PlainText.h"

#include <QString>
#include <QWidget>

template <class View> View* conditionalHelp(View* view, const QString& text) {
    static_cast<QWidget*>(view)->setToolTip(text.isEmpty() ? QString()
                                                           : PlainText::forAutoText(text));
    return view;
}
