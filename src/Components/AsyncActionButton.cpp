#include "Components/AsyncActionButton.h"

#include "Components/CustomProgressView.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/FocusRing.h"
#include "Components/SymbolView.h"
#include "platform/CancellationError.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/DispatchAwaitables.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const char* const kDefaultSuccessIcon = "checkmark.circle.fill";
const char* const kErrorIcon = "exclamationmark.triangle.fill";
constexpr double kDimmedOpacity = 0.6;
constexpr double kCornerRadius = 6;

// A symbol and a text side by side, the way every state but loading is labelled.
QWidget* symbolAndText(const QString& symbol, const QString& text) {
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, DesignSystem::Typography::body().pixelSize()), 0,
                   Qt::AlignVCenter);
    auto* title = new QLabel(text);
    // Shown as it stands: a title or message that looks like markup is not rendered as such.
    title->setTextFormat(Qt::PlainText);
    title->setFont(DesignSystem::Typography::body());
    row->addWidget(title, 0, Qt::AlignVCenter);
    return label;
}

} // namespace

AsyncActionButton::AsyncActionButton(Action action, AsyncButtonStyle style,
                                     std::optional<QString> successMessage,
                                     std::optional<QString> successIcon, bool isDisabled,
                                     std::function<void()> onSuccess, LabelBuilder label,
                                     QWidget* parent)
    : QWidget(parent)
    , action_(std::move(action))
    , labelBuilder_(std::move(label))
    , style_(style)
    , successMessage_(std::move(successMessage))
    , successIcon_(std::move(successIcon))
    , isDisabled_(isDisabled)
    , onSuccess_(std::move(onSuccess)) {
    layout_ = new QHBoxLayout(this);
    layout_->setSpacing(0);
    if (style_ == AsyncButtonStyle::plain) {
        layout_->setContentsMargins(0, 0, 0, 0);
    } else {
        layout_->setContentsMargins(10, 4, 10, 4);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    rebuildLabel(AnimationCurve::easeOut(0));
    applyButtonStyle();
}

AsyncActionButton::AsyncActionButton(QString title, QString systemImage,
                                     std::optional<QString> successMessage,
                                     std::optional<QString> successIcon, AsyncButtonStyle style,
                                     bool isDisabled, std::function<void()> onSuccess,
                                     Action action, QWidget* parent)
    : AsyncActionButton(std::move(action), style, std::move(successMessage), std::move(successIcon),
                        isDisabled, std::move(onSuccess), LabelBuilder(), parent) {
    title_ = std::move(title);
    systemImage_ = std::move(systemImage);
    labelBuilder_ = [this](AsyncButtonState state) {
        return buildConvenienceLabel(state);
    };
    rebuildLabel(AnimationCurve::easeOut(0));
    applyButtonStyle();
}

AsyncActionButton::~AsyncActionButton() = default;

QWidget* AsyncActionButton::buildConvenienceLabel(AsyncButtonState state) const {
    switch (state) {
    case AsyncButtonState::idle:
        return symbolAndText(systemImage_, title_);
    case AsyncButtonState::loading: {
        auto* label = new QWidget;
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new CustomProgressView(14));
        return label;
    }
    case AsyncButtonState::success:
        return symbolAndText(successIcon_.value_or(QString::fromLatin1(kDefaultSuccessIcon)),
                             successMessage_.value_or(title_));
    case AsyncButtonState::error:
        return symbolAndText(QString::fromLatin1(kErrorIcon), tr("Error"));
    }
    return new QWidget;
}

void AsyncActionButton::setIsDisabled(bool disabled) {
    if (isDisabled_ != disabled) {
        isDisabled_ = disabled;
        applyButtonStyle();
    }
}

void AsyncActionButton::press() {
    if (state_ != AsyncButtonState::idle || isDisabled_) {
        return;
    }
    // The task starts at once and sets the loading state before this returns, so a second
    // press finds the button busy.
    platform::startDetached(run(QPointer<AsyncActionButton>(this), action_, onSuccess_),
                            "AsyncActionButton");
}

QCoro::Task<void> AsyncActionButton::run(QPointer<AsyncActionButton> button, Action action,
                                         std::function<void()> onSuccess) {
    enum class Outcome { completed, cancelled, failed };

    button->setState(AsyncButtonState::loading, AnimationCurve::easeOut(0.15));
    Outcome outcome = Outcome::completed;
    try {
        co_await action();
    } catch (const platform::CancellationError&) {
        outcome = Outcome::cancelled;
    } catch (...) {
        // The error itself is dropped: the button shows only that something failed.
        outcome = Outcome::failed;
    }

    // The button may be gone by now; what it would show is then dropped, the callback is not.
    switch (outcome) {
    case Outcome::cancelled:
        if (button) {
            button->setState(AsyncButtonState::idle, AnimationCurve::easeOut(0.15));
        }
        co_return;
    case Outcome::completed:
        if (button) {
            button->setState(AsyncButtonState::success, AnimationCurve::spring(0.3, 0.7, 0));
        }
        if (onSuccess) {
            // Its own turn of the main queue, so the pause below does not wait for it.
            platform::dispatch::MainQueue::async(onSuccess);
        }
        break;
    case Outcome::failed:
        if (button) {
            button->setState(AsyncButtonState::error, AnimationCurve::easeOut(0.2));
        }
        break;
    }
    co_await platform::dispatch::delay(kResultDisplayDuration);
    if (button) {
        button->setState(AsyncButtonState::idle, AnimationCurve::easeOut(0.2));
    }
}

