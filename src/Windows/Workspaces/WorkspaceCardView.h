#pragma once

// One saved workspace in the grid of the Workspaces screen: its screenshot, name, a description
// that follows the list's sort order and up to two of its tags. A click opens the workspace
// (with a spinner over the screenshot until the open has finished); the context menu offers
// "Load Workspace", "Edit...", "Info", "Copy Name" and "Delete..."; "Delete..." asks first and
// "Info" shows the details in a popover, during which the Explorer does not hide by itself.
// From the keyboard the focused card opens with Return or Space and shows its menu with the
// menu key or Shift+F10; the arrows ask the grid to move the focus to a neighbour.
//
// The card's state (hover, opening, its alert and popover) lives as long as the card: the grid
// makes a new card when the workspace's id or the list's refresh trigger changes. The thumbnail
// is decoded off the main thread once the card is made.

#include "Components/SoftShadow.h"
#include "ExplorerTabs/SortOption.h"
#include "ExplorerTabs/WorkspaceData.h"
#include "qvncore/Screenshot.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>

class QMenu;

class ElidedLabel;
class StyledLabel;
class AnimatedValue;
class WorkspaceInfoView;
class WorkspaceThumbnailView;

class WorkspaceCardView : public QWidget {
    Q_OBJECT
public:
    WorkspaceCardView(WorkspaceData workspace, qvncore::Screenshot currentScreenshot,
                      QWidget* parent = nullptr);
    ~WorkspaceCardView() override;

    const WorkspaceData& workspace() const { return workspace_; }

    // The text under the name for a sort order: "Opened 5m ago", "Saved 2h ago",
    // "Created 3d ago", "Opened ×4"; empty when the order's date is absent.
    static QString description(const WorkspaceData& workspace, SortOption sort);
    // The screenshot the card shows: the live one for the current workspace while its own is
    // empty, otherwise its own.
    qvncore::Screenshot screenshotToDisplay() const;

    bool isHovering() const { return isHovering_; }
    bool isOpening() const { return isOpening_; }
    // What entering and leaving do (ignored while opening).
    void setHovering(bool hovering);
    // What a click does: opens the workspace unless an open from this card is running.
    void click();

    // The context menu, built afresh (the caller owns it).
    QMenu* buildContextMenu();
    // The delete alert and the info popover while shown.
    QMessageBox* deleteConfirmation() const { return deleteConfirmation_; }
    QWidget* infoPopover() const { return infoPopover_; }
    void showInfo();
    void showDeleteConfirmation();
    void copyName() const;

    // Refreshes the description after a change of the sort order.
    void refreshDescription();

    WorkspaceThumbnailView* thumbnail() const { return thumbnail_; }
    // The name as the card shows it at its width.
    ElidedLabel* nameLabel() const { return name_; }
    QString descriptionText() const;
    // The visible tag chips' texts and the "+N" text (empty when none).
    QStringList shownTags() const;
    QString moreTagsText() const;
    QString moreTagsToolTip() const;
    // Whether the bullet between the description and the tags shows.
    bool showsBullet() const;
    // The card's opacity: 0.8 while opening, animated in over 0.15 s and out over 0.2 s.
    double cardOpacity() const;
    // How far the hovered look (background, border, shadow, the overlay's arrow) is shown,
    // from 0 to 1: it follows the pointer over 0.15 s.
    double hoverAmount() const;
    // How far the opening look (dimmed card, darker overlay) is shown, from 0 to 1.
    double openingAmount() const;
    // The overlay shows the spinner and "Opening..." (opening) or the arrow (hovered).
    bool showsOpeningOverlay() const;

    // Whether the card holds nothing a fresh card would not: not opening, no alert, no popover
    // (its hover is cleared with resetHover()). Such a card can leave the grid and come back
    // unchanged.
    bool isAtRest() const;
    void resetHover();

    // The hovered card's shadow reaches beyond the card, so the grid paints it beneath the card
    // (at the card's opacity and its hover amount) while castsShadow(); frameLookChanged() says
    // when that changes, also at each step of the hover's animation.
    bool castsShadow() const { return hoverAmount() > 0; }
    static SoftShadow shadow();

    // The card's height at a width: the 16:9 screenshot plus the two text lines.
    static int heightForCardWidth(int width);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightForCardWidth(width); }

signals:
    void frameLookChanged();
    // An arrow, Home or End asks the grid to move the focus from this card.
    void moveRequested(WorkspaceCardView* from, int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class ThumbnailOverlay;

    static QCoro::Task<void> openFromClick(QPointer<WorkspaceCardView> card, std::string id);
    static QCoro::Task<void> load(std::string id);
    static QCoro::Task<void> remove(std::string id);
    void setOpening(bool opening);
    void applyFrameLook();
    void popUpContextMenu(const QPoint& globalPosition);
    void infoClosed();

    WorkspaceData workspace_;
    qvncore::Screenshot currentScreenshot_;
    bool isHovering_ = false;
    bool isOpening_ = false;
    bool pressed_ = false;

    WorkspaceThumbnailView* thumbnail_ = nullptr;
    ThumbnailOverlay* overlay_ = nullptr;
    ElidedLabel* name_ = nullptr;
    StyledLabel* description_ = nullptr;
    StyledLabel* bullet_ = nullptr;
    std::vector<StyledLabel*> tagLabels_;
    StyledLabel* moreTags_ = nullptr;
    QPointer<QMessageBox> deleteConfirmation_;
    QPointer<QWidget> infoPopover_;
    std::unique_ptr<AnimatedValue> hoverLook_;
    std::unique_ptr<AnimatedValue> openingLook_;
};
