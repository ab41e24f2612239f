#include "Windows/PermissionsDialog.h"

#include "Components/AppearAnimation.h"

#include "Components/CustomProgressView.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "Managers/PermissionManager.h"
#include "Utilities/WindowFrame.h"
#include "platform/Dispatch.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kGreen(52, 199, 89);
const QColor kRed(255, 59, 48);

// The icon tile of a row: a rounded square tinted with the row's gradient, the symbol on it.
class IconTile : public QWidget {
public:
    IconTile(QString symbol, QColor start, QColor end, QWidget* parent)
        : QWidget(parent)
        , symbol_(std::move(symbol))
        , start_(start)
        , end_(end) {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        DialogParts::paintDiagonalWash(painter, rect(), 10, start_, 0.12F, end_, 0.12F);
        QLinearGradient full(rect().topLeft(), rect().bottomRight());
        full.setColorAt(0, start_);
        full.setColorAt(1, end_);
        SymbolImage::paint(painter, QRectF(11, 11, 22, 22), symbol_, QBrush(full));
    }

private:
    QString symbol_;
    QColor start_;
    QColor end_;
};

} // namespace

PermissionChecklistRow::PermissionChecklistRow(QString icon, QColor gradientStart,
                                               QColor gradientEnd, QString title, QString subtitle,
                                               std::function<void()> openSettingsAction,
                                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(new IconTile(std::move(icon), gradientStart, gradientEnd, this));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    QFont titleFont = DesignSystem::Typography::body();
    titleFont.setWeight(QFont::Medium);
    texts->addWidget(new StyledLabel(title, titleFont, DesignSystem::Colors::primary(), this));
    auto* subtitleLabel = new StyledLabel(subtitle, DesignSystem::Typography::subheadline(),
                                          DesignSystem::Colors::secondary(), this);
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    mark_ = new SymbolView("x.circle", 20, this);
    grantButton_ = DialogParts::button("Grant", true, this);
    connect(grantButton_, &QPushButton::clicked, this,
            [action = std::move(openSettingsAction)] { action(); });
    layout->addWidget(mark_);
    layout->addWidget(grantButton_);
    opacity_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity_);
    setState(false, false);
}

QString PermissionChecklistRow::trailingSymbol() const {
    return mark_->isVisibleTo(const_cast<PermissionChecklistRow*>(this)) ? mark_->symbolName()
                                                                         : QString();
}

void PermissionChecklistRow::setState(bool isGranted, bool isDisabled) {
    isGranted_ = isGranted;
    isDisabled_ = isDisabled;
    if (isGranted_) {
        mark_->setSymbolName("checkmark.circle.fill");
        mark_->setBrush(QBrush(kGreen));
    } else if (isDisabled_) {
        mark_->setSymbolName("x.circle");
        mark_->setBrush(QBrush(kRed));
    }
    mark_->setVisible(isGranted_ || isDisabled_);
    grantButton_->setVisible(!isGranted_ && !isDisabled_);
    opacity_->setOpacity(isDisabled_ ? 0.5 : 1.0);
    update();
}

void PermissionChecklistRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(DesignSystem::Colors::controlBackground().resolve(palette()));
    QColor outline = isGranted_ ? kGreen : DesignSystem::Colors::separator().resolve(palette());
    outline.setAlphaF(0.3F);
    painter.setPen(QPen(outline, 1));
    painter.drawRoundedRect(box, 12, 12);
}

