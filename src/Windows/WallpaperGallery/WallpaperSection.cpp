/*
 * Lays out a titled grid of wallpaper cards that can fold to its first kFoldedCount cells.
 * displayed_ and cards_ run in parallel, one slot per shown cell, and a slot stays null until
 * cardAt() or createCardsWithin() makes its card. setExpanded() swaps the cell list and starts an
 * animation whose steps move the section's height and a veil over the changing rows. Cards being
 * folded away wait in leaving_ until that animation rests. Geometry derives from the width through
 * columnsFor() and cellGeometry(), which the height calculation must agree with.
 */
#include "Windows/WallpaperGallery/WallpaperSection.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/FocusRing.h"
#include "Components/StyledLabel.h"
#include "Windows/WallpaperGallery/AddWallpaperCard.h"
#include "Windows/WallpaperGallery/BackgroundVeil.h"
#include "Windows/WallpaperGallery/WallpaperCard.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kInset = 24;

// A button that is only its text, in its palette's button-text colour. A galleryful of sections
// each has one: painting it costs less than polishing a styled push button for each. The text
// keeps a margin around it where the focus ring goes.
class TextButton : public QAbstractButton {
public:
    static constexpr QMargins kRingMargins{6, 3, 6, 3};

    using QAbstractButton::QAbstractButton;

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // toSize() rounds, so an advance of 70.4 would become 70 and cut the text short; the extra
        // 1 prevents that. With the ring margins the button is then 83 wide.
        return QSizeF(metrics.horizontalAdvance(text()), metrics.height()).toSize() + QSize(1, 0) +
               QSize(kRingMargins.left() + kRingMargins.right(),
                     kRingMargins.top() + kRingMargins.bottom());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(rect().marginsRemoved(kRingMargins), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
        if (hasFocus()) {
            FocusRing::paint(painter, QRectF(rect()), 6, palette());
        }
    }
};

constexpr int kColumnSpacing = 16;
constexpr int kRowSpacing = 16;
constexpr int kHeaderSpacing = 12;
} // namespace

