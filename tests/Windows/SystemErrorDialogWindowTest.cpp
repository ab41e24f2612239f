/*
 * Tests the system error dialog in two ways: shown directly, for its texts, buttons, entry and
 * layout, and reached through SystemErrorManager, for the way from a core report to the screen.
 * The helpers look into the one shared window by object name or by visible text. Whether show()
 * receives a continue action decides the rest: with one the dialog offers Quit and Continue and
 * may be closed, without one only Quit Quorvane leads out. Core reports wait in the main queue, so
 * those tests run it before they look.
 */
#include "Windows/SystemErrorDialogWindow.h"

#include "Components/AppearAnimation.h"

#include "Managers/SystemErrorManager.h"
#include "Utilities/LogCollector.h"
#include "Utilities/WindowFrame.h"
#include "Windows/DialogScreenshot.h"
#include "platform/NSApplication.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/WorkspaceManager.h"
#include "support/FullDisk.h"
#include "support/QuorvaneTest.h"
#include "support/ShownText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <thread>

using quorvane::testing::QuorvaneTest;

namespace {

class SystemErrorDialogWindowTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        platform::NSApplication::setTerminateHandler([] {});
    }
    static QWidget* dialog() { return SystemErrorDialogWindow::shared().window(); }
    // isVisibleTo asks whether a button would show along with the dialog, so buttons hidden by
    // themselves are left out even if the dialog is not on screen. The texts keep the order of
    // findChildren, and the tests compare that order too.
    static QStringList buttonTexts() {
        QStringList texts;
        for (auto* button : dialog()->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(dialog())) {
                texts.push_back(button->text());
            }
        }
        return texts;
    }
    static QPushButton* button(const QString& text) {
        for (auto* candidate : dialog()->findChildren<QPushButton*>()) {
            if (candidate->text() == text && candidate->isVisibleTo(dialog())) {
                return candidate;
            }
        }
        return nullptr;
    }
    static QString label(const char* name) {
        auto* found = dialog()->findChild<QLabel*>(name);
        return found != nullptr ? found->text() : QString();
    }
    // A new QCloseEvent counts as accepted, so false means that the window turned the closing
    // down. sendEvent returns after the handling, which makes the answer final.
    static bool closeByHand() {
        QCloseEvent event;
        QCoreApplication::sendEvent(dialog(), &event);
        return event.isAccepted();
    }
};

TEST_F(SystemErrorDialogWindowTest, TheHeaderAndTheLowerSectionMakeTheirEntry) {
    SystemErrorDialogWindow::shared().show("Title", "Message", std::nullopt, nullptr);
    auto* header = dialog()->findChild<QWidget*>("header");
    auto* lower = dialog()->findChild<QWidget*>("lowerSection");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(lower, nullptr);
    advance(0.05);
    EXPECT_FALSE(AppearAnimation::isDone(*header));
    EXPECT_FALSE(AppearAnimation::isDone(*lower));
    // At 0.25 seconds both parts are still under way; their positions are kept and compared with
    // those at rest at 0.65 seconds. y grows downwards, so a smaller header y means it started
    // higher up.
    advance(0.2);
    const int headerY = header->y();
    const int lowerY = lower->y();
    advance(0.4);
    EXPECT_TRUE(AppearAnimation::isDone(*header));
    EXPECT_TRUE(AppearAnimation::isDone(*lower));
    EXPECT_LT(headerY, header->y()) << "comes down into place";
    EXPECT_GT(lowerY, lower->y()) << "comes up into place";
}

