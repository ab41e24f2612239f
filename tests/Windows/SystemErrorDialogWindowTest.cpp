#include "Windows/SystemErrorDialogWindow.h"
#include "qvncore/AudioPlayer.h"
#include "support/QuorvaneTest.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

using quorvane::testing::QuorvaneTest;

namespace {

class SystemErrorDialogWindowTest : public QuorvaneTest {
protected:
    static QStringList buttonTexts(QDialog* dialog) {
        QStringList texts;
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            texts.push_back(button->text());
        }
        return texts;
    }
    static QPushButton* button(QDialog* dialog, const QString& text) {
        for (auto* candidate : dialog->findChildren<QPushButton*>()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }
};

TEST_F(SystemErrorDialogWindowTest, WithContinueOffersQuitAndContinue) {
    auto& dialogWindow = SystemErrorDialogWindow::shared();
    int continued = 0;
    bool hiddenWhenContinued = false;
    dialogWindow.show("Application Crash", "It stopped.", "/tmp/logs", [&] {
        ++continued;
        hiddenWhenContinued = !dialogWindow.window()->isVisible();
    });
    QDialog* dialog = dialogWindow.window();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Application Crash");
    EXPECT_EQ(dialog->findChild<QLabel*>("message")->text(), "It stopped.");
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"View Logs", "Copy Path", "Quit", "Continue"}));
    EXPECT_EQ(
        qvncore::AudioPlayer::playedSounds(),
        (std::vector<qvncore::AudioPlayer::Request>{{qvncore::AudioPlayer::Kind::explorer, 6}}));

    button(dialog, "Continue")->click();
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(hiddenWhenContinued);
}

TEST_F(SystemErrorDialogWindowTest, ContinueActionMayShowTheDialogAgain) {
    auto& dialogWindow = SystemErrorDialogWindow::shared();
    int secondContinued = 0;
    dialogWindow.show("First", "first message", std::nullopt, [&] {
        dialogWindow.show("Second", "second message", std::nullopt, [&] { ++secondContinued; });
    });
    button(dialogWindow.window(), "Continue")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QDialog* second = dialogWindow.window();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->windowTitle(), "Second");
    button(second, "Continue")->click();
    EXPECT_EQ(secondContinued, 1);
    EXPECT_FALSE(second->isVisible());
}

TEST_F(SystemErrorDialogWindowTest, WithoutContinueOffersOnlyQuit) {
    SystemErrorDialogWindow::shared().show("Core Error", "The core stopped.", std::nullopt, {});
    QDialog* dialog = SystemErrorDialogWindow::shared().window();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"View Logs", "Copy Path", "Quit Quorvane"}));
    EXPECT_EQ(dialog->findChild<QLabel*>("logPath"), nullptr);
}

} // namespace