WallpaperSection::WallpaperSection(const QString& title, std::vector<WallpaperItem> wallpapers,
                                   bool expandable,
                                   std::function<void(const WallpaperItem&)> onWallpaperSet,
                                   std::function<void()> onAddWallpaper, double cardWidth,
                                   QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , wallpapers_(std::move(wallpapers))
    , expandable_(expandable)
    , onWallpaperSet_(std::move(onWallpaperSet))
    , onAddWallpaper_(std::move(onAddWallpaper))
    , cardWidth_(cardWidth) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The number of rows depends on the width, so layouts have to ask heightForWidth() for the
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    titleLabel_ = new StyledLabel(title_, systemFont(20, QFont::DemiBold),
                                  DesignSystem::Colors::primary(), this);
    // A title is shown literally, even when it contains something that looks like markup.
    titleLabel_->setTextFormat(Qt::PlainText);
    // A section that fits into its folded size gets no button, so foldButton_ has to be tested
    // wherever it is used.
    if (expandable_ && static_cast<int>(wallpapers_.size()) > kFoldedCount) {
        auto* fold = new TextButton(this);
        fold->setCursor(Qt::PointingHandCursor);
        fold->setFont(systemFont(13));
        QPalette colours = fold->palette();
        colours.setColor(QPalette::ButtonText, DesignSystem::Colors::accent().resolve(palette()));
        fold->setPalette(colours);
        connect(fold, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
        foldButton_ = fold;
    }
    updateFoldButton();
    // This creates only empty slots. The cards come later, when an area of the section is asked
    // for.
    rebuildCards();
    expansion_.setChanged([this] { expansionStepped(); });
}

std::vector<WallpaperItem> WallpaperSection::displayedWallpapers() const {
    if (!expandable_ || expanded_ || static_cast<int>(wallpapers_.size()) <= kFoldedCount) {
        return wallpapers_;
    }
    return {wallpapers_.begin(), wallpapers_.begin() + kFoldedCount};
}

void WallpaperSection::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    updateFoldButton();
    if (!expanded_) {
        // The cells beyond the first eight fade out before their cards go.
        for (size_t i = kFoldedCount; i < cards_.size(); ++i) {
            if (cards_[i] != nullptr) {
                // The card is taken out of its slot because rebuildCards() below deletes whatever
                // is left over there. Its cell number goes with it, so it can still be placed
                // during the fade.
                leaving_.emplace_back(static_cast<int>(i), cards_[i]);
                cards_[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
                cards_[i] = nullptr;
            }
        }
    } else {
        // Reopening during a fold drops the fading cards, since rebuildCards() gives their cells
        // new empty slots.
        for (const auto& [cell, card] : leaving_) {
            delete card;
        }
        leaving_.clear();
    }
    rebuildCards();
    expansion_.animateTo(expanded_ ? 1.0 : 0.0, AnimationCurve::easeInOut(kFoldSeconds));
    updateGeometry();
    // Sent last, when the slots match the new state and a listener can ask for the missing cards.
    emit cellsChanged();
}

QWidget* WallpaperSection::foldVeil() const {
    // isHidden() reports the veil's own state, so a veil that is in use is returned even while the
    // section itself is not on screen.
    return foldVeil_ != nullptr && !foldVeil_->isHidden() ? foldVeil_ : nullptr;
}

void WallpaperSection::expansionStepped() {
    const double amount = expansion_.value();
    const bool resting = !expansion_.isAnimating();
    // The animation has reached the folded end, so the cards it was fading out can go.
    if (resting && !expanded_) {
        for (const auto& [cell, card] : leaving_) {
            delete card;
        }
        leaving_.clear();
    }
    if (foldVeil_ == nullptr) {
        foldVeil_ = new BackgroundVeil(this, 0.0);
    }
    if (resting) {
        foldVeil_->hide();
    } else {
        const QRect firstMoving = cellGeometry(kFoldedCount);
        // A cell's rectangle includes the overhang, so adding it gives the top of the face. The
        // veil starts half a row gap above that and reaches down to the section's bottom edge.
        const int top = firstMoving.top() + WallpaperCard::kOverhang;
        foldVeil_->setGeometry(0, top - kRowSpacing / 2, width(),
                               std::max(0, height() - top + kRowSpacing / 2));
        // Opening uncovers the rows and folding covers them: at an amount of 0.25 the cover is
        // 0.75.
        foldVeil_->setCover(1.0 - std::clamp(amount, 0.0, 1.0));
        // Cards made during the animation are newer siblings and would otherwise lie above the
        // veil.
        foldVeil_->raise();
        foldVeil_->show();
    }
    layoutCards();
    updateGeometry();
}

void WallpaperSection::updateFoldButton() {
    if (!foldButton_) {
        return;
    }
    foldButton_->setText(expanded_ ? QString("Show Less")
                                   : QString("Show All (%1)").arg(wallpapers_.size()));
    conditionalHelp(foldButton_,
                    expanded_ ? QString("Collapse category") : "View all wallpapers in " + title_);
    // The new text changes the width. The callers run rebuildCards() afterwards, whose layout
    // moves the button back to the trailing edge.
    foldButton_->adjustSize();
}

void WallpaperSection::rebuildCards() {
    // Opening or folding keeps the cards of the cells that stay, with their thumbnails.
    std::vector<WallpaperItem> next = displayedWallpapers();
    std::vector<QWidget*> kept(next.size(), nullptr);
    for (size_t i = 0; i < std::min(next.size(), displayed_.size()); ++i) {
        if (next[i] == displayed_[i]) {
            // A card is kept only if the same item stands at the same position. Going from A, B, C
            // to A, X, C, D keeps A and C, deletes B's card and leaves X and D empty. The swap
            // puts null into the old slot, so the deletion below passes over kept cards.
            std::swap(kept[i], cards_[i]);
        }
    }
    for (QWidget* card : cards_) {
        delete card;
    }
    displayed_ = std::move(next);
    cards_ = std::move(kept);
    layoutCards();
}

QWidget* WallpaperSection::makeCard(const WallpaperItem& item) {
    if (item.isAddButton) {
        return new AddWallpaperCard(onAddWallpaper_, cardWidth_, this);
    }
    return new WallpaperCard(
        item, cardWidth_,
        [this, item] {
            if (onWallpaperSet_) {
                onWallpaperSet_(item);
            }
        },
        this);
}

QWidget* WallpaperSection::cardAt(int index) {
    // A reference to the slot, so the assignment below stores the new card. An index out of range
    // throws here.
    QWidget*& card = cards_.at(static_cast<size_t>(index));
    if (!card) {
        card = makeCard(displayed_[static_cast<size_t>(index)]);
        card->setGeometry(cellGeometry(index));
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
    }
    return card;
}

int WallpaperSection::createCardsWithin(const QRect& area, int budget) {
    int made = 0;
    for (int i = 0; i < cardCount() && made < budget; ++i) {
        // `area` is in the section's own coordinates. The budget limits how many cards one call
        // builds; a result equal to it means more may be waiting.
        if (!cards_[static_cast<size_t>(i)] && cellGeometry(i).intersects(area)) {
            cardAt(i);
            ++made;
        }
    }
    return made;
}

QSize WallpaperSection::faceSize() const {
    // The same size every card gives as its hint.
    return QSizeF(cardWidth_, cardWidth_ / WallpaperCard::kAspectRatio).toSize();
}

int WallpaperSection::columnsFor(int width) const {
    // n cards need n widths but only n - 1 gaps, so one gap is added before dividing. At a width
    // of 736 with cards of 160, 704 / 176 gives 4 columns. A section too narrow for a single card
    // still gets one.
    const double available = width - 2 * kInset + kColumnSpacing;
    return std::max(1, static_cast<int>(available / (cardWidth_ + kColumnSpacing)));
}

int WallpaperSection::heightWith(int width, int cells) const {
    const int header = titleLabel_->sizeHint().height();
    if (cells == 0) {
        return header;
    }
    // Division rounded up: 9 cells in 4 columns give 3 rows. With faces 100 high that is 344 below
    // the header.
    const int rows = (cells + columnsFor(width) - 1) / columnsFor(width);
    return header + kHeaderSpacing + rows * faceSize().height() + (rows - 1) * kRowSpacing;
}

int WallpaperSection::heightForWidth(int width) const {
    // At rest the slots match what is shown. During a fold they already hold just the folded
    // cells, so the height is blended from both counts instead: between 300 and 700, an amount of
    // 0.25 gives 400.
    if (!expansion_.isAnimating()) {
        return heightWith(width, cardCount());
    }
    // Opening or folding: between the folded and the open height.
    const int all = static_cast<int>(wallpapers_.size());
    const int folded = std::min(all, static_cast<int>(kFoldedCount));
    return static_cast<int>(std::lround(
        AnimatedValue::mix(heightWith(width, folded), heightWith(width, all), expansion_.value())));
}

QSize WallpaperSection::sizeHint() const {
    // Room for four columns: 736 for cards of 160, which columnsFor() turns back into 4.
    const int width = 2 * kInset + 4 * static_cast<int>(cardWidth_) + 3 * kColumnSpacing;
    return {width, heightForWidth(width)};
}

void WallpaperSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCards();
}

