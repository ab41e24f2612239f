#pragma once

// The system-error dialog: the error's title and message, where the log files are ("View Logs",
// "Copy Path"), and "Quit Quorvane" — or "Quit" and "Continue" when the caller gave a Continue
// action. One window serves every report of the core library and the crash dialog of start-up;
// a new report replaces what it shows, except while the shown one waits for its Continue: the
// new report then waits until that one is continued, so no caller's Continue is ever dropped.
//
// Closing the window by the window manager's button counts as Continue when there is one (so a
// caller waiting for Continue is never left waiting) and is refused otherwise.

#include "Utilities/SystemErrorDialog.h"
#include "Windows/Window.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

class SystemErrorDialogWindow : public Window, public SystemErrorDialog {
public:
    static SystemErrorDialogWindow& shared();
    SystemErrorDialogWindow();

    void show(const std::string& title, const std::string& message,
              const std::optional<std::string>& logPath, std::function<void()> onContinue) override;
    using Window::show;

    void whenAnswered(std::function<void()> next) override;
    void withdraw(const std::string& title) override;

    bool windowShouldClose() override;

    const std::string& errorTitle() const { return errorTitle_; }
    const std::string& errorMessage() const { return errorMessage_; }
    const std::optional<std::string>& errorLogPath() const { return errorLogPath_; }
    bool hasContinueAction() const { return static_cast<bool>(onContinue_); }
    // Reports that wait for the shown one to be continued.
    size_t waitingReports() const { return waiting_.size(); }

    // What the log box shows for a log folder: "~" for the home folder, or "Log location
    // unavailable" when there is no folder.
    static std::string displayedLogPath(const std::string& logDirectory);

    static constexpr double kCopiedLabelDuration = 2.0;

private:
    struct Report {
        std::string title;
        std::string message;
        std::optional<std::string> logPath;
        std::function<void()> onContinue;
    };

    QWidget* buildContent();
    void continueClicked();
    void present(Report report);

    std::string errorTitle_;
    std::string errorMessage_;
    std::optional<std::string> errorLogPath_;
    std::function<void()> onContinue_;
    std::deque<Report> waiting_;
    std::vector<std::function<void()>> afterAnswered_;
    QWidget* content_ = nullptr;
};
