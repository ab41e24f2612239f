#pragma once

// The system-error dialog: a window with the title, the message, "View Logs" and "Copy Path"
// for the log folder, and the quit or continue buttons.

#include "Windows/SystemErrorDialog.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class SystemErrorDialogWindow : public SystemErrorDialog {
public:
    static SystemErrorDialogWindow& shared();
    ~SystemErrorDialogWindow() override;

    void show(const std::string& title, const std::string& message,
              const std::optional<std::string>& logPath, std::function<void()> onContinue) override;

    // The window as last shown, or none (tests look at it).
    QDialog* window() const { return window_; }

private:
    void buildContent();
    void continueClicked();

    std::string title_;
    std::string message_;
    std::optional<std::string> logPath_;
    std::function<void()> onContinue_;
    QPointer<QDialog> window_;
};
