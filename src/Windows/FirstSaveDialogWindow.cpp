#include "Windows/FirstSaveDialogWindow.h"

#include "Windows/FirstSaveDialog.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"

#include "Utilities/ProductLinks.h"
#include "Utilities/WindowFrame.h"
#include "platform/WindowLevels.h"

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
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new FirstSaveDialog([this] { answer(true); }, [this] { answer(false); },
                                   supportURL(), window);
    layout->addWidget(content_);
    window->setFixedSize(FirstSaveDialog::kWidth, FirstSaveDialog::kHeight);
    // Above the desktop layer and the menu bar, like the start-up choice.
    WindowFrame::setLevel(*window, platform::NSWindowLevel::statusBar + 1);
    WindowFrame::setAlpha(*window, 0.0);
    setWindow(window);
    preloadViewHierarchy();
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
