#include "Windows/FirstSaveDialogWindow.h"

#include "Components/DialogKeys.h"
#include "Windows/FirstSaveDialog.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"

#include "Utilities/ProductLinks.h"
#include "Utilities/WindowFrame.h"
#include "platform/WindowLevels.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QVBoxLayout>

#include <coroutine>
#include <memory>

namespace {

struct AnswerAwaiter {
    FirstSaveDialogWindow* window;
    std::shared_ptr<bool> answer = std::make_shared<bool>(false);
    std::function<void()> show;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        std::shared_ptr<bool> result = answer;
        FirstSaveDialogWindow* owner = window;
        window->completion = [owner, result, handle](bool value) {
            *result = value;
            owner->promptVisible = false;
            // Resumed as a fresh main-queue block, never inside the button's click handling.
            platform::dispatch::MainQueue::async([handle] { handle.resume(); });
        };
        show();
    }
    bool await_resume() const noexcept { return *answer; }
};

} // namespace

FirstSaveDialogWindow& FirstSaveDialogWindow::shared() {
    return platform::SharedInstances::get<FirstSaveDialogWindow>();
}

FirstSaveDialogWindow::FirstSaveDialogWindow()
    : Window(true, true) {
    createWindow();
}

QUrl FirstSaveDialogWindow::supportURL() {
    return QUrl(QString::fromLatin1(ProductLinks::kSaveRestoreHelp));
}

void FirstSaveDialogWindow::createWindow() {
    auto* window =
        // No title bar: the dialog draws all of itself and its Cancel closes it.
        new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setWindowTitle(QString());
    // Chosen before the window is made: only a window with an alpha channel can hold a shadow.
    window->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new FirstSaveDialog([this] { answer(true); }, [this] { answer(false); },
                                   supportURL(), window);
    content_->setFixedSize(FirstSaveDialog::kWidth, FirstSaveDialog::kHeight);
    DialogKeys::attach(*window, content_->continueButton(), content_->cancelButton());
    layout->addWidget(content_);
    window->setFixedSize(FirstSaveDialog::kWidth, FirstSaveDialog::kHeight);
    // Above the desktop layer and the menu bar, like the start-up choice.
    WindowFrame::setLevel(*window, platform::NSWindowLevel::statusBar + 1);
    WindowFrame::setAlpha(*window, 0.0);
    setWindow(window);
    followCompositing();
    preloadViewHierarchy();
}

void FirstSaveDialogWindow::followCompositing() {
    QWidget* window = Window::window();
    if (!window || !content_) {
        return;
    }
    const bool blends = platform::WindowCompositing::current().isCompositingManagerRunning();
    shadowMargin_ = blends ? kShadowMargin : 0;
    content_->setCornerRadius(blends ? kCornerRadius : 0);
    if (blends && !content_->graphicsEffect()) {
        auto* shadow = new QGraphicsDropShadowEffect(content_);
        shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.35 * 255)));
        // The blur and the drop together fill the margin below the dialog.
        shadow->setBlurRadius(kShadowMargin - 8);
        shadow->setOffset(0, 8);
        content_->setGraphicsEffect(shadow);
    } else if (!blends) {
        content_->setGraphicsEffect(nullptr); // deletes the effect
    }
    window->layout()->setContentsMargins(shadowMargin_, shadowMargin_, shadowMargin_,
                                         shadowMargin_);
    window->setFixedSize(FirstSaveDialog::kWidth + 2 * shadowMargin_,
                         FirstSaveDialog::kHeight + 2 * shadowMargin_);
}

void FirstSaveDialogWindow::show() {
    followCompositing();
    // The focus starts on the answer drawn as the default, not on the link above it, which
    // comes first in the tab order.
    if (content_) {
        content_->continueButton()->setFocus(Qt::OtherFocusReason);
    }
    Window::show();
}

void FirstSaveDialogWindow::answer(bool value) {
    hide();
    if (auto action = std::exchange(completion, nullptr)) {
        action(value);
    }
}

bool FirstSaveDialogWindow::windowShouldClose() {
    answer(false);
    return false;
}

QCoro::Task<bool> FirstSaveDialogWindow::prompt() {
    if (promptVisible) {
        co_return false;
    }
    promptVisible = true;
    AnswerAwaiter awaiting{this, std::make_shared<bool>(false), [this] {
                               show();
                           }};
    const bool result = co_await awaiting;
    co_return result;
}
