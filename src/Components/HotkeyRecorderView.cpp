#include "Components/HotkeyRecorderView.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemColor.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/HotkeyDisplayView.h"
#include "Components/HotkeyRecorderViewModel.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/SharedInstances.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace {

constexpr int kContentHeight = 20;
constexpr int kMinContentWidth = 150;
constexpr int kFieldPadX = 8;
constexpr int kFieldPadY = 5;
constexpr int kDeleteButtonSpace = 28;
constexpr int kDeleteButtonInset = 4;
constexpr int kDeleteButtonEdge = 16;
constexpr double kCornerRadius = 6;
const QString kRecordingPrompt = QStringLiteral("Press shortcut...");

void postHotkeyChanged() {
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::hotkeyChanged);
}

} // namespace

HotkeyRecorderView::HotkeyRecorderView(std::shared_ptr<SettingData> setting, QWidget* parent)
    : QWidget(parent)
    , setting_(std::move(setting))
    , captureView_(new HotkeyCapturingView(this))
    , deleteButton_(new QToolButton(this)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    captureView_->setGeometry(0, 0, 0, 0);
    captureView_->onKeyCapture = [this](const platform::KeyEvent& event) {
        capture(event);
    };
    captureView_->onCancel = [this] {
        handleCapture();
    };

    deleteButton_->setAutoRaise(true);
    deleteButton_->setCursor(Qt::ArrowCursor);
    deleteButton_->setStyleSheet("QToolButton { border: none; background: transparent; }");
    deleteButton_->setIcon(QIcon(QPixmap::fromImage(SymbolImage::image(
        "xmark.circle.fill", kDeleteButtonEdge, DesignSystem::Colors::secondary().resolve()))));
    deleteButton_->setIconSize(QSize(kDeleteButtonEdge, kDeleteButtonEdge));
    deleteButton_->setFixedSize(kDeleteButtonEdge + 2, kDeleteButtonEdge + 2);
    conditionalHelp(deleteButton_, QStringLiteral("Delete hotkey"));
    connect(deleteButton_, &QToolButton::clicked, this, [this] { clearHotkey(); });

    auto& viewModel = HotkeyRecorderViewModel::shared();
    connect(&viewModel, &HotkeyRecorderViewModel::activeRecorderIDChanged, this, [this] {
        const auto active = HotkeyRecorderViewModel::shared().activeRecorderID();
        if (active && *active != recorderID_) {
            pendingHotkey_.clear();
        }
        captureView_->setActive(isRecording());
        refresh();
    });
    connect(setting_.get(), &SettingData::updateTriggerChanged, this, [this] { refresh(); });

    auto& center = platform::NotificationCenter::defaultCenter();
    hotkeyChangedObserver_ = platform::ScopedObserver(
        center, center.addObserver(
                    qvnshared::notifications::hotkeyChanged, platform::Delivery::mainQueue,
                    [view = QPointer<HotkeyRecorderView>(this)](const platform::Notification&) {
                        if (view) {
                            ++view->refreshTrigger_;
                            view->refresh();
                        }
                    }));
    refresh();
}

HotkeyRecorderView::~HotkeyRecorderView() {
    stopIfRecording();
}

bool HotkeyRecorderView::isRecording() const {
    if (!platform::SharedInstances::exists<HotkeyRecorderViewModel>()) {
        return false;
    }
    return HotkeyRecorderViewModel::shared().activeRecorderID() == recorderID_;
}

QString HotkeyRecorderView::storedValue() const {
    return setting_->stringValue();
}

QString HotkeyRecorderView::fieldHelp() const {
    if (isRecording()) {
        return QStringLiteral("Press modifier (Ctrl, Alt, Shift, Super) + key (function keys can "
                              "be used without modifiers), or Esc to cancel");
    }
    return storedValue().isEmpty() ? QStringLiteral("Click to record hotkey")
                                   : QStringLiteral("Click to change hotkey");
}

QString HotkeyRecorderView::placeholderText() const {
    if (isRecording()) {
        return kRecordingPrompt;
    }
    return storedValue().isEmpty() ? QStringLiteral("Click to record") : QString();
}

void HotkeyRecorderView::refresh() {
    conditionalHelp(this, fieldHelp());
    updateDeleteButton();
    updateGeometry();
    update();
}

void HotkeyRecorderView::updateDeleteButton() {
    const bool shown = !storedValue().isEmpty() && isHovered_ && !isRecording();
    deleteButton_->setVisible(shown);
    deleteButton_->move(width() - kDeleteButtonInset - deleteButton_->width(),
                        (height() - deleteButton_->height()) / 2);
}

QSize HotkeyRecorderView::minimumSizeHint() const {
    return {kMinContentWidth + 2 * kFieldPadX, kContentHeight + 2 * kFieldPadY};
}

QSize HotkeyRecorderView::sizeHint() const {
    const auto tokens = HotkeyManager::formattedHotkey(storedValue().toStdString());
    int content = HotkeyDisplayView::capsSize(tokens).width();
    if (isRecording()) {
        const QFontMetrics metrics(DesignSystem::Typography::body());
        content = (tokens.empty() ? 0 : content + 4 + metrics.horizontalAdvance("\u00B7") + 4) +
                  metrics.horizontalAdvance(kRecordingPrompt);
    }
    const int extra = deleteButton_->isVisible() ? kDeleteButtonSpace : 0;
    return {std::max(content, kMinContentWidth) + 2 * kFieldPadX + extra,
            kContentHeight + 2 * kFieldPadY};
}

void HotkeyRecorderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool recording = isRecording();

    const QRectF field = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(field, kCornerRadius, kCornerRadius);
    const QColor accent = DesignSystem::Colors::accent().resolve(pal);
    QColor fill =
        recording ? accent : SystemColor(SystemColor::Role::controlBackground).resolve(pal);
    QColor border = recording ? accent : QColor(0, 0, 0);
    if (recording) {
        fill.setAlphaF(0.08);
        border.setAlphaF(0.8);
    } else {
        border.setAlphaF(0.12);
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);

    // The content sits at the trailing edge of its area.
    const int trailing =
        width() - kFieldPadX - (deleteButton_->isVisible() ? kDeleteButtonSpace : 0);
    const double centreY = height() / 2.0;
    const auto tokens = HotkeyManager::formattedHotkey(storedValue().toStdString());
    const QFont body = DesignSystem::Typography::body();
    const QFontMetricsF bodyMetrics(body);

    const auto drawText = [&](const QString& text, const QColor& color, double right,
                              const QFont& font) {
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(text);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(
            QRectF(right - width, centreY - metrics.height() / 2, width + 1, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, text);
        return right - width;
    };

    if (!recording) {
        if (tokens.empty()) {
            QColor secondary = DesignSystem::Colors::secondary().resolve(pal);
            secondary.setAlphaF(secondary.alphaF() * 0.6);
            drawText(QStringLiteral("Click to record"), secondary, trailing, body);
        } else {
            const QSize caps = HotkeyDisplayView::capsSize(tokens);
            HotkeyDisplayView::paintCaps(painter, QPointF(trailing - caps.width(), centreY), tokens,
                                         pal);
        }
        return;
    }
    double right = drawText(kRecordingPrompt, accent, trailing, body);
    if (!tokens.empty()) {
        right = drawText(QStringLiteral("\u00B7"), DesignSystem::Colors::secondary().resolve(pal),
                         right - 4, systemFont(16, QFont::Bold));
        const QSize caps = HotkeyDisplayView::capsSize(tokens);
        painter.setOpacity(0.5);
        HotkeyDisplayView::paintCaps(painter, QPointF(right - 4 - caps.width(), centreY), tokens,
                                     pal);
        painter.setOpacity(1);
    }
}

void HotkeyRecorderView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!isRecording()) {
        startRecording();
    }
}

void HotkeyRecorderView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    isHovered_ = true;
    refresh();
}

void HotkeyRecorderView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isHovered_ = false;
    refresh();
}

void HotkeyRecorderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateDeleteButton();
}

void HotkeyRecorderView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A recorder nobody can see must not keep the global hotkeys suspended.
    stopIfRecording();
}

void HotkeyRecorderView::stopIfRecording() {
    if (isRecording()) {
        pendingHotkey_.clear();
        HotkeyRecorderViewModel::shared().stopRecording(recorderID_);
    }
}

void HotkeyRecorderView::startRecording() {
    if (isRecording()) {
        return;
    }
    pendingHotkey_.clear();
    auto& viewModel = HotkeyRecorderViewModel::shared();
    const bool noneActive = !viewModel.activeRecorderID().has_value();
    viewModel.setActiveRecorderID(recorderID_);
    if (noneActive) {
        HotkeyManager::shared().suspend();
    }
}

void HotkeyRecorderView::capture(const platform::KeyEvent& event) {
    const auto text = HotkeyManager::formattedHotkey(event);
    if (!text) {
        return; // not a key a hotkey can use: recording continues
    }
    pendingHotkey_ = QString::fromStdString(*text);
    handleCapture();
}

void HotkeyRecorderView::handleCapture() {
    if (isRecording()) {
        HotkeyRecorderViewModel::shared().stopRecording(recorderID_);
    }
    if (pendingHotkey_.isEmpty()) {
        return;
    }
    auto duplicate =
        HotkeyManager::shared().findDuplicateHotkey(pendingHotkey_.toStdString(), setting_->id);
    if (!duplicate) {
        commitHotkey();
        return;
    }
    conflict_ = ConflictInfo{duplicate->label, duplicate->setting};
    showConflictAlert();
}

void HotkeyRecorderView::commitHotkey() {
    setting_->setStringValue(pendingHotkey_);
    postHotkeyChanged();
    pendingHotkey_.clear();
}

void HotkeyRecorderView::clearHotkey() {
    setting_->setStringValue(QString());
    postHotkeyChanged();
}

void HotkeyRecorderView::showConflictAlert() {
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Duplicate Hotkey"));
    alert->setText(QStringLiteral("Duplicate Hotkey"));
    alert->setInformativeText(pendingHotkey_ + " is already assigned to \"" + conflict_->label +
                              "\". Do you wish to override?");
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* override =
        alert->addButton(QStringLiteral("Override"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // The title bar's close button is no way out: only the two buttons decide.
    alert->setWindowFlag(Qt::WindowCloseButtonHint, false);
    connect(alert, &QMessageBox::buttonClicked, this, [this, override](QAbstractButton* button) {
        if (button == override) {
            overrideConflict();
        } else {
            cancelConflict();
        }
    });
    conflictAlert_ = alert;
    alert->open();
}

void HotkeyRecorderView::overrideConflict() {
    if (!conflict_) {
        return;
    }
    conflict_->setting->setStringValue(QString());
    postHotkeyChanged();
    commitHotkey();
    conflict_.reset();
}

void HotkeyRecorderView::cancelConflict() {
    conflict_.reset();
    pendingHotkey_.clear();
}
