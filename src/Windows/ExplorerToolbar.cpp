#include "Windows/ExplorerToolbar.h"

#include "Components/BadgeComponentView.h"
#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemColor.h"
#include "Components/DesignSystem/ViewAnimation.h"
#include "Components/FocusRing.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/HotkeyManager.h"
#include "Utilities/ProductLinks.h"
#include "platform/URLOpener.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QHBoxLayout>
#include <QPainter>

class QuickStartButton::Fade : public QObject {
public:
    using QObject::QObject;
    ViewAnimation animation;
};

QuickStartButton::QuickStartButton(QWidget* parent)
    : QAbstractButton(parent)
    , fade_(new Fade(this)) {
    setObjectName("quickStartButton");
    setText(QStringLiteral("Quick Start"));
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    conditionalHelp(this, QStringLiteral("Open the Quick Start guide."));
}

QSize QuickStartButton::sizeHint() const {
    const int edge = kSymbolSize + 2 * kPadding;
    return {edge, edge};
}

void QuickStartButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void QuickStartButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void QuickStartButton::setHovering(bool hovering) {
    if (hovering_ == hovering) {
        return;
    }
    hovering_ = hovering;
    const double from = tint_;
    const double to = hovering ? 1.0 : 0.0;
    fade_->animation.run(AnimationCurve::easeOut(0.12), [this, from, to](double progress) {
        tint_ = from + (to - from) * progress;
        update();
    });
}

void QuickStartButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = SystemColor(SystemColor::Role::label).resolve(palette());
    if (tint_ > 0) {
        QColor circle = primary;
        circle.setAlphaF(static_cast<float>(kHoverOpacity * tint_));
        painter.setPen(Qt::NoPen);
        painter.setBrush(circle);
        painter.drawEllipse(QRectF(rect()));
    }
    SymbolImage::paint(painter, QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding),
                       QStringLiteral("book.closed"), primary);
    if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), rect().height() / 2.0, palette());
    }
}

ExplorerToolbar::ExplorerToolbar(QWidget* parent)
    : QWidget(parent) {
    setObjectName("explorerToolbar");
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    hint_ = new BadgeComponentView(QString(), QFont::DemiBold,
                                   SystemColor(SystemColor::Role::systemGray),
                                   SystemColor(SystemColor::Role::separator).opacity(0.4),
                                   SystemColor(SystemColor::Role::separator), std::nullopt, this);
    hint_->setObjectName("hotkeyHint");
    row->addWidget(hint_);
    row->addStretch(1);
    const QUrl url(QString::fromLatin1(ProductLinks::kGettingStarted));
    if (url.isValid()) {
        quickStartURL_ = url;
        quickStart_ = new QuickStartButton(this);
        connect(quickStart_, &QAbstractButton::clicked, this, [this] { openQuickStart(); });
        row->addWidget(quickStart_);
    }
    // Building the toolbar makes the hotkey manager, so it exists before the hotkeys register.
    connect(&HotkeyManager::shared(), &HotkeyManager::stateChanged, this, [this] { updateHint(); });
    connect(&ExplorerViewModel::shared(), &ExplorerViewModel::selectedTabChanged, this,
            [this] { updateHint(); });
    updateHint();
}

ExplorerToolbar::~ExplorerToolbar() = default;

BadgeComponentView* ExplorerToolbar::hotkeyHint() const {
    return hint_->isHidden() ? nullptr : hint_;
}

void ExplorerToolbar::updateHint() {
    const std::optional<std::string> hotkey =
        HotkeyManager::shared().formattedHotkey(ExplorerViewModel::shared().selectedTab());
    if (!hotkey) {
        hint_->hide();
        return;
    }
    hint_->setText(QString::fromStdString(*hotkey));
    hint_->show();
}

void ExplorerToolbar::openQuickStart() {
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
    if (quickStartURL_) {
        platform::URLOpener::open(*quickStartURL_);
    }
}
