#pragma once

// What the wallpaper gallery asks of the Explorer window: whether its window exists (the image
// picker becomes a sheet on it), hiding and showing it around a free-standing picker, and
// suspending its automatic hiding while a preview is open.

class QWidget;

namespace GalleryExplorer {

// The Explorer's window; nullptr while it has none.
QWidget* window();
void hide();
void show();
void setAutoHideSuspended(bool suspended);
bool isAutoHideSuspended();

} // namespace GalleryExplorer