TEST_F(SystemErrorDialogWindowTest, WithContinueOffersQuitAndContinueAndHidesBeforeContinuing) {
    auto& dialogWindow = SystemErrorDialogWindow::shared();
    EXPECT_EQ(WindowFrame::level(*dialog()), 27);
    int continued = 0;
    // Taken inside the action, because after the click nothing tells whether the dialog was hidden
    // before the action ran or after it.
    bool hiddenWhenContinued = false;
    dialogWindow.show("Application Crash", "It stopped.", LogCollector::getLogDirectoryPath(), [&] {
        ++continued;
        hiddenWhenContinued = !dialogWindow.isVisible();
    });
    advance(0.3);
    EXPECT_TRUE(dialogWindow.isVisible());
    EXPECT_EQ(label("title"), "Application Crash");
    EXPECT_EQ(label("message"), "It stopped.");
    EXPECT_TRUE(label("logPath").startsWith("~/")) << label("logPath").toStdString();
    EXPECT_EQ(buttonTexts(), (QStringList{"View Logs", "Copy Path", "Quit", "Continue"}));
    EXPECT_EQ(
        qvncore::AudioPlayer::playedSounds(),
        (std::vector<qvncore::AudioPlayer::Request>{{qvncore::AudioPlayer::Kind::explorer, 6}}));
    quorvane::testing::saveWindowScreenshot(*dialog(), "system-error-dialog-crash");

    button("Continue")->click();
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(hiddenWhenContinued);
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 0);
}

// The report a crash leaves for the next launch: a message of three lines, the log's place and
// both rows of buttons. Every text shows whole and the support line keeps clear of the buttons.
TEST_F(SystemErrorDialogWindowTest, TheCrashReportFitsItsDialog) {
    SystemErrorDialogWindow::shared().show(
        "Application Crash",
        "Quorvane did not shut down properly in the previous session. This may have been caused "
        "by an unexpected error.",
        LogCollector::getLogDirectoryPath(), [] {});
    advance(0.6);
    quorvane::testing::saveWindowScreenshot(*dialog(), "system-error-dialog-crash-report");
    for (const QLabel* text : dialog()->findChildren<QLabel*>()) {
        if (!text->isVisibleTo(dialog()) || text->text().isEmpty()) {
            continue;
        }
        // A wrapped text needs a height that depends on the width it was given, so it is asked for
        // that width; the others have a fixed hint. A label lower than this would cut its text.
        const int needed = text->hasHeightForWidth() ? text->heightForWidth(text->width())
                                                     : text->sizeHint().height();
        EXPECT_GE(text->height(), needed) << text->text().toStdString();
        const QRect inDialog(text->mapTo(dialog(), QPoint(0, 0)), text->size());
        EXPECT_TRUE(dialog()->rect().contains(inDialog)) << text->text().toStdString();
    }
    auto* support = dialog()->findChild<QLabel*>("support");
    const QPushButton* continueButton = button("Continue");
    ASSERT_NE(support, nullptr);
    ASSERT_NE(continueButton, nullptr);
    // The button's lower edge in the dialog's coordinates, since the two widgets may have
    // different parents. With the edge at 300, say, the support line must start at 312 or below.
    const int buttonBottom =
        continueButton->mapTo(dialog(), QPoint(0, continueButton->height())).y();
    EXPECT_GE(support->mapTo(dialog(), QPoint(0, 0)).y(), buttonBottom + 12)
        << "the support line stands apart from the buttons";
}

TEST_F(SystemErrorDialogWindowTest, ClosingTheWindowCountsAsContinueWhenThereIsOne) {
    int continued = 0;
    SystemErrorDialogWindow::shared().show("Application Crash", "m", std::nullopt,
                                           [&] { ++continued; });
    EXPECT_TRUE(closeByHand());
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(SystemErrorDialogWindow::shared().isVisible());

    // An empty function means there is no Continue, and then the window has to refuse the closing
    // and stay. The count of 1 after Quit also shows that neither closing by hand asked the
    // program to quit.
    SystemErrorDialogWindow::shared().show("Fatal", "m", std::nullopt, {});
    EXPECT_FALSE(closeByHand()) << "without Continue only Quit leaves the dialog";
    EXPECT_TRUE(SystemErrorDialogWindow::shared().isVisible());
    button("Quit Quorvane")->click();
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 1);
}

