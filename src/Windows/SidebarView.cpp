/*
 * Draws the Explorer's sidebar and turns clicks and keys on its rows into calls on the shared
 * ExplorerViewModel. A row holds no navigation state: it emits activated or moveRequested, and
 * SidebarView decides what follows. Selection travels back through the model's selectedTabChanged,
 * which marks the matching row and repaints the tinted background. The red dots are fed by the
 * unread count and by a browser check put off to a later main-queue turn. The rows are built once,
 * in the constructor, and rows_ keeps them in one flat order across the sections, which the arrow
 * keys follow.
 */
#include "Windows/SidebarView.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/AppearanceManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/ExplorerNeighbours.h"
#include "platform/Dispatch.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the section headers and the rows, so that a header's text starts at the same left edge
// as the icon tiles below it.
constexpr int kRowInset = 10;
constexpr int kTitleGap = 8;
// The symbol's edge in the tile: the caption font's size at the medium scale, smaller for
// support.
constexpr double kSymbolEdgeMedium = 12;
constexpr double kSymbolEdgeSmall = 10;

} // namespace

// Help text and accessible texts are set once from the item, which never changes afterwards. Only
// action rows get the pointing hand; tab rows keep the usual cursor.
SidebarRow::SidebarRow(SidebarItem item, QWidget* parent)
    : QWidget(parent)
    , item_(std::move(item)) {
    setObjectName(QString::fromStdString("row:" + item_.id()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    conditionalHelp(this, item_.tooltipText());
    setAccessibleName(item_.displayTitle());
    setAccessibleDescription(item_.tooltipText());
    if (item_.isAction()) {
        setCursor(Qt::PointingHandCursor);
    }
}

void SidebarRow::setTabStop(bool stop) {
    // A click chooses a row without taking the focus, as before; only the keyboard reaches it.
    setFocusPolicy(stop ? Qt::TabFocus : Qt::NoFocus);
}

void SidebarRow::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void SidebarRow::setShowsDot(bool dot) {
    if (dot_ != dot) {
        dot_ = dot;
        update();
    }
}

// The width adds up what paintEvent lays out: 10 + 20 + 8 + 10 = 48 points around the full title.
// A change to the layout there must be made here too, or titles get elided at the preferred width.
QSize SidebarRow::sizeHint() const {
    const QFontMetrics metrics(font());
    return {kRowInset * 2 + kTileEdge + kTitleGap + metrics.horizontalAdvance(item_.displayTitle()),
            kHeight};
}

// Static, so that a tile can be drawn without a row. The painter is saved and restored, which
// leaves the caller's pen, brush and render hints as they were.
void SidebarRow::paintIconTile(QPainter& painter, const QRectF& tile, const SidebarItem& item,
                               bool dot) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    const std::vector<QColor> colors = item.gradientColors();
    for (size_t i = 0; i < colors.size(); ++i) {
        // Spreads the colours evenly from corner to corner: three colours land at 0, 0.5 and 1. A
        // single colour is placed at 0, since the division would be 0 by 0.
        const double at = colors.size() == 1
                              ? 0.0
                              : static_cast<double>(i) / static_cast<double>(colors.size() - 1);
        gradient.setColorAt(at, colors[i]);
    }
    QPainterPath shape;
    shape.addRoundedRect(tile, kTileCornerRadius, kTileCornerRadius);
    painter.fillPath(shape, gradient);
    const double edge =
        item.kind == SidebarItem::Kind::contactSupport ? kSymbolEdgeSmall : kSymbolEdgeMedium;
    // Centres the symbol: in a 20-point tile an edge of 12 leaves 4 points on each side, the
    // support entry's 10 leaves 5.
    const QRectF symbol(tile.center().x() - edge / 2, tile.center().y() - edge / 2, edge, edge);
    SymbolImage::paint(painter, symbol, QString::fromStdString(item.icon()), QColor(Qt::white));
    if (dot) {
        // Its top-trailing corner on the tile's, moved 2 points right and 2 up.
        const QRectF circle(tile.right() - kDotDiameter + 2, tile.top() - 2, kDotDiameter,
                            kDotDiameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColor(SystemColor::Role::systemRed).resolve());
        painter.drawEllipse(circle);
    }
    painter.restore();
}

// Paints from back to front: the selection's fill, the focus ring, the tile, then the title.
// Selection and focus are separate states, so a row can show both, with the ring 1 point inside
// the fill.
void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    if (selected_) {
        QColor highlight = colors.color(QPalette::Highlight);
        highlight.setAlphaF(0.22F);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
        painter.fillPath(path, highlight);
    }
    if (hasFocus()) {
        QPen ring(colors.color(QPalette::Highlight), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(5, 2, -5, -2), 5, 5);
    }
    // In a row 28 high the tile spans 10 to 30 across and 4 to 24 down. A dot then covers 24 to 32
    // by 2 to 10, still inside the row, so it is not clipped.
    const QRectF tile(kRowInset, (height() - kTileEdge) / 2.0, kTileEdge, kTileEdge);
    paintIconTile(painter, tile, item_, dot_);
    // The focus ring may have left the highlight pen set, so the title's colour is chosen only
    // after it.
    painter.setPen(SystemColor(SystemColor::Role::label).resolve(colors));
    painter.setFont(font());
    const QRect text(kRowInset + kTileEdge + kTitleGap, 0,
                     width() - (kRowInset + kTileEdge + kTitleGap) - kRowInset, height());
    painter.drawText(
        text, Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(item_.displayTitle(), Qt::ElideRight, text.width()));
}

