// The core library's error reports reach the system-error dialog the application installed,
// titled by their kind; without one they are only logged.

#include "Managers/SystemErrorManager.h"
#include "Utilities/LogCollector.h"
#include "Utilities/SystemErrorDialog.h"
#include "support/QuorvaneTest.h"

#include <optional>
#include <string>
#include <vector>

namespace {

class RecordingDialog : public SystemErrorDialog {
public:
    struct Shown {
        std::string title;
        std::optional<std::string> logPath;
        bool canContinue;
    };
    void show(const std::string& title, const std::string&,
              const std::optional<std::string>& logPath,
              std::function<void()> onContinue) override {
        shown.push_back({title, logPath, static_cast<bool>(onContinue)});
    }
    std::vector<Shown> shown;
};

class SystemErrorManagerTest : public quorvane::testing::QuorvaneTest {};

TEST_F(SystemErrorManagerTest, ReportsReachTheInstalledDialogOrOnlyTheLog) {
    SystemErrorManager::shared().handleSystemError("port 9 is taken", false);
    EXPECT_TRUE(log().contains("System error: port 9 is taken (fatal: false)"));

    RecordingDialog dialog;
    SystemErrorDialog::install([&]() -> SystemErrorDialog& { return dialog; });
    SystemErrorManager::shared().handleSystemError("Database corrupt", true);
    SystemErrorManager::shared().handleSystemError("port 9 is taken", false);
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[0].title, "Database Connection Error");
    EXPECT_FALSE(dialog.shown[0].canContinue) << "a fatal failure leaves only quitting";
    EXPECT_EQ(dialog.shown[1].title, "Browser Extension Server Error");
    EXPECT_TRUE(dialog.shown[1].canContinue);
    EXPECT_EQ(dialog.shown[1].logPath, LogCollector::getLogDirectoryPath());
}

} // namespace
