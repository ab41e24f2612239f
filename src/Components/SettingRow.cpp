#include "Components/SettingRow.h"

#include "Components/BetaSettingTag.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/StyledLabel.h"
#include "qvncore/FeatureFlags.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

SettingRow::SettingRow(QString label, std::optional<QString> description, bool betaTagVisible,
                       ControlBuilder control, QWidget* parent)
    : QWidget(parent)
    , label_(std::move(label))
    , description_(std::move(description))
    , betaTagVisible_(betaTagVisible) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);

    labelColumn_ = new QWidget;
    columnLayout_ = new QVBoxLayout(labelColumn_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(3);

    labelLine_ = new QWidget;
    auto* line = new QHBoxLayout(labelLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    titleLabel_ =
        new StyledLabel(label_, DesignSystem::Typography::body(), DesignSystem::Colors::primary());
    line->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    if (betaTagVisible_) {
        betaTag_ = new BetaSettingTag(false);
        line->addWidget(betaTag_, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);
    columnLayout_->addWidget(labelLine_);

    if (description_) {
        descriptionLabel_ = new StyledLabel(*description_, DesignSystem::Typography::caption(),
                                            DesignSystem::Colors::secondary());
        descriptionLabel_->setWordWrap(true);
        // A new policy would drop the height-for-width that word wrap set, and the label would
        // then ask for the height of its text folded to its preferred width (two or three lines).
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        descriptionLabel_->setSizePolicy(policy);
        columnLayout_->addWidget(descriptionLabel_);
    }
    row->addWidget(labelColumn_, 1, Qt::AlignTop);

    control_ = control ? control() : nullptr;
    if (control_) {
        row->addWidget(control_, 0, Qt::AlignRight | Qt::AlignTop);
    }
    alignFirstLine();
    refresh();
}

void SettingRow::refresh() {
    // Only a beta row asks the core.
    const bool betaTester =
        betaTagVisible_ && qvncore::FeatureFlags::featureBeta(qvncore::Feature::desktopPanels);
    locked_ = betaTagVisible_ && !betaTester;

    if (betaTag_ && betaTag_->betaTester() != betaTester) {
        auto* replacement = new BetaSettingTag(betaTester);
        labelLine_->layout()->replaceWidget(betaTag_, replacement);
        delete betaTag_;
        betaTag_ = replacement;
    }
    if (control_) {
        control_->setEnabled(!locked_);
    }
    if (descriptionLabel_) {
        descriptionLabel_->setEnabled(!locked_);
    }
    if (locked_ && !fade_) {
        fade_ = new QGraphicsOpacityEffect(this);
        fade_->setOpacity(kLockedOpacity);
        setGraphicsEffect(fade_);
    } else if (!locked_ && fade_) {
        setGraphicsEffect(nullptr);
        fade_ = nullptr;
    }
}

void SettingRow::setNotice(const QString& text) {
    if (text.isEmpty()) {
        if (noticeLabel_) {
            noticeLabel_->hide();
        }
        return;
    }
    if (!noticeLabel_) {
        noticeLabel_ = new StyledLabel(text, DesignSystem::Typography::caption(),
                                       SystemColor(SystemColor::Role::systemOrange));
        noticeLabel_->setObjectName("settingNotice");
        noticeLabel_->setTextFormat(Qt::PlainText);
        noticeLabel_->setWordWrap(true);
        // As the description: as tall as the text folded to the row's width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        noticeLabel_->setSizePolicy(policy);
        columnLayout_->addWidget(noticeLabel_);
    }
    noticeLabel_->setText(text);
    noticeLabel_->show();
}

StyledLabel* SettingRow::noticeLabel() const {
    return noticeLabel_ && !noticeLabel_->isHidden() ? noticeLabel_ : nullptr;
}

double SettingRow::opacity() const {
    return fade_ ? fade_->opacity() : 1.0;
}

void SettingRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// Lines the control up with the label's first line: whichever is shorter is moved down by half
// the difference, so their centres meet.
void SettingRow::alignFirstLine() {
    if (!control_) {
        return;
    }
    const int lineHeight = labelLine_->sizeHint().height();
    const int controlHeight = control_->sizeHint().height();
    const int difference = controlHeight - lineHeight;
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setContentsMargins(16, 10, 16, 10);
    if (difference > 0) {
        columnLayout_->setContentsMargins(0, difference / 2, 0, 0);
    } else if (difference < 0) {
        control_->setContentsMargins(0, 0, 0, 0);
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, -difference / 2, 0, 0);
        holderLayout->setSpacing(0);
        row->removeWidget(control_);
        holderLayout->addWidget(control_);
        row->addWidget(holder, 0, Qt::AlignRight | Qt::AlignTop);
    }
}
