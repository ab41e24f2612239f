// The pop-out and thumbnail buttons take a panel's front window out onto free desktop space, as
// a window of its own or as a thumbnail card. They come with the thumbnail cards; until then a
// press says so in the log and changes nothing.

#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"

#include "qvncore/Logger.h"

#include <string>

void PanelButtonHandler::handlePopOutButton(uint64_t panelID) {
    qvncore::Logger::warn("[PanelButton] Popping a window out of panel " + std::to_string(panelID) +
                          " is not available yet; nothing was moved");
}

void PanelButtonHandler::handleThumbnailButton(uint64_t panelID) {
    qvncore::Logger::warn("[PanelButton] Thumbnail cards are not available yet; panel " +
                          std::to_string(panelID) + " keeps its windows");
}