TEST_F(SystemErrorDialogWindowTest, ContinueActionMayShowTheDialogAgain) {
    auto& dialogWindow = SystemErrorDialogWindow::shared();
    int secondContinued = 0;
    // The action calls show() again while the first Continue is still being handled. This works
    // because the dialog hides before it runs the action: hiding afterwards would take the second
    // message away, and an action cleared afterwards would lose the second one.
    dialogWindow.show("First", "first message", std::nullopt, [&] {
        dialogWindow.show("Second", "second message", std::nullopt, [&] { ++secondContinued; });
    });
    button("Continue")->click();
    EXPECT_TRUE(dialogWindow.isVisible());
    EXPECT_EQ(label("title"), "Second");
    button("Continue")->click();
    EXPECT_EQ(secondContinued, 1);
    EXPECT_FALSE(dialogWindow.isVisible());
}

TEST_F(SystemErrorDialogWindowTest, CopyPathShowsCopiedForTwoSecondsFromTheFirstPress) {
    SystemErrorDialogWindow::shared().show("T", "m", "/x", {});
    auto* copy = dialog()->findChild<QPushButton*>("copyPath");
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(copy->text(), "Copied!");
    advance(1.0);
    // The second press comes at 1 second and must not start the two seconds over: at 2 seconds the
    // label is back, where a restarted timer would hold "Copied!" until 3.
    copy->click();
    advance(1.0);
    EXPECT_EQ(copy->text(), "Copy Path") << "the first timer puts the label back";
}

TEST_F(SystemErrorDialogWindowTest, LogLocationIsShownRelativeToHome) {
    const std::string home = QDir::homePath().toStdString();
    EXPECT_EQ(SystemErrorDialogWindow::displayedLogPath(""), "Log location unavailable");
    EXPECT_EQ(SystemErrorDialogWindow::displayedLogPath(home + "/data/app/log"), "~/data/app/log");
    EXPECT_EQ(SystemErrorDialogWindow::displayedLogPath("/var/log/q"), "/var/log/q");
}

TEST_F(SystemErrorDialogWindowTest, TheLogLocationShowsAsPlainTextWhateverItsFoldersAreCalled) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString data = homePath() + "/<b>Old</b> <a href=\"https://x\">data</a>";
    ASSERT_TRUE(QDir().mkpath(data));
    qputenv("XDG_DATA_HOME", data.toUtf8());
    // The variable has to be set by now, as the log directory is derived from it. It goes back to
    // its saved value right after the show, before a failing ASSERT could leave the test with it
    // changed.
    const std::string logDirectory = LogCollector::getLogDirectoryPath();
    SystemErrorDialogWindow::shared().show("Title", "Message", logDirectory, nullptr);
    qputenv("XDG_DATA_HOME", saved);
    auto* path = dialog()->findChild<QLabel*>("logPath");
    ASSERT_NE(path, nullptr);
    const auto shown = quorvane::testing::shownText(*path);
    // Makes sure the odd folder name really reached the path; without it the checks of the shown
    // text would prove nothing.
    EXPECT_TRUE(logDirectory.find("/<b>Old</b> <a href=") != std::string::npos);
    EXPECT_EQ(shown.text.toStdString(), SystemErrorDialogWindow::displayedLogPath(logDirectory));
    EXPECT_FALSE(shown.markup);
}

