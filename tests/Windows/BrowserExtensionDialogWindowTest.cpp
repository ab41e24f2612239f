// The one-time adapter dialog: its two sections, Continue, Skip with its confirmation, and
// what its window does with the callers' `onDismiss`.

#include "Windows/BrowserExtensionDialogWindow.h"
#include "Components/AppearAnimation.h"
#include "Components/BrowserExtensionWidget.h"
#include "Components/ComponentTest.h"
#include "Windows/BrowserExtensionDialog.h"
#include "Windows/DialogScreenshot.h"
#include "Windows/SmallScreen.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"
#include "support/FakeBrowsers.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace quorvane::testing {
namespace {

using qvncore::AudioPlayer;

class BrowserExtensionDialogWindowTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        browsers_ = std::make_unique<FakeBrowsers>(homePath().toStdString());
    }
    void TearDown() override {
        browsers_.reset();
        ComponentTest::TearDown();
    }

    static BrowserExtensionDialogWindow& window() { return BrowserExtensionDialogWindow::shared(); }
    static BrowserExtensionDialog& dialog() { return *window().dialog(); }

    static std::vector<std::string> ids(const std::vector<BrowserExtensionRow*>& rows) {
        std::vector<std::string> out;
        for (auto* row : rows) {
            out.push_back(row->browser().id());
        }
        return out;
    }

    static QPushButton* confirmationButton(const QString& text) {
        QMessageBox* box = dialog().skipConfirmation();
        if (box == nullptr) {
            return nullptr;
        }
        for (auto* button : box->buttons()) {
            if (button->text() == text) {
                return qobject_cast<QPushButton*>(button);
            }
        }
        return nullptr;
    }

    FakeBrowsers& browsers() { return *browsers_; }

private:
    std::unique_ptr<FakeBrowsers> browsers_;
};

TEST_F(BrowserExtensionDialogWindowTest, TwoSectionsRunningBrowsersFirstAndDisabledNeedsAction) {
    browsers().report(
        {browsers().installed("chrome"), browsers().installed("opera", false, true, false, true),
         browsers().installed("edge", true), browsers().installed("brave", false, true),
         browsers().installed("firefox", true, true, true)});
    int dismissed = 0;
    window().show([&dismissed] { ++dismissed; });
    EXPECT_EQ(dialog().sectionTitles(), (QStringList{"ACTION REQUIRED", "ALREADY INSTALLED"}));
    EXPECT_EQ(ids(dialog().sectionRows("ACTION REQUIRED")),
              (std::vector<std::string>{"edge", "chrome", "opera"}));
    EXPECT_EQ(ids(dialog().sectionRows("ALREADY INSTALLED")),
              (std::vector<std::string>{"firefox", "brave"}));
    EXPECT_EQ(AudioPlayer::playedSounds().back(),
              (AudioPlayer::Request{AudioPlayer::Kind::explorer,
                                    qvncore::toInt(qvncore::SystemSound::dialogNotice)}));
    EXPECT_TRUE(dialog().appearAnimationComplete());
    advance(1.0);
    EXPECT_TRUE(AppearAnimation::isDone(*dialog().continueButton()->parentWidget()));
    saveWindowScreenshot(*window().window(), "BrowserExtensionDialog");

    AudioPlayer::clearPlayedSounds();
    dialog().continueButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(window().isActive());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(AudioPlayer::playedSounds(),
              (std::vector<AudioPlayer::Request>{
                  {AudioPlayer::Kind::explorer, qvncore::toInt(qvncore::SystemSound::click)}}));
    window().windowShouldClose();
    EXPECT_EQ(dismissed, 1) << "once only";
}

TEST_F(BrowserExtensionDialogWindowTest, SkipAsksFirstAndCancelReturnsToTheDialog) {
    browsers().report({browsers().installed("chrome")});
    int dismissed = 0;
    window().show([&dismissed] { ++dismissed; });
    AudioPlayer::clearPlayedSounds();
    dialog().skipButton()->click();
    ASSERT_TRUE(dialog().showingSkipConfirmation());
    EXPECT_EQ(dialog().skipConfirmation()->text(), "Skip Adapter Setup?");
    EXPECT_TRUE(AudioPlayer::playedSounds().empty()) << "no sound for asking";
    confirmationButton("Cancel")->click();
    EXPECT_FALSE(dialog().showingSkipConfirmation());
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(window().isActive());

    dialog().skipButton()->click();
    confirmationButton("Skip")->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(AudioPlayer::playedSounds().size(), 1u);
}

TEST_F(BrowserExtensionDialogWindowTest, ASecondShowDismissesAtOnceAndEachShowRefreshesTheLists) {
    browsers().report({browsers().installed("chrome")});
    int first = 0;
    int second = 0;
    window().show([&first] { ++first; });
    window().show([&second] { ++second; });
    EXPECT_EQ(second, 1) << "the second caller does not wait";
    EXPECT_EQ(first, 0);
    window().windowShouldClose();
    EXPECT_EQ(first, 1);

    // The next show sees the browsers as they are now (past the detection's five seconds).
    browsers().report({browsers().installed("chrome", false, true), browsers().installed("edge")});
    advance(5.0);
    window().show([] {});
    EXPECT_EQ(ids(dialog().sectionRows("ACTION REQUIRED")), (std::vector<std::string>{"edge"}));
    EXPECT_EQ(ids(dialog().sectionRows("ALREADY INSTALLED")), (std::vector<std::string>{"chrome"}));
}

TEST_F(BrowserExtensionDialogWindowTest, WithoutBrowsersOnlyTheHeaderAndButtonsShow) {
    window().show([] {});
    EXPECT_TRUE(dialog().sectionTitles().isEmpty());
    EXPECT_TRUE(dialog().continueButton()->isVisibleTo(window().window()));
}

// On a screen that holds less than the dialog (a HiDPI screen scaled by 4), the dialog fits on
// it and scrolls: its buttons at the bottom can be reached.
TEST_F(BrowserExtensionDialogWindowTest, OnASmallScreenTheDialogFitsAndItsButtonsCanBeReached) {
    browsers().report({browsers().installed("chrome", true), browsers().installed("firefox")});
    useSmallMainScreen();
    runUntilIdle();
    window().show([] {});
    QWidget& shown = *window().window();
    QCoreApplication::sendPostedEvents();
    EXPECT_LE(shown.width(), 800);
    EXPECT_LE(shown.height(), 475);

    auto* scroll = shown.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr) << "the dialog does not scroll";
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_TRUE(wholeInView(*dialog().continueButton()));
    EXPECT_TRUE(wholeInView(*dialog().skipButton()));
    saveWindowScreenshot(shown, "browser-extension-dialog-small-screen");
}

} // namespace
} // namespace quorvane::testing