PermissionsDialog::PermissionsDialog(std::function<void()> onComplete, QWidget* parent)
    : DialogContent(parent)
    , manager_(PermissionManager::shared())
    , onComplete_(std::move(onComplete)) {
    setObjectName("PermissionsDialog");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(48);

    // The header is a widget of its own so that it can make its entry.
    header_ = new QWidget(this);
    header_->setObjectName("header");
    auto* header = new QVBoxLayout(header_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    badge_ = new IconBadge("lock.shield", 36, DesignSystem::Colors::accent(), 80, header_);
    header->addWidget(badge_, 0, Qt::AlignHCenter);
    header->addSpacing(16);
    title_ = DialogParts::centredText("", DesignSystem::Typography::title1(),
                                      DesignSystem::Colors::primary(), header_);
    title_->setObjectName("title");
    subtitle_ = DialogParts::centredText("", DesignSystem::Typography::body(),
                                         DesignSystem::Colors::secondary(), header_);
    subtitle_->setObjectName("subtitle");
    subtitle_->setContentsMargins(28, 0, 28, 0);
    header->addWidget(title_);
    header->addSpacing(8);
    header->addWidget(subtitle_);
    column->addWidget(header_);
    column->addSpacing(24);

    checklist_ = new QWidget(this);
    checklist_->setObjectName("checklist");
    auto* rows = new QVBoxLayout(checklist_);
    rows->setContentsMargins(32, 0, 32, 0);
    rows->setSpacing(16);
    accessibilityRow_ = new PermissionChecklistRow(
        "hand.tap.fill", QColor(0, 122, 255), QColor(50, 173, 230), "Accessibility",
        "Return to previous desktop states by mouse, keyboard, or voice",
        [this] { manager_.openAccessibilitySettings(); }, checklist_);
    screenRecordingRow_ = new PermissionChecklistRow(
        "camera.fill", QColor(175, 82, 222), QColor(255, 45, 85), "Screen Recording",
        "Take window snapshots as thumbnail shortcuts, take desktop snapshots for previewing "
        "last saved workspace state",
        [this] { manager_.openScreenCaptureSettings(); }, checklist_);
    rows->addWidget(accessibilityRow_);
    rows->addWidget(screenRecordingRow_);
    column->addWidget(checklist_);
    column->addStretch(1);

    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(8);
    statusRow->addStretch(1);
    spinner_ = new CustomProgressView(14, std::nullopt, this);
    spinner_->setFixedSize(14, 14);
    sparkles_ = new SymbolView("sparkles", 12, this);
    sparkles_->setBrush(QBrush(kGreen));
    status_ = new StyledLabel("", DesignSystem::Typography::subheadline(),
                              DesignSystem::Colors::secondary(), this);
    status_->setObjectName("status");
    statusRow->addWidget(spinner_);
    statusRow->addWidget(sparkles_);
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    column->addSpacing(24);

    const std::weak_ptr<int> alive = lifetime_;
    connect(&manager_, &PermissionManager::accessibilityGrantedChanged, this,
            [this] { checkPermissionsAndAnimate(); });
    connect(&manager_, &PermissionManager::screenRecordingGrantedChanged, this,
            [this] { checkPermissionsAndAnimate(); });
    applyState();
}

PermissionsDialog::~PermissionsDialog() {
    lifetime_.reset();
}

QString PermissionsDialog::waitingMessage() const {
    if (!manager_.accessibilityGranted()) {
        return "Waiting for Accessibility permission...";
    }
    if (!manager_.screenRecordingGranted()) {
        return "Waiting for Screen Recording permission...";
    }
    return {};
}

void PermissionsDialog::appeared() {
    // The entry: the header comes down and the checklist up into place.
    const auto curve = AnimationCurve::easeOut(kAppearDuration);
    AppearAnimation::run(*header_, kAppearDelay, curve, -kAppearOffset);
    AppearAnimation::run(*checklist_, kAppearDelay, curve, kAppearOffset);
    manager_.requestPermissions();
    if (manager_.allPermissionsGranted()) {
        showCompletionAnimation();
    }
}

void PermissionsDialog::checkPermissionsAndAnimate() {
    activateWindow();
    updateRows();
    if (manager_.allPermissionsGranted()) {
        showCompletionAnimation();
    } else {
        manager_.requestPermissions();
    }
}

void PermissionsDialog::activateWindow() {
    QWidget* top = window();
    if (top != nullptr && top != this && top->isVisible()) {
        WindowFrame::orderFrontRegardless(*top);
        top->activateWindow();
    }
}

void PermissionsDialog::showCompletionAnimation() {
    // Both flags may change in one refresh; the timeline runs once.
    if (completing_) {
        return;
    }
    completing_ = true;
    setContentOpacity(0.0);
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::dialogNotice));
    const std::weak_ptr<int> alive = lifetime_;
    using platform::dispatch::MainQueue;
    MainQueue::asyncAfter(0.15, [this, alive] {
        if (!alive.expired()) {
            showingCompletion_ = true;
            applyState();
        }
    });
    MainQueue::asyncAfter(0.45, [this, alive] {
        if (!alive.expired()) {
            setContentOpacity(1.0);
        }
    });
    MainQueue::asyncAfter(kCompletionDelay, [this, alive] {
        if (!alive.expired() && onComplete_) {
            onComplete_();
        }
    });
}

void PermissionsDialog::updateRows() {
    const bool ax = manager_.accessibilityGranted();
    const bool sr = manager_.screenRecordingGranted();
    accessibilityRow_->setState(ax, ax && !sr);
    screenRecordingRow_->setState(sr, !ax);
    if (!showingCompletion_) {
        status_->setText(waitingMessage());
    }
}

void PermissionsDialog::applyState() {
    const QString key = showingCompletion_ ? "true" : "false";
    title_->setText(showingCompletion_ ? "Permissions Granted" : "Grant Permissions");
    subtitle_->setText(showingCompletion_
                           ? "All set! Quorvane is ready to manage your workspace"
                           : "Quorvane® needs your permission to manage windows and capture "
                             "thumbnails");
    title_->setProperty("identity", "title-" + key);
    subtitle_->setProperty("identity", "subtitle-" + key);
    if (showingCompletion_) {
        badge_->setSymbol("checkmark.circle.fill", 60);
        badge_->setTint(SystemColor(SystemColor::Role::systemGreen));
        badge_->setDiameter(110);
    }
    checklist_->setVisible(!showingCompletion_);
    spinner_->setVisible(!showingCompletion_);
    sparkles_->setVisible(showingCompletion_);
    status_->setText(showingCompletion_ ? "Launching Quorvane..." : waitingMessage());
    updateRows();
}

void PermissionsDialog::setContentOpacity(double opacity) {
    contentOpacity_ = opacity;
    for (QWidget* widget : {static_cast<QWidget*>(title_), static_cast<QWidget*>(subtitle_),
                            static_cast<QWidget*>(status_)}) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(widget);
            widget->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
}