// A row acts on the press, not on the release. Other buttons go to the base class, which ignores
// them and so lets the parent have them.
void SidebarRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit activated(item_);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SidebarRow::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is let through because the keypad's Enter and arrows carry it. With Shift,
    // Ctrl or another modifier held, the key is not the row's and goes on to the parent.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        emit moveRequested(this, event->key());
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Holding the key down activates the row once. The repeats are still accepted below, so
        // they do not reach the parent.
        if (!event->isAutoRepeat()) {
            emit activated(item_);
        }
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// paintEvent draws the ring by hasFocus(), so gaining or losing the focus calls for a repaint.
void SidebarRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void SidebarRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

SidebarView::SidebarView(QWidget* parent)
    : QWidget(parent) {
    setObjectName("sidebar");
    setMinimumWidth(kMinimumWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 10, 6, 10);
    column->setSpacing(0);
    ExplorerViewModel& model = ExplorerViewModel::shared();
    for (const auto& [title, items] : model.regularSidebarItems()) {
        auto* header = new QLabel(title, this);
        header->setObjectName("section:" + title);
        header->setFont(DesignSystem::Typography::captionBold());
        // The first header has no gap above it; later ones stand 12 points off the previous
        // section. This reads headers_ before the new header is added to it.
        header->setContentsMargins(kRowInset, headers_.empty() ? 0 : 12, 0, 4);
        column->addWidget(header);
        headers_.push_back(header);
        for (const SidebarItem& item : items) {
            auto* row = new SidebarRow(item, this);
            connect(row, &SidebarRow::activated, this,
                    [this](const SidebarItem& chosen) { activate(chosen); });
            connect(row, &SidebarRow::moveRequested, this,
                    [this](SidebarRow* from, int key) { moveFocus(from, key); });
            column->addWidget(row);
            rows_.push_back(row);
        }
    }
    column->addStretch(1);
    applyHeaderColors();
    // Must follow the building of the rows, since the hint comes from the widest of them. A hint
    // of 180 gives 220, one of 260 gives 260.
    setFixedWidth(std::max(kMinimumWidth + 20, sizeHint().width()));

    // The background needs its own repaint here, because its tint is taken from the selected
    // entry's accent colour.
    connect(&model, &ExplorerViewModel::selectedTabChanged, this, [this] {
        updateSelection();
        update();
    });
    ExplorerNeighbours::observeUnreadCount(this, [this] { updateDots(); });
    auto& center = platform::NotificationCenter::defaultCenter();
    const QPointer<SidebarView> self(this);
    didShowObserver_ = platform::ScopedObserver(
        center,
        center.addObserver(qvnshared::notifications::explorerDidShow, platform::Delivery::mainQueue,
                           [self](const platform::Notification&) {
                               // The check runs in a turn of its own instead of inside the
                               // notification's delivery. The QPointer becomes null if the sidebar
                               // is destroyed before that turn, and the check is then skipped.
                               platform::dispatch::MainQueue::async([self] {
                                   if (self) {
                                       self->checkBrowserAdapters();
                                   }
                               });
                           }));
    // Sets the starting state. No browser check has run yet, so that row's dot stays off until the
    // first one.
    updateSelection();
    updateDots();
}

std::vector<QString> SidebarView::sectionTitles() const {
    std::vector<QString> titles;
    for (const QLabel* header : headers_) {
        titles.push_back(header->text());
    }
    return titles;
}

// Returns null when no row shows the item.
SidebarRow* SidebarView::row(const SidebarItem& item) const {
    for (SidebarRow* row : rows_) {
        if (row->item() == item) {
            return row;
        }
    }
    return nullptr;
}

// Only asks the model. The rows are marked when selectedTabChanged comes back, so a selection made
// elsewhere looks the same as a click.
void SidebarView::activate(const SidebarItem& item) {
    ExplorerViewModel& model = ExplorerViewModel::shared();
    if (item.isAction()) {
        model.performAction(item);
    } else {
        model.setSelectedTab(item);
    }
}

