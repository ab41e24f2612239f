#include "ExplorerTabs/WorkspaceListTest.h"
#include "Utilities/WindowFrame.h"
#include "Windows/FirstSaveDialog.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "qvncore/Settings.h"

#include <QCloseEvent>
#include <QDir>
#include <QPushButton>

namespace quorvane::workspaces {
namespace {

class FirstSaveConfirmationTest : public WorkspaceListTest {
protected:
    static FirstSaveDialogWindow& dialog() { return FirstSaveDialogWindow::shared(); }
    static bool flag() {
        return qvncore::Settings::settings().read<bool>("IsFirstSaveCompleted", false);
    }
    // Starts the gate and answers where its answer will land; the caller keeps it alive
    // for as long as the gate may still answer.
    [[nodiscard]] static std::shared_ptr<std::optional<bool>> ask() {
        auto answer = std::make_shared<std::optional<bool>>();
        platform::startDetached(collect(model().ensureFirstSaveConfirmation(), answer.get()),
                                "first save");
        runUntilIdle();
        return answer;
    }
    static bool shown() { return dialog().window() && dialog().window()->isVisible(); }
};

TEST_F(FirstSaveConfirmationTest, ContinueAnswersTrueOnceAndForAll) {
    auto first = ask();
    EXPECT_FALSE(first->has_value());
    EXPECT_TRUE(shown());
    EXPECT_TRUE(dialog().promptVisible);

    dialog().content()->continueButton()->click();
    runUntilIdle();
    EXPECT_EQ(*first, true);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(dialog().promptVisible);
    EXPECT_TRUE(flag());

    auto second = ask();
    EXPECT_EQ(*second, true);
    EXPECT_FALSE(shown()) << "no dialog once the first save was confirmed";
    restartCore();
    EXPECT_EQ(*ask(), true);
}

TEST_F(FirstSaveConfirmationTest, CancelAndTheCloseButtonAnswerFalseAndStoreNothing) {
    // Escape is the Cancel button's shortcut.
    EXPECT_EQ(dialog().content()->cancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    enum class Way { cancel, close };
    for (Way way : {Way::cancel, Way::close}) {
        auto answer = ask();
        ASSERT_TRUE(shown());
        switch (way) {
        case Way::cancel:
            dialog().content()->cancelButton()->click();
            break;
        case Way::close:
            EXPECT_FALSE(dialog().windowShouldClose());
            break;
        }
        runUntilIdle();
        EXPECT_EQ(*answer, false);
        EXPECT_FALSE(shown());
        EXPECT_FALSE(flag());
    }
    // Still asks next time, in the same window (never closed).
    auto again = ask();
    EXPECT_TRUE(shown());
    dialog().content()->continueButton()->click();
    runUntilIdle();
    EXPECT_EQ(*again, true);
}

TEST_F(FirstSaveConfirmationTest, ASecondRequestWhileThePromptWaitsIsRefusedAtOnce) {
    auto first = ask();
    auto second = ask();
    EXPECT_EQ(*second, false);
    EXPECT_FALSE(first->has_value());
    EXPECT_TRUE(shown());
    dialog().content()->continueButton()->click();
    runUntilIdle();
    EXPECT_EQ(*first, true);
}

TEST_F(FirstSaveConfirmationTest, TheDialogStandsAboveTheDesktopLayerWithItsTexts) {
    const auto answer = ask();
    QWidget* window = dialog().window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowFrame::level(*window), 26);
    EXPECT_EQ(window->size(), QSize(560, 360));
    ASSERT_NE(dialog().content()->supportLink(), nullptr);
    EXPECT_EQ(dialog().content()->supportLink()->toolTip(),
              "Open application save/restore support details.");
    EXPECT_EQ(dialog().content()->continueButton()->text(), "Continue to Save");

    // What a person sees.
    QDir().mkpath(QUORVANE_SCREENSHOT_DIR);
    const QImage image = window->grab().toImage();
    ASSERT_TRUE(image.save(QString(QUORVANE_SCREENSHOT_DIR) + "/first-save-dialog.png"));
    EXPECT_EQ(image.size(), QSize(560, 360));
    dialog().content()->cancelButton()->click();
    runUntilIdle();
    EXPECT_EQ(*answer, false);
}

} // namespace
} // namespace quorvane::workspaces
