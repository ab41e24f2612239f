// The pop-out and thumbnail buttons take a panel's front window out onto free desktop space, as
// a window of its own or as a thumbnail card (PopoutButtons). The press has been taken and its
// enable check passed; this runs after the tap has answered, so their alert may wait for the user.

#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"

#include "NativeDesktopLayer/DesktopControl/PopoutButtons.h"

void PanelButtonHandler::handlePopOutButton(uint64_t panelID) {
    PopoutButtons::popOut(panelID);
}

void PanelButtonHandler::handleThumbnailButton(uint64_t panelID) {
    PopoutButtons::makeThumbnail(panelID);
}
