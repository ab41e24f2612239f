#pragma once

// The system-error dialog: the error's title and message, where the log files are ("View Logs",
// "Copy Path"), and "Quit Quorvane" — or "Quit" and "Continue" when the caller gave a Continue
// action. One window serves every report of the core library and the crash dialog of start-up;
// a new report replaces what it shows.
//
// Closing the window by the window manager's button counts as Continue when there is one (so a
// caller waiting for Continue is never left waiting) and is refused otherwise.

#include "Utilities/SystemErrorDialog.h"
#include "Windows/Window.h"

#include <optional>
#include <string>

class SystemErrorDialogWindow : public Window, public SystemErrorDialog {
public:
    static SystemErrorDialogWindow& shared();
    SystemErrorDialogWindow();

    void show(const std::string& title, const std::string& message,
              const std::optional<std::string>& logPath, std::function<void()> onContinue) override;
    using Window::show;

    bool windowShouldClose() override;

    const std::string& errorTitle() const { return errorTitle_; }
    const std::string& errorMessage() const { return errorMessage_; }
    const std::optional<std::string>& errorLogPath() const { return errorLogPath_; }
    bool hasContinueAction() const { return static_cast<bool>(onContinue_); }

    // What the log box shows for a log folder: "~" for the home folder, or "Log location
    // unavailable" when there is no folder.
    static std::string displayedLogPath(const std::string& logDirectory);

    static constexpr double kCopiedLabelDuration = 2.0;

private:
    QWidget* buildContent();
    void continueClicked();

    std::string errorTitle_;
    std::string errorMessage_;
    std::optional<std::string> errorLogPath_;
    std::function<void()> onContinue_;
    QWidget* content_ = nullptr;
};
