#pragma once

// The tap asks handlers of one priority in the order they registered, and the standard panel
// layouts put the split and remove buttons inside a panel's right-edge zone: whichever of the
// panel-button handler and the panel-edge resize registered first gets those presses. The
// program registers the buttons first (the background window asks for their handler while it is
// built), so a press on a button is the button's. Everything that creates these handlers, the
// start-up preload and the tests alike, goes through here.

namespace PanelMouseHandlers {

// Creates (and so registers with the tap) the panel-button handler, then the panel-edge resize.
void registerInProgramOrder();

} // namespace PanelMouseHandlers