QRect WallpaperSection::cellGeometry(int index) const {
    // Before the first layout there may be no width yet, so the hint's width stands in. In 4
    // columns, index 5 is column 1 of row 1.
    const int columns = columnsFor(width() > 0 ? width() : sizeHint().width());
    const int column = index % columns;
    const int row = index / columns;
    const QSize size = faceSize();
    const int top = titleLabel_->sizeHint().height() + kHeaderSpacing;
    const QRect face(kInset + column * (static_cast<int>(cardWidth_) + kColumnSpacing),
                     top + row * (size.height() + kRowSpacing), size.width(), size.height());
    // The card's widget reaches past its face into the spacing, for its shadow and scale.
    const int m = WallpaperCard::kOverhang;
    // An overhang of 8 on each side equals half the spacing of 16, so neighbouring card widgets
    // meet without overlapping.
    return face.adjusted(-m, -m, m, m);
}

void WallpaperSection::layoutCards() {
    // A scroll area's column squeezes its rows to the viewport unless they insist on their
    // height: the section asks for the height its cards need at its width.
    const int needed = heightForWidth(width() > 0 ? width() : sizeHint().width());
    // Setting the minimum can resize the section, and resizeEvent() comes back here; the
    // comparison ends that loop.
    if (minimumHeight() != needed) {
        setMinimumHeight(needed);
    }
    const QSize title = titleLabel_->sizeHint();
    titleLabel_->setGeometry(kInset, 0, title.width(), title.height());
    if (foldButton_) {
        const QSize fold = foldButton_->sizeHint();
        // On the title's baseline, at the trailing edge.
        const int baseline = titleLabel_->fontMetrics().ascent();
        // The button centres its text vertically, so half of its spare height lies above the
        // text's ascent.
        const int foldBaseline = foldButton_->fontMetrics().ascent() +
                                 (fold.height() - foldButton_->fontMetrics().height()) / 2;
        // The text, not the ring's margin, ends at the inset.
        foldButton_->setGeometry(width() - kInset - fold.width() + TextButton::kRingMargins.right(),
                                 baseline - foldBaseline, fold.width(), fold.height());
    }
    for (int i = 0; i < cardCount(); ++i) {
        // Empty slots are skipped, as cardAt() places a card when it makes it.
        if (QWidget* card = cards_[static_cast<size_t>(i)]) {
            card->setGeometry(cellGeometry(i));
        }
    }
    for (const auto& [cell, card] : leaving_) {
        // Fading cards keep their old cells, beyond the slots that remain, so they follow a resize
        // during the fold.
        card->setGeometry(cellGeometry(cell));
    }
}
