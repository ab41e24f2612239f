#include "Windows/BrowserExtensionDialogWindow.h"

#include "Components/DialogKeys.h"
#include "Utilities/WindowFrame.h"
#include "Windows/BrowserExtensionDialog.h"
#include "Windows/ScreenFittedDialog.h"
#include "platform/SharedInstances.h"
#include "platform/WindowLevels.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QPointer>
#include <QPushButton>

namespace {

const QSize kDesign(BrowserExtensionDialog::kWidth, BrowserExtensionDialog::kHeight);

} // namespace

BrowserExtensionDialogWindow& BrowserExtensionDialogWindow::shared() {
    return platform::SharedInstances::get<BrowserExtensionDialogWindow>();
}

BrowserExtensionDialogWindow::BrowserExtensionDialogWindow()
    : Window(/*usesBlur*/ false, /*preload*/ true) {
    // No title bar and no close button: the dialog draws all of itself and ends through its
    // buttons.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setObjectName("BrowserExtensionDialogWindow");
    window->setWindowTitle("Quorvane");
    QPointer<QWidget> guard(window);
    dialog_ = new BrowserExtensionDialog([this, guard] {
        if (guard) {
            handleCompletion();
        }
    });
    scroll_ = ScreenFittedDialog::wrap(*window, dialog_, kDesign);
    DialogKeys::attach(*window, dialog_->continueButton(), dialog_->skipButton());
    WindowFrame::setLevel(*window, platform::NSWindowLevel::normal);
    WindowFrame::setAlpha(*window, 0.0);
    setWindow(window);
    preloadViewHierarchy();
}

void BrowserExtensionDialogWindow::show(std::function<void()> onDismiss) {
    if (isActive_) {
        // Already up for another caller: this one is not kept waiting.
        if (onDismiss) {
            onDismiss();
        }
        return;
    }
    onDismiss_ = std::move(onDismiss);
    isActive_ = true;
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::dialogNotice));
    // The browsers as they are now, also when the preload detected them long ago.
    dialog_->refreshBrowserStatus();
    ScreenFittedDialog::fit(*window(), *scroll_, kDesign);
    Window::show();
}

bool BrowserExtensionDialogWindow::windowShouldClose() {
    handleCompletion();
    return true;
}

void BrowserExtensionDialogWindow::handleCompletion() {
    if (!isActive_) {
        return;
    }
    isActive_ = false;
    hide();
    auto onDismiss = std::move(onDismiss_);
    onDismiss_ = nullptr;
    if (onDismiss) {
        onDismiss();
    }
}
