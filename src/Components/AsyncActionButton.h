#pragma once

// A button that runs an asynchronous action which may fail and shows what happens: a spinner
// while the action runs, a success mark or an error mark for 1.2 seconds when it ends, then its
// normal label again. While busy it cannot be pressed again. A cancelled action returns to the
// normal label at once; an error is never shown in words.
//
// The action is a coroutine (`QCoro::Task<void>`); it fails by throwing, and it is cancelled by
// throwing platform::CancellationError. The pause runs on the dispatch clock.

#include "Components/DesignSystem/SystemColor.h"
#include "Components/DesignSystem/ViewAnimation.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QHBoxLayout;

enum class AsyncButtonState {
    idle,
    loading,
    success,
    error,
};

enum class AsyncButtonStyle {
    bordered,
    borderedProminent,
    plain,
};

class AsyncActionButton : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;
    // Makes the label shown in a state; the button owns what it returns.
    using LabelBuilder = std::function<QWidget*(AsyncButtonState)>;

    static constexpr double kResultDisplayDuration = 1.2;

    // The general form: the screen supplies the label of each state.
    AsyncActionButton(Action action, AsyncButtonStyle style, std::optional<QString> successMessage,
                      std::optional<QString> successIcon, bool isDisabled,
                      std::function<void()> onSuccess, LabelBuilder label,
                      QWidget* parent = nullptr);

    // The convenience form: a symbol and a title, with the spinner, success and error labels
    // built from them.
    AsyncActionButton(QString title, QString systemImage, std::optional<QString> successMessage,
                      std::optional<QString> successIcon, AsyncButtonStyle style, bool isDisabled,
                      std::function<void()> onSuccess, Action action, QWidget* parent = nullptr);

    ~AsyncActionButton() override;

    AsyncButtonState state() const { return state_; }
    AsyncButtonStyle style() const { return style_; }
    bool isDisabled() const { return isDisabled_; }
    void setIsDisabled(bool disabled);

    // Runs the action when the button is idle and enabled; otherwise does nothing.
    void press();

    // What the button shows right now.
    QWidget* labelWidget() const { return label_; }
    double opacity() const;
    bool acceptsMouseEvents() const;
    // The colour of the button's chrome for the current state; none: the style's own.
    std::optional<SystemColor> tint() const;

    QSize sizeHint() const override;

signals:
    void stateChanged(AsyncButtonState state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<void> run(QPointer<AsyncActionButton> button, Action action,
                                 std::function<void()> onSuccess);

    QWidget* buildConvenienceLabel(AsyncButtonState state) const;
    void setState(AsyncButtonState state, const AnimationCurve& animation);
    void rebuildLabel(const AnimationCurve& animation);
    void applyButtonStyle();

    Action action_;
    LabelBuilder labelBuilder_;
    AsyncButtonStyle style_;
    std::optional<QString> successMessage_;
    std::optional<QString> successIcon_;
    bool isDisabled_;
    std::function<void()> onSuccess_;
    AsyncButtonState state_ = AsyncButtonState::idle;

    // The convenience form's texts.
    QString title_;
    QString systemImage_;

    QHBoxLayout* layout_ = nullptr;
    QWidget* label_ = nullptr;
    QGraphicsOpacityEffect* dimming_ = nullptr;
    ViewAnimation labelFade_;
    bool mouseDown_ = false;
};
