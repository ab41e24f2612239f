#pragma once

// A wallpaper of the gallery's grid: its thumbnail (read and decoded off the main thread once
// the card is first drawn), a hover face with "Set as Wallpaper", and a context menu to apply,
// preview, show in the file manager or copy the path. A click applies the wallpaper to the
// current workspace; the callback runs once the workspace has really taken it.

#include "Components/DesignSystem/AnimatedValue.h"
#include "ExplorerTabs/WallpaperItem.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CustomProgressView;
class QMenu;
class QPainter;

class WallpaperCard : public QAbstractButton {
    Q_OBJECT
public:
    // The widget reaches this far past the face on every side (shadow and hover scale).
    static constexpr int kOverhang = 8;
    static constexpr double kAspectRatio = 1.6;

    WallpaperCard(WallpaperItem wallpaper, double cardWidth, std::function<void()> onWallpaperSet,
                  QWidget* parent = nullptr);
    ~WallpaperCard() override;

    const WallpaperItem& wallpaper() const { return wallpaper_; }
    bool isHovering() const { return isHovering_; }
    // How far the hover look has come in: 0 at rest, 1 hovered (the face then raised and
    // scaled by 1.03 unless the preview is open).
    double hoverAmount() const { return hoverAmount_.value(); }
    static constexpr double kHoverScale = 1.03;
    bool isLoading() const { return isLoading_; }
    const std::optional<QImage>& thumbnail() const { return thumbnail_; }
    bool showPreview() const { return showPreview_; }

    void setAsWallpaper();
    void loadThumbnail();
    // The context menu's entries, in order ("Set as Wallpaper", "Quick Look", "Reveal in File
    // Manager", a separator, "Copy File Path"); shown with popup(), never exec().
    QMenu* contextMenu();
    void openPreview();
    QWidget* previewPopover() const { return preview_; }

    // The face's size; the widget itself is kOverhang larger on every side.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    static QCoro::Task<void> load(QPointer<WallpaperCard> card, QString path, QSize face,
                                  qreal pixelRatio);
    static QCoro::Task<void> apply(QPointer<WallpaperCard> card, QString path);
    // Everything but the focus ring; leaves the painter scaled as the face is.
    void paintCard(QPainter& painter);
    QRectF faceRect() const;
    void setHovering(bool hovering);
    void previewClosed();
    void revealInFileManager();

    WallpaperItem wallpaper_;
    double cardWidth_;
    std::function<void()> onWallpaperSet_;
    bool isHovering_ = false;
    AnimatedValue hoverAmount_{0.0};
    std::optional<QImage> thumbnail_;
    // The thumbnail made up as the face, at the face's size.
    QImage face_;
    bool isLoading_ = true;
    bool loadStarted_ = false;
    bool showPreview_ = false;
    CustomProgressView* spinner_ = nullptr;
    QPointer<QMenu> menu_;
    QPointer<QWidget> preview_;
};
