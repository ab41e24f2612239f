#pragma once

// The screen each sidebar entry shows beside the sidebar: the one place where the Explorer's
// screens are chosen and built. A screen is built afresh each time its tab is selected; support
// and quick start, which open web pages, show an empty screen.

#include "ExplorerTabs/SidebarItem.h"

class QWidget;

namespace ExplorerDetailScreens {

QWidget* currentDetailView(const SidebarItem& item, QWidget* parent);

// Creates the process-wide models that screens keep references to. The window hosting the
// screens calls it while it is built, so those models are created before it and outlive it:
// a screen destroyed with the window still reaches its model.
void createSharedModels();

// Pays ahead what the first visit of a screen in a run would pay once (symbols, fonts), so a
// first visit runs as smoothly as the later ones. The hosting window calls it while it is
// preloaded.
void preloadScreens();

} // namespace ExplorerDetailScreens
