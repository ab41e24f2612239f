#include "ExplorerTabs/WorkspaceListTest.h"
#include "Utilities/WindowFrame.h"
#include "Windows/FirstSaveDialog.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "platform/WindowCompositing.h"
#include "qvncore/Settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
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
    EXPECT_EQ(dialog().content()->size(), QSize(560, 360));
    ASSERT_NE(dialog().content()->supportLink(), nullptr);
    EXPECT_EQ(dialog().content()->supportLink()->toolTip(),
              "Open application save/restore support details.");
    EXPECT_EQ(dialog().content()->continueButton()->text(), "Continue to Save");

    // What a person sees.
    QDir().mkpath(QUORVANE_SCREENSHOT_DIR);
    const QImage image = window->grab().toImage();
    ASSERT_TRUE(image.save(QString(QUORVANE_SCREENSHOT_DIR) + "/first-save-dialog.png"));
    dialog().content()->cancelButton()->click();
    runUntilIdle();
    EXPECT_EQ(*answer, false);
}

// The window manager frames the dialog with nothing, and the Explorer behind it has the same
// background: the dialog draws its own border, and a shadow around it where translucent windows
// blend (without a compositing manager the window is the dialog alone, square).
TEST_F(FirstSaveConfirmationTest, TheDialogDrawsItsBorderAndWhereItCanItsShadow) {
    auto compositing = std::make_shared<platform::ScriptedWindowCompositing>();
    platform::WindowCompositing::install(compositing);
    struct Case {
        bool compositing;
        const char* picture;
    };
    for (const Case& c : {Case{true, "first-save-dialog-shadow"},
                          Case{false, "first-save-dialog-without-compositor"}}) {
        SCOPED_TRACE(c.picture);
        compositing->compositing = c.compositing;
        const auto answer = ask();
        ASSERT_TRUE(shown());
        QWidget* window = dialog().window();
        FirstSaveDialog* content = dialog().content();
        const int margin = dialog().shadowMargin();
        EXPECT_EQ(margin, c.compositing ? FirstSaveDialogWindow::kShadowMargin : 0);
        EXPECT_EQ(window->size(), QSize(560 + 2 * margin, 360 + 2 * margin));
        EXPECT_EQ(content->geometry(), QRect(margin, margin, 560, 360));
        QCoreApplication::sendPostedEvents();
        QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        image.save(QString(QUORVANE_SCREENSHOT_DIR) + "/" + c.picture + ".png");

        // The border: the edge of the dialog is darker than its background just inside it.
        const int midY = margin + 180;
        const QColor edge = image.pixelColor(margin, midY);
        const QColor inside = image.pixelColor(margin + 3, midY);
        EXPECT_LT(qGray(edge.rgb()) + 20, qGray(inside.rgb()))
            << "no border at the dialog's left edge";
        if (c.compositing) {
            // The shadow: below the dialog the margin is shaded, far out it is clear.
            const QColor below = image.pixelColor(margin + 280, margin + 360 + 2);
            EXPECT_GT(below.alpha(), 30) << "no shadow below the dialog";
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corner of the margin is clear";
            EXPECT_LT(image.pixelColor(margin, margin).alpha(), 255)
                << "the dialog's corner is rounded";
        } else {
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 255) << "square, with nothing around it";
        }
        content->cancelButton()->click();
        runUntilIdle();
        EXPECT_EQ(*answer, false);
    }
    platform::WindowCompositing::install(nullptr);
}

} // namespace
} // namespace quorvane::workspaces