void AsyncActionButton::setState(AsyncButtonState state, const AnimationCurve& animation) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    rebuildLabel(animation);
    applyButtonStyle();
    emit stateChanged(state_);
}

void AsyncActionButton::rebuildLabel(const AnimationCurve& animation) {
    if (!labelBuilder_) {
        return;
    }
    if (label_) {
        layout_->removeWidget(label_);
        delete label_;
        label_ = nullptr;
    }
    label_ = labelBuilder_(state_);
    if (!label_) {
        label_ = new QWidget;
    }
    layout_->addWidget(label_, 0, Qt::AlignCenter);

    // The new label fades in along the transition's curve.
    auto* fade = new QGraphicsOpacityEffect(label_);
    fade->setOpacity(0);
    label_->setGraphicsEffect(fade);
    QPointer<QWidget> label = label_;
    labelFade_.run(animation, [label](double progress) {
        if (!label) {
            return;
        }
        if (progress >= 1.0) {
            label->setGraphicsEffect(nullptr);
        } else if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect())) {
            effect->setOpacity(std::clamp(progress, 0.0, 1.0));
        }
    });
    updateGeometry();
}

double AsyncActionButton::opacity() const {
    return dimming_ ? dimming_->opacity() : 1.0;
}

bool AsyncActionButton::acceptsMouseEvents() const {
    return !testAttribute(Qt::WA_TransparentForMouseEvents);
}

std::optional<SystemColor> AsyncActionButton::tint() const {
    switch (style_) {
    case AsyncButtonStyle::bordered:
        if (state_ == AsyncButtonState::success) {
            return SystemColor(SystemColor::Role::systemGreen);
        }
        return std::nullopt;
    case AsyncButtonStyle::borderedProminent:
        if (state_ == AsyncButtonState::error) {
            return SystemColor(SystemColor::Role::systemRed);
        }
        if (state_ == AsyncButtonState::success) {
            return SystemColor(SystemColor::Role::systemGreen);
        }
        return std::nullopt;
    case AsyncButtonStyle::plain:
        return std::nullopt;
    }
    return std::nullopt;
}

void AsyncActionButton::applyButtonStyle() {
    const bool dimmed = state_ == AsyncButtonState::loading || isDisabled_;
    if (dimmed && !dimming_) {
        dimming_ = new QGraphicsOpacityEffect(this);
        dimming_->setOpacity(kDimmedOpacity);
        setGraphicsEffect(dimming_);
    } else if (!dimmed && dimming_) {
        setGraphicsEffect(nullptr); // deletes the effect
        dimming_ = nullptr;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents,
                 !(state_ == AsyncButtonState::idle && !isDisabled_));
    if (!acceptsMouseEvents()) {
        mouseDown_ = false;
    }

    if (label_) {
        QPalette labelPalette = label_->palette();
        QColor foreground = DesignSystem::Colors::primary().resolve(palette());
        if (style_ == AsyncButtonStyle::borderedProminent) {
            foreground = Qt::white;
        } else if (const auto color = tint()) {
            foreground = color->resolve(palette());
        }
        labelPalette.setColor(QPalette::WindowText, foreground);
        label_->setPalette(labelPalette);
    }
    update();
}

QSize AsyncActionButton::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (style_ != AsyncButtonStyle::plain) {
        hint.setHeight(std::max(hint.height(), 24));
    }
    return hint;
}

void AsyncActionButton::paintEvent(QPaintEvent*) {
    if (style_ == AsyncButtonStyle::plain) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                         kCornerRadius);
    const std::optional<SystemColor> color = tint();
    if (style_ == AsyncButtonStyle::borderedProminent) {
        const QColor fill =
            color ? color->resolve(palette()) : DesignSystem::Colors::accent().resolve(palette());
        painter.fillPath(shape, fill);
    } else {
        QColor fill = palette().color(QPalette::Button);
        if (color) {
            fill = color->withAlphaComponent(0.18).resolve(palette());
        }
        painter.fillPath(shape, fill);
        painter.setPen(QPen(DesignSystem::Colors::separator().resolve(palette()), 1));
        painter.drawPath(shape);
    }
    if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), kCornerRadius, palette());
    }
}

void AsyncActionButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mouseDown_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AsyncActionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && mouseDown_) {
        mouseDown_ = false;
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            press();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AsyncActionButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        press();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AsyncActionButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyButtonStyle();
    }
}
