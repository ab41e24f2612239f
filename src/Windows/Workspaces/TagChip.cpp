/*
 * Lays out a tag label and a remove button in a painted capsule. Pointer events go through
 * setHovering(), which fades the button by changing its opacity, never its visibility, so the
 * chip's layout stays still. A click on the button is passed to the owner's callback.
 */
#include "Windows/Workspaces/TagChip.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/ViewAnimation.h"
#include "Components/ElidedLabel.h"
#include "Windows/Workspaces/SymbolButton.h"
#include "Windows/Workspaces/WorkspacePainting.h"

#include <QHBoxLayout>
#include <QPainter>

TagChip::TagChip(QString tag, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , tag_(std::move(tag))
    , onRemove_(std::move(onRemove))
    , fade_(std::make_unique<ViewAnimation>()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(3);
    // Reads the member, as the tag parameter has been moved from.
    label_ =
        new ElidedLabel(tag_, DesignSystem::Typography::caption(), DesignSystem::Colors::primary(),
                        Qt::AlignLeft | Qt::AlignVCenter, this);
    conditionalHelp(this, tag_);
    removeButton_ = new SymbolButton(QStringLiteral("xmark.circle.fill"), 12,
                                     DesignSystem::Colors::secondary(), this);
    removeButton_->setOpacity(0);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addWidget(removeButton_, 0, Qt::AlignVCenter);
    connect(removeButton_, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw.
        if (onRemove_) {
            onRemove_();
        }
    });
    // As wide as the tag, or narrower where it must be (FlowLayout offers no more than the row).
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Defined here because unique_ptr needs the complete ViewAnimation type to delete it.
TagChip::~TagChip() = default;

void TagChip::setHovering(bool hovering) {
    if (hovering == isHovering_) {
        return;
    }
    isHovering_ = hovering;
    // Starting from the present opacity avoids a jump when the pointer turns back mid-fade:
    // leaving at 0.4 runs from 0.4 to 0, passing 0.2 at progress 0.5.
    const double from = removeButton_->opacity();
    const double to = hovering ? 1.0 : 0.0;
    fade_->run(DesignSystem::Animation::quick(), [this, from, to](double progress) {
        removeButton_->setOpacity(from + (to - from) * progress);
    });
}

void TagChip::enterEvent(QEnterEvent*) {
    setHovering(true);
}

void TagChip::leaveEvent(QEvent*) {
    setHovering(false);
}

void TagChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    WorkspacePainting::capsule(
        painter, QRectF(rect()), WorkspacePainting::faded(DesignSystem::Colors::accent(), 0.15, p),
        WorkspacePainting::faded(DesignSystem::Colors::accent(), 0.3, p), 0.5);
}
