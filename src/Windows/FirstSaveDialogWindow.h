#pragma once

// The window that asks, before the user's first save, whether to go on: prompt() shows it and
// answers once the user chooses. One prompt at a time; a second request while one waits is
// refused (answers false at once). Built once on first use, preloaded off screen, and hidden,
// never closed, between prompts. It is the program's FirstSaveConfirmation (ScreenPresenters).
//
// The window manager gives the window no frame; the dialog draws its own border, and while a
// compositing manager blends translucent windows the window also holds a soft shadow in a
// margin around the dialog, with rounded corners. Without one the margin would show black, so
// the window is then the dialog alone, square. Each prompt takes the state of the moment.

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
    // Takes the frame the compositing state allows now, then shows the window.
    void show() override;

    // The close button counts as Cancel; the window itself is only hidden: always false.
    bool windowShouldClose() override;

    bool promptVisible = false;
    std::function<void(bool)> completion;

    FirstSaveDialog* content() const { return content_; }

    // The page that lists, per application, what saving and restoring supports.
    static QUrl supportURL();

    // The room around the dialog that its shadow takes (0 without a compositing manager).
    int shadowMargin() const { return shadowMargin_; }
    static constexpr int kShadowMargin = 32;
    static constexpr double kCornerRadius = 10;

private:
    void createWindow();
    void answer(bool value);
    void followCompositing();

    FirstSaveDialog* content_ = nullptr;
    int shadowMargin_ = 0;
};