TEST_F(SystemErrorDialogWindowTest, TitlesClassifyMessagesByWholeWords) {
    struct Case {
        const char* message;
        const char* title;
    };
    // The words count whole and with their case: "support" and "report" contain "port" and
    // "databases" contains "database", yet none of them matches, nor does "DATABASE". "damaged"
    // needs "database" beside it, and together they win over the plain database title.
    const Case cases[] = {
        {"Failed to open database file", "Database Connection Error"},
        {"Database locked", "Database Connection Error"},
        {"The database x was damaged (bad page)", "Damaged Database"},
        {"a damaged file, no store", "Critical System Error"},
        {"DATABASE down", "Critical System Error"},
        {"could not bind port 4242", "Browser Extension Server Error"},
        {"ChromiumServer: accept failed", "Browser Extension Server Error"},
        {"no support for this request", "Critical System Error"},
        {"crash report written", "Critical System Error"},
        {"databases are fine", "Critical System Error"},
        {"", "Critical System Error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemErrorManager::titleFor(c.message), c.title) << c.message;
    }
}

TEST_F(SystemErrorDialogWindowTest, ACoreReportFromAnotherThreadIsLoggedAndShownOnTheMainThread) {
    SystemErrorManager::shared().subscribeToSystemErrors();
    EXPECT_GT(SystemErrorManager::shared().callbackId(), 0);
    EXPECT_TRUE(log().contains("SystemErrorManager: Subscribed to system errors with callback ID " +
                               std::to_string(SystemErrorManager::shared().callbackId())));
    std::thread core([] { qvncore::Core::reportSystemError("port 9 is taken", false); });
    // Joining first makes sure that the report has been handed in, so a dialog still hidden shows
    // that it waits for the main queue, not that the thread was slow.
    core.join();
    EXPECT_FALSE(SystemErrorDialogWindow::shared().isVisible()) << "waits for the main queue";
    runUntilIdle();
    EXPECT_TRUE(log().contains("System error: port 9 is taken (fatal: false)"));
    EXPECT_TRUE(SystemErrorDialogWindow::shared().isVisible());
    EXPECT_EQ(SystemErrorDialogWindow::shared().errorTitle(), "Browser Extension Server Error");
    quorvane::testing::saveWindowScreenshot(*dialog(), "system-error-dialog-report");

    // A non-fatal report can be dismissed; the program goes on.
    button("Continue")->click();
    EXPECT_FALSE(SystemErrorDialogWindow::shared().isVisible());
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 0);

    qvncore::Core::reportSystemError("Database corrupt", true);
    runUntilIdle();
    EXPECT_TRUE(log().contains("System error: Database corrupt (fatal: true)"));
    EXPECT_EQ(buttonTexts(), (QStringList{"View Logs", "Copy Path", "Quit Quorvane"}));
}

TEST_F(SystemErrorDialogWindowTest, TheReportOfAStoreThatCouldNotBeOpenedGoesOnceItWorksAgain) {
    // The core is closed so that init can open the store anew, this time inside the block where
    // the disk refuses writes; full gives the room back when the block ends.
    qvncore::Core::deinit();
    {
        quorvane::testing::FullDisk full;
        if (!full.active()) {
            GTEST_SKIP() << "the disk could not be made to refuse writes";
        }
        qvncore::Core::init("1.0.0 (1)", applicationSupportPath(), "", 0);
    }
    // The store failed before this subscription, and the dialog must still appear: the report is
    // kept until a subscriber comes.
    SystemErrorManager::shared().subscribeToSystemErrors();
    runUntilIdle();
    auto& window = SystemErrorDialogWindow::shared();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.errorTitle(), "Database Connection Error");
    bool answered = false;
    // Registered while the dialog is up; it has to run when the dialog goes by itself, with no
    // button pressed, or whatever waits on it would never go on.
    window.whenAnswered([&] { answered = true; });

    // The disk has room again: the store is opened, and what the dialog said is no longer so.
    advance(qvncore::Core::kStoreReopenInterval);
    runUntilIdle();
    ASSERT_TRUE(qvncore::WorkspaceManager::isStored());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(answered) << "what waited for the answer goes on";
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 0);

    // A report of another kind is not taken back with it.
    qvncore::Core::reportSystemError("port 9 is taken", false);
    runUntilIdle();
    // Called by hand to show that only the store's report is withdrawn; one about the port has to
    // stay.
    SystemErrorManager::shared().storageRestored();
    EXPECT_TRUE(window.isVisible());
}

} // namespace
