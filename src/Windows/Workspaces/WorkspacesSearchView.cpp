#include "Windows/Workspaces/WorkspacesSearchView.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/FocusRing.h"
#include "Components/SymbolView.h"
#include "Windows/Workspaces/SymbolButton.h"
#include "Windows/Workspaces/WorkspacePainting.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <set>

namespace {

struct Badge {
    WorkspacesTabViewModel::MatchType type;
    const char* symbol;
    SystemColor::Role color;
};

constexpr Badge kBadges[] = {
    {WorkspacesTabViewModel::MatchType::name, "character.cursor.ibeam",
     SystemColor::Role::systemBlue},
    {WorkspacesTabViewModel::MatchType::tag, "tag", SystemColor::Role::systemGreen},
    {WorkspacesTabViewModel::MatchType::fuzzy, "wand.and.stars", SystemColor::Role::systemPurple},
};

} // namespace

WorkspacesSearchView::WorkspacesSearchView(QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), 13, this);
    glass->setBrush(QBrush(DesignSystem::Colors::secondary().resolve(palette())));
    row->addWidget(glass, 0, Qt::AlignVCenter);

    auto& model = WorkspacesTabViewModel::shared();
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    field_->setFont(DesignSystem::Typography::body());
    field_->setPlaceholderText(QStringLiteral("Search workspaces"));
    field_->setText(model.searchText());
    // The field has no frame of its own: the box around it shows where the focus is.
    FocusRing::follow(field_, this);
    conditionalHelp(field_, QStringLiteral("Search by name or tags"));
    connect(field_, &QLineEdit::textEdited, this,
            [](const QString& text) { WorkspacesTabViewModel::shared().setSearchText(text); });
    row->addWidget(field_, 1);

    for (const Badge& badge : kBadges) {
        auto* view = new SymbolView(QString::fromLatin1(badge.symbol), 11, this);
        view->setBrush(QBrush(SystemColor(badge.color).resolve(palette())));
        view->hide();
        row->addWidget(view, 0, Qt::AlignVCenter);
        badges_.emplace_back(badge.type, view);
    }
    row->addSpacing(0);

    clearButton_ = new SymbolButton(QStringLiteral("xmark.circle.fill"), 13,
                                    DesignSystem::Colors::secondary(), this);
    conditionalHelp(clearButton_, QStringLiteral("Clear search"));
    connect(clearButton_, &QAbstractButton::clicked, this,
            [] { WorkspacesTabViewModel::shared().setSearchText(QString()); });
    row->addWidget(clearButton_, 0, Qt::AlignVCenter);
    refresh();
}

std::vector<WorkspacesSearchView::MatchType> WorkspacesSearchView::uniqueMatchTypes(
    const std::vector<WorkspacesTabViewModel::MatchResult>& results) {
    std::set<MatchType> all;
    for (const auto& result : results) {
        all.insert(result.matchTypes.begin(), result.matchTypes.end());
    }
    std::vector<MatchType> out;
    for (MatchType type : {MatchType::name, MatchType::tag, MatchType::fuzzy}) {
        if (all.count(type) > 0) {
            out.push_back(type);
        }
    }
    return out;
}

std::vector<WorkspacesSearchView::MatchType> WorkspacesSearchView::getUniqueMatchTypes() const {
    return uniqueMatchTypes(WorkspacesTabViewModel::shared().searchResults());
}

void WorkspacesSearchView::refresh() {
    const auto& model = WorkspacesTabViewModel::shared();
    if (field_->text() != model.searchText()) {
        field_->setText(model.searchText());
    }
    const bool hasText = !model.searchText().isEmpty();
    const bool showBadges = hasText && !model.searchResults().empty();
    const std::vector<MatchType> kinds =
        showBadges ? getUniqueMatchTypes() : std::vector<MatchType>{};
    for (auto& [type, view] : badges_) {
        view->setVisible(std::find(kinds.begin(), kinds.end(), type) != kinds.end());
    }
    clearButton_->setVisible(hasText);
}

std::vector<WorkspacesSearchView::MatchType> WorkspacesSearchView::shownBadges() const {
    std::vector<MatchType> out;
    for (const auto& [type, view] : badges_) {
        if (view->isVisibleTo(this)) {
            out.push_back(type);
        }
    }
    return out;
}

void WorkspacesSearchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& p = palette();
    decoration_.paint(painter, size(),
                      {DecorationCache::keyOf(p.color(QPalette::Base)),
                       DecorationCache::keyOf(DesignSystem::Colors::separator().resolve(p)),
                       DecorationCache::keyOf(p.color(QPalette::Highlight)),
                       field_->hasFocus() ? 1U : 0U},
                      [this](QPainter& picture) { paintDecoration(picture); });
}

void WorkspacesSearchView::paintDecoration(QPainter& painter) const {
    const QPalette& p = palette();
    WorkspacePainting::roundedRect(
        painter, QRectF(rect()), 6, p.color(QPalette::Base),
        WorkspacePainting::faded(DesignSystem::Colors::separator(), 0.5, p), 0.5);
    if (field_->hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), 6, p);
    }
}
