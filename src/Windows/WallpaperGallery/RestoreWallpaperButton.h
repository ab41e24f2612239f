#pragma once

// The gallery's floating "Restore Wallpaper" capsule: swaps the current workspace back to the
// wallpaper before the last one applied from the gallery.

#include <QAbstractButton>

class RestoreWallpaperButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RestoreWallpaperButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
