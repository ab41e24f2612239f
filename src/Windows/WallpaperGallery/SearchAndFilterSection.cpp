/*
 * Builds a search field above a sideways-scrolling row of category pills. What the user types or
 * clicks goes out through onSearchTextChanged and onCategorySelected, which may be unset. The
 * owner's state comes back through the setters, which update the display without calling either
 * callback, so the two directions cannot loop. The chosen category is kept apart from the pills,
 * so it outlives a rebuild of the row.
 */
#include "Windows/WallpaperGallery/SearchAndFilterSection.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/FocusRing.h"
#include "Components/SymbolView.h"
#include "Windows/WallpaperGallery/CategoryPill.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The rounded field behind the search row, ringed while the field, which has no frame of its
// own, has the focus.
class SearchFieldRow : public QWidget {
public:
    using QWidget::QWidget;

    void setField(QWidget* field) {
        field_ = field;
        FocusRing::follow(field, this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen 0.5 wide reaches 0.25 to each side of its path, so this inset keeps the whole
        // outline inside the widget.
        const QPainterPath shape =
            GalleryPainting::roundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8);
        painter.fillPath(shape,
                         SystemColor(SystemColor::Role::controlBackground).resolve(palette()));
        QColor outline = SystemColor(SystemColor::Role::separator).resolve(palette());
        // Scales the theme's own alpha instead of replacing it: a separator at 0.5 is drawn at
        // 0.15.
        outline.setAlphaF(outline.alphaF() * 0.3F);
        painter.setPen(QPen(outline, 0.5));
        painter.drawPath(shape);
        if (field_ && field_->hasFocus()) {
            FocusRing::paint(painter, QRectF(rect()), 8, palette());
        }
    }

private:
    // Turns null by itself if the field is deleted first; the row then paints without a ring.
    QPointer<QWidget> field_;
};

} // namespace

SearchAndFilterSection::SearchAndFilterSection(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* fieldRow = new SearchFieldRow(this);
    fieldRow_ = fieldRow;
    auto* row = new QHBoxLayout(fieldRow_);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    auto* glass = new SymbolView("magnifyingglass", 14, fieldRow_);
    glass->setBrush(DesignSystem::Colors::secondary().withAlphaComponent(0.7).resolve(palette()));
    row->addWidget(glass);
    field_ = new QLineEdit(fieldRow_);
    field_->setFrame(false);
    field_->setPlaceholderText("Search");
    field_->setFont(systemFont(14));
    // The row draws the focus ring, so the one macOS would add around the bare field is turned
    // off.
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet("QLineEdit { background: transparent; }");
    conditionalHelp(field_, "Search wallpapers by name or category");
    fieldRow->setField(field_);
    row->addWidget(field_, 1);
    auto* clear = new QToolButton(fieldRow_);
    clear->setAutoRaise(true);
    clear->setCursor(Qt::PointingHandCursor);
    auto* clearSymbol = new SymbolView("xmark.circle.fill", 14, clear);
    clearSymbol->setBrush(
        DesignSystem::Colors::secondary().withAlphaComponent(0.5).resolve(palette()));
    // Lets the button under the symbol receive the clicks, as the symbol covers all of it.
    clearSymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    clear->setFixedSize(clearSymbol->sizeHint());
    clear->setStyleSheet("QToolButton { border: none; background: transparent; }");
    conditionalHelp(clear, "Clear search");
    // Matches the empty field at the start. While hidden it takes no room in the row, so the field
    // gets the width.
    clear->hide();
    clear_ = clear;
    row->addWidget(clear_);
    column->addWidget(fieldRow_);

    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pills are the stops; the row they scroll in shows nothing of a focus.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);
    auto* pillHost = new QWidget(scroller);
    pillHost->setAutoFillBackground(false);
    pillRow_ = new QHBoxLayout(pillHost);
    pillRow_->setContentsMargins(0, 0, 0, 0);
    pillRow_->setSpacing(4);
    // The host is stretched to at least the viewport's width; this takes up the spare space and
    // keeps the pills at the left.
    pillRow_->addStretch(1);
    scroller->setWidget(pillHost);
    // No pill exists yet, so a temporary one gives the height. With both scroll bars off, none has
    // to be added for a bar.
    scroller->setFixedHeight(CategoryPill("All", false).sizeHint().height());
    column->addWidget(scroller);

    // Unlike textChanged, textEdited is emitted for the user's edits only, so setSearchText() does
    // not report the owner's text back to it.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        if (onSearchTextChanged) {
            onSearchTextChanged(text);
        }
    });
    // Clearing from code emits no textEdited, so hiding the button and reporting the empty search
    // have to be done here as well.
    connect(clear, &QToolButton::clicked, this, [this] {
        field_->clear();
        clear_->hide();
        if (onSearchTextChanged) {
            onSearchTextChanged(QString());
        }
    });
}

void SearchAndFilterSection::setSearchText(const QString& text) {
    // Setting the text again would move the cursor to the end, which would disturb typing in
    // mid-word when the owner hands back what was just typed.
    if (field_->text() != text) {
        field_->setText(text);
    }
    clear_->setVisible(!text.isEmpty());
}

// The name is stored even if no pill carries it yet; rebuildPills() then selects the pill when it
// is made. A name that matches none leaves every pill unselected.
void SearchAndFilterSection::setSelectedCategory(const QString& category) {
    selected_ = category;
    for (CategoryPill* pill : pills_) {
        pill->setSelected(pill->text() == category);
    }
}

void SearchAndFilterSection::setAvailableCategories(const QStringList& categories) {
    // Order counts in this comparison. An equal list keeps the existing pills.
    if (categories != categories_) {
        categories_ = categories;
        rebuildPills();
    }
}

void SearchAndFilterSection::rebuildPills() {
    for (CategoryPill* pill : pills_) {
        // Deleting a pill also takes it out of the layout, leaving just the stretch. It happens at
        // once, so a changed list must not arrive while a pill's click is still being handled.
        delete pill;
    }
    pills_.clear();
    int index = 0;
    for (const QString& name : categories_) {
        auto* pill = new CategoryPill(name, name == selected_);
        // The click is only reported; the selection moves when setSelectedCategory() is called.
        connect(pill, &CategoryPill::clicked, this, [this, name] {
            if (onCategorySelected) {
                onCategorySelected(name);
            }
        });
        // Inserting by index keeps the stretch last: three names take places 0 to 2 and push it to
        // 3. The layout also gives the pill its parent, and with it an owner.
        pillRow_->insertWidget(index++, pill);
        pills_.push_back(pill);
    }
}

void SearchAndFilterSection::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}