// Stops at the ends instead of wrapping: Up on the first row and Down on the last leave the focus
// where it is. A row that is not in rows_ is ignored.
void SidebarView::moveFocus(SidebarRow* from, int key) {
    const auto at = std::find(rows_.begin(), rows_.end(), from);
    if (at == rows_.end()) {
        return;
    }
    const auto index = static_cast<int>(at - rows_.begin());
    const int last = static_cast<int>(rows_.size()) - 1;
    int target = index;
    switch (key) {
    case Qt::Key_Up:
        target = std::max(index - 1, 0);
        break;
    case Qt::Key_Down:
        target = std::min(index + 1, last);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = last;
        break;
    default:
        return;
    }
    SidebarRow* row = rows_[static_cast<size_t>(target)];
    // The stop moves with the focus, so tabbing out and back returns to the row the arrows
    // reached.
    setTabStop(row);
    row->setFocus(Qt::OtherFocusReason);
}

// Keeps at most one row in the Tab chain by clearing all the others.
void SidebarView::setTabStop(SidebarRow* stop) {
    for (SidebarRow* row : rows_) {
        row->setTabStop(row == stop);
    }
}

// Marks the row of the model's selected tab and unmarks the rest. An action row is never marked.
// When the selected tab has no row, the Tab stop is left as it was.
void SidebarView::updateSelection() {
    const SidebarItem& selected = ExplorerViewModel::shared().selectedTab();
    SidebarRow* selectedRow = nullptr;
    for (SidebarRow* row : rows_) {
        const bool isSelected = !row->item().isAction() && row->item() == selected;
        row->setSelected(isSelected);
        if (isSelected) {
            selectedRow = row;
        }
    }
    // The Tab chain enters the sidebar at the selected row, unless the keyboard is among the
    // rows now: the focus stays where it is.
    const bool focusInRows = std::any_of(rows_.begin(), rows_.end(),
                                         [](const SidebarRow* row) { return row->hasFocus(); });
    if (selectedRow && !focusInRows) {
        setTabStop(selectedRow);
    }
}

// Uses the stored result of the last browser check, so a change of the unread count does not run
// that check again.
void SidebarView::updateDots() {
    for (SidebarRow* row : rows_) {
        switch (row->item().kind) {
        case SidebarItem::Kind::notifications:
            row->setShowsDot(ExplorerNeighbours::unreadCount() > 0);
            break;
        case SidebarItem::Kind::browserAdapters:
            row->setShowsDot(browserAdaptersNeedAction_);
            break;
        default:
            break;
        }
    }
}

void SidebarView::checkBrowserAdapters() {
    browserAdaptersNeedAction_ = ExplorerNeighbours::browsersLackAdapters();
    updateDots();
}

// Show events recur, so checkedOnce_ limits this to the first one; later checks come from the
// explorerDidShow observer. Queuing the check lets the showing finish first.
void SidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!checkedOnce_) {
        checkedOnce_ = true;
        const QPointer<SidebarView> self(this);
        platform::dispatch::MainQueue::async([self] {
            if (self) {
                self->checkBrowserAdapters();
            }
        });
    }
}

// QLabel draws its text with WindowText. The resolved colour is stored in each label's own palette
// and does not follow later changes, which is why changeEvent calls this again. Setting a child's
// palette sends no PaletteChange to the sidebar, so the two do not loop.
void SidebarView::applyHeaderColors() {
    const QColor secondary = SystemColor(SystemColor::Role::secondaryLabel).resolve(palette());
    for (QLabel* header : headers_) {
        QPalette colors = header->palette();
        colors.setColor(QPalette::WindowText, secondary);
        header->setPalette(colors);
    }
}

void SidebarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The appearance changed: the headers' colour is resolved anew.
    if (event->type() == QEvent::PaletteChange) {
        applyHeaderColors();
    }
}

namespace {

// The colours of the background's gradient, from the top-left corner to the bottom-right one.
struct SidebarShades {
    QColor tint;
    QColor middle;
    QColor end;
};

// Both paintEvent and paintDecoration take their colours from here, so the cache's keys and the
// picture agree.
SidebarShades sidebarShades(const QPalette& colors) {
    const SystemColor accent = ExplorerViewModel::shared().selectedTab().accentColor();
    QColor tint = AppearanceManager::shared().iconBackgroundColor(accent).resolve(colors);
    tint.setAlphaF(0.08F);
    QColor middle = SystemColor(SystemColor::Role::controlBackground).resolve(colors);
    middle.setAlphaF(0.95F);
    return {tint, middle, SystemColor(SystemColor::Role::controlBackground).resolve(colors)};
}

} // namespace

// The size and the three shades identify the cached picture. Whatever else paintDecoration comes
// to depend on must be added to the keys, or an outdated picture could be shown.
void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SidebarShades shades = sidebarShades(palette());
    decoration_.paint(painter, size(),
                      {DecorationCache::keyOf(shades.tint), DecorationCache::keyOf(shades.middle),
                       DecorationCache::keyOf(shades.end)},
                      [this](QPainter& picture) { paintDecoration(picture); });
}

void SidebarView::paintDecoration(QPainter& painter) const {
    const SidebarShades shades = sidebarShades(palette());
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, shades.tint);
    gradient.setColorAt(0.5, shades.middle);
    gradient.setColorAt(1, shades.end);
    painter.fillRect(rect(), gradient);
}
