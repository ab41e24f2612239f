#pragma once

// The screen each sidebar entry shows beside the sidebar: the one place where the Explorer's
// screens are chosen and built. A screen is built afresh each time its tab is selected; support
// and quick start, which open web pages, show an empty screen.

#include "ExplorerTabs/SidebarItem.h"

class QWidget;

namespace ExplorerDetailScreens {

QWidget* currentDetailView(const SidebarItem& item, QWidget* parent);

} // namespace ExplorerDetailScreens
