#pragma once

// The window that asks, before the user's first save, whether to go on: prompt() shows it and
// answers once the user chooses. One prompt at a time; a second request while one waits is
// refused (answers false at once). Built once on first use, preloaded off screen, and hidden,
// never closed, between prompts. It is the program's FirstSaveConfirmation (ScreenPresenters).

#include "ExplorerTabs/FirstSaveConfirmation.h"
#include "Windows/Window.h"

#include <qcoro/qcorotask.h>

#include <QUrl>

#include <functional>

class FirstSaveDialog;

class FirstSaveDialogWindow : public Window, public FirstSaveConfirmation {
public:
    static FirstSaveDialogWindow& shared();
    FirstSaveDialogWindow();

    QCoro::Task<bool> prompt() override;

    // The close button counts as Cancel; the window itself is only hidden: always false.
    bool windowShouldClose() override;

    bool promptVisible = false;
    std::function<void(bool)> completion;

    FirstSaveDialog* content() const { return content_; }

    // The page that lists, per application, what saving and restoring supports.
    static QUrl supportURL();

private:
    void createWindow();
    void answer(bool value);

    FirstSaveDialog* content_ = nullptr;
};
