#include "Windows/Workspaces/WorkspaceTagsField.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/FocusRing.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "Utilities/Graphemes.h"
#include "Windows/Workspaces/FlowLayout.h"
#include "Windows/Workspaces/SymbolButton.h"
#include "Windows/Workspaces/TagChip.h"
#include "Windows/Workspaces/WorkspacePainting.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <limits>

#include <map>

namespace {

// The "Add tag" capsule: a separator-tinted capsule behind the entry, ringed while the entry,
// which has no frame of its own, has the focus.
class EntryCapsule : public QWidget {
public:
    using QWidget::QWidget;

    void setEntry(QWidget* entry) {
        entry_ = entry;
        FocusRing::follow(entry, this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& p = palette();
        WorkspacePainting::capsule(
            painter, QRectF(rect()),
            WorkspacePainting::faded(DesignSystem::Colors::separator(), 0.2, p),
            WorkspacePainting::faded(DesignSystem::Colors::separator(), 0.4, p), 0.5);
        if (entry_ && entry_->hasFocus()) {
            FocusRing::paint(painter, QRectF(rect()), height() / 2.0, p);
        }
    }

private:
    QPointer<QWidget> entry_;
};

} // namespace

WorkspaceTagsField::WorkspaceTagsField(QStringList tags, QString tagText, Actions actions,
                                       QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    chipsArea_ = new QWidget(this);
    flow_ = new FlowLayout(kSpacing, chipsArea_);
    column->addWidget(chipsArea_);
    shortenedNote_ = new StyledLabel(
        QStringLiteral("The text was too long for a tag and has been shortened."),
        DesignSystem::Typography::caption(), DesignSystem::Colors::secondary(), this);
    shortenedNote_->setWordWrap(true);
    shortenedNote_->hide();
    column->addWidget(shortenedNote_);
    column->addStretch(1);

    auto* capsule = new EntryCapsule(chipsArea_);
    capsule_ = capsule;
    auto* row = new QHBoxLayout(capsule_);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto* symbol = new SymbolView(QStringLiteral("tag"), 10, capsule_);
    symbol->setBrush(QBrush(DesignSystem::Colors::secondary().resolve(palette())));
    entry_ = new QLineEdit(capsule_);
    // The cut is made in takeEdit(), on a whole character: Qt's own cut at its limit split an
    // emoji and said nothing.
    entry_->setMaxLength(std::numeric_limits<int>::max());
    entry_->setFrame(false);
    entry_->setAttribute(Qt::WA_MacShowFocusRect, false);
    entry_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    entry_->setFont(DesignSystem::Typography::caption());
    entry_->setPlaceholderText(QStringLiteral("Add tag"));
    entry_->setMinimumWidth(60);
    entry_->setFixedWidth(80);
    capsule->setEntry(entry_);
    conditionalHelp(entry_, QStringLiteral("Stores tags used to organize a workspace. Add tags and "
                                           "filter workspaces using the search bar."));
    returnButton_ =
        new SymbolButton(QStringLiteral("return"), 9, DesignSystem::Colors::accent(), capsule_);
    conditionalHelp(returnButton_,
                    QStringLiteral("Add tags and filter workspaces using the search bar."));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addWidget(entry_, 0, Qt::AlignVCenter);
    row->addWidget(returnButton_, 0, Qt::AlignVCenter);
    capsule_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    entry_->setText(tagText);
    connect(entry_, &QLineEdit::textEdited, this, &WorkspaceTagsField::takeEdit);
    auto add = [this] {
        if (actions_.onAddTag) {
            actions_.onAddTag();
        }
    };
    connect(entry_, &QLineEdit::returnPressed, this, add);
    connect(returnButton_, &QAbstractButton::clicked, this, add);

    tags_ = std::move(tags);
    rebuildChips();
    updateReturnButton();
}

void WorkspaceTagsField::takeEdit(const QString& edited) {
    QString text = edited;
    const bool tooLong = text.size() > kMaxTagLength;
    if (tooLong) {
        text.truncate(Graphemes::wholeCharactersWithin(text, kMaxTagLength));
        entry_->setText(text);
    }
    shortenedNote_->setVisible(tooLong);
    updateReturnButton();
    if (actions_.onTagTextEdited) {
        actions_.onTagTextEdited(text);
    }
}

void WorkspaceTagsField::setTags(const QStringList& tags) {
    if (tags == tags_) {
        return;
    }
    tags_ = tags;
    rebuildChips();
}

QString WorkspaceTagsField::tagText() const {
    return entry_->text();
}

void WorkspaceTagsField::setTagText(const QString& text) {
    if (entry_->text() != text) {
        entry_->setText(text);
        shortenedNote_->hide();
    }
    updateReturnButton();
}

void WorkspaceTagsField::updateReturnButton() {
    // Any text counts, a single blank too.
    const bool show = !entry_->text().isEmpty();
    if (returnButton_->isVisibleTo(capsule_) != show) {
        returnButton_->setVisible(show);
        capsule_->adjustSize();
        flow_->invalidate();
    }
}

void WorkspaceTagsField::rebuildChips() {
    std::map<QString, TagChip*> kept;
    for (TagChip* chip : chips_) {
        kept.emplace(chip->tag(), chip);
    }
    while (flow_->count() > 0) {
        delete flow_->takeAt(0);
    }
    std::vector<TagChip*> chips;
    for (const QString& tag : tags_) {
        TagChip* chip = nullptr;
        if (auto it = kept.find(tag); it != kept.end()) {
            chip = it->second;
            kept.erase(it);
        } else {
            chip = new TagChip(
                tag,
                [this, tag] {
                    if (actions_.onRemoveTag) {
                        actions_.onRemoveTag(tag);
                    }
                },
                chipsArea_);
        }
        flow_->addWidget(chip);
        chip->show();
        chips.push_back(chip);
    }
    for (auto& [tag, chip] : kept) {
        // The chip may be the one whose remove button is being handled right now.
        chip->hide();
        chip->deleteLater();
    }
    chips_ = std::move(chips);
    flow_->addWidget(capsule_);
    flow_->invalidate();
    chipsArea_->updateGeometry();
    updateGeometry();
}
