#pragma once

// The look of the scroll bars in a window of ours: a slim rounded thumb in a grey that stands
// out from the light and the dark window alike, over no track, as the platform's overlay scroll
// bars look. The default style drew a thumb as light as the window in a darker groove, which
// read as a thumb at the other end of the bar.
//
// install() gives the look to every scroll bar inside a root view, also to those of screens
// built later, as each first shows. Each bar carries the look itself (a style sheet on the bar
// alone), so the root and its other views keep following the application's palette.

class QWidget;

namespace ScrollBarLook {

void install(QWidget& root);

} // namespace ScrollBarLook
