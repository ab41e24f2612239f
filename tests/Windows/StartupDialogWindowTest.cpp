/*
 * Drives the startup dialog the way a user does: a test lays out workspaces, shows the shared
 * dialog, clicks a card and lets the manual clock run, then reads what the session was asked to do
 * and how often the dialog was dismissed. The fixture installs a recording session that answers
 * for the stored workspaces, and it must hold its data before the dialog is first asked for, since
 * the cards are made from it. Queued work, such as the pictures, waits for runUntilIdle or
 * advance. One test goes round the recording session and checks the choices against the core's
 * real store.
 */
#include "Windows/StartupDialogWindow.h"

#include "Components/AppearAnimation.h"
#include "Components/WorkspaceThumbnailView.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/WindowFrame.h"
#include "Windows/DialogScreenshot.h"
#include "Windows/SmallScreen.h"
#include "Windows/StartupSession.h"
#include "platform/DispatchAwaitables.h"
#include "platform/NSApplication.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/WorkspaceManager.h"
#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QScrollArea>
#include <QTest>

#include <map>
#include <optional>

namespace {

// Encodes a picture of one colour as a PNG in memory, because the session hands pictures over as
// encoded bytes. With one colour throughout, the pixel at (80, 45), the centre of 160 x 90, is
// enough to tell which picture a thumbnail decoded.
QByteArray png(QColor color) {
    QImage image(160, 90, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Workspaces as a test lays them out; records what the dialog asks it to do. Opening takes
// one second of the manual clock.
class RecordingSession : public StartupSession {
public:
    // Without a value there is no auto-saved workspace and its card stays disabled; an empty array
    // is a workspace without a picture, whose card can be pressed but has no screenshot.
    std::optional<QByteArray> autoSaved;
    std::string lastOpenedId;
    std::map<std::string, QByteArray> saved;
    // Requests in the order they arrive; open() adds one entry when it starts and another when it
    // ends, so a test can tell a running choice from a finished one.
    std::vector<std::string> calls;
    int grabs = 0;

    std::optional<QByteArray> autoSavedWorkspace() override { return autoSaved; }
    std::string lastOpenedWorkspaceId() override { return lastOpenedId; }
    std::optional<QByteArray> savedWorkspace(const std::string& id) override {
        const auto it = saved.find(id);
        return it == saved.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    QByteArray grabDesktop() override {
        ++grabs;
        return png(QColor(40, 90, 160));
    }
    void pickUpWhereYouLeftOff() override { calls.push_back("pickUp"); }
    // The id is taken by value because the coroutine uses it again after the delay, when a
    // caller's string may be gone.
    QCoro::Task<void> open(std::string id) override {
        calls.push_back("open " + id);
        co_await platform::dispatch::delay(1.0);
        calls.push_back("opened " + id);
    }
    QCoro::Task<void> newSession() override {
        calls.push_back("newSession");
        co_return;
    }
};

class StartupDialogWindowTest : public quorvane::testing::QuorvaneTest {
protected:
    // The base is set up first. The empty terminate handler lets a test ask terminateRequests how
    // often the program was told to quit, without anything being carried out, and the session is
    // in place before a test can create the dialog.
    void SetUp() override {
        QuorvaneTest::SetUp();
        platform::NSApplication::setTerminateHandler([] {});
        session = std::make_shared<RecordingSession>();
        StartupSession::setCurrent(session);
        bus.emplace();
    }
    // The dismiss handler is set before the show so that no dismissal goes uncounted. The 1.2
    // seconds carry the entry forward and run the queued picture work, so a caller can go straight
    // on to the cards.
    StartupDialogWindow& shownDialog() {
        auto& dialog = StartupDialogWindow::shared();
        dialog.onDismiss = [this] {
            ++dismissed;
        };
        dialog.show();
        advance(1.2);
        return dialog;
    }
    // A real mouse click on the widget, so a disabled card ignores it; handleSelection, by
    // contrast, reaches the dialog without a card.
    static void press(StartupOption option) {
        QTest::mouseClick(StartupDialogWindow::shared().card(option), Qt::LeftButton);
    }

    std::shared_ptr<RecordingSession> session;
    // Optional so that it is built only after the base's set-up, and can be built anew once the
    // shared instances have been reset.
    std::optional<quorvane::testing::BusRecorder> bus;
    int dismissed = 0;
};

TEST_F(StartupDialogWindowTest, AFreshInstallationOffersOnlyTheDesktop) {
    auto& dialog = shownDialog();
    EXPECT_EQ(WindowFrame::level(*dialog.window()), 26);
    EXPECT_FALSE(dialog.card(StartupOption::autoSaved)->isEnabled());
    EXPECT_FALSE(dialog.card(StartupOption::lastSaved)->isEnabled());
    EXPECT_TRUE(dialog.card(StartupOption::createNew)->isEnabled());
    EXPECT_TRUE(dialog.card(StartupOption::createNew)->hasScreenshot());
    quorvane::testing::saveWindowScreenshot(*dialog.window(), "startup-dialog-fresh");

    press(StartupOption::autoSaved);
    runUntilIdle();
    EXPECT_TRUE(session->calls.empty()) << "a disabled card cannot be pressed";
    EXPECT_EQ(dismissed, 0);
}

// On a screen that holds less than the dialog (a HiDPI screen scaled by 4), the dialog fits on
// it and scrolls, and the card that Return takes, the last one, is in view when it shows.
TEST_F(StartupDialogWindowTest, OnASmallScreenTheDialogFitsAndTheKeyboardsCardIsInView) {
    // The screen has to shrink before the dialog is first asked for, so that it is made for the
    // small one. Of the 500 pixels in height the menu bar takes 25, which leaves the 475 checked
    // below.
    quorvane::testing::useSmallMainScreen();
    runUntilIdle();
    auto& dialog = shownDialog();
    QWidget& window = *dialog.window();
    // The window manager activates it: the window gives its first tab stop the focus.
    QApplication::setActiveWindow(&window);
    QCoreApplication::sendPostedEvents();
    EXPECT_LE(window.width(), 800);
    EXPECT_LE(window.height(), 475);
    ASSERT_NE(window.findChild<QScrollArea*>(), nullptr);

    // Having the focus does not prove that the card can be seen, as it may be scrolled out of the
    // area; so its visible region is compared with its whole rectangle as well.
    StartupWorkspaceCard* proceed = dialog.card(StartupOption::createNew);
    EXPECT_EQ(QApplication::focusWidget(), proceed);
    EXPECT_TRUE(quorvane::testing::wholeInView(*proceed));
    quorvane::testing::saveWindowScreenshot(window, "startup-dialog-small-screen");
}

TEST_F(StartupDialogWindowTest, ThePicturesAreMadeOffTheMainThreadOnceTheDialogExists) {
    session->autoSaved = png(Qt::darkGreen);
    auto& dialog = StartupDialogWindow::shared();
    const auto* autoSaved =
        dialog.card(StartupOption::autoSaved)->findChild<WorkspaceThumbnailView*>();
    ASSERT_NE(autoSaved, nullptr);
    EXPECT_FALSE(autoSaved->thumbnailImage()) << "decoded off the main thread, not at once";
    // Queued, not taken while the window was being made.
    EXPECT_EQ(session->grabs, 0);
    EXPECT_FALSE(dialog.card(StartupOption::createNew)->hasScreenshot());
    EXPECT_FALSE(dialog.viewModel().currentDesktopScreenshot);
    runUntilIdle();
    EXPECT_EQ(session->grabs, 1);
    EXPECT_TRUE(dialog.card(StartupOption::createNew)->hasScreenshot());
    EXPECT_EQ(dialog.viewModel().currentDesktopScreenshot, png(QColor(40, 90, 160)));
    const auto* thumbnail =
        dialog.card(StartupOption::createNew)->findChild<WorkspaceThumbnailView*>();
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_TRUE(thumbnail->thumbnailImage());
    EXPECT_EQ(thumbnail->thumbnailImage()->pixelColor(80, 45), QColor(40, 90, 160));
    ASSERT_TRUE(autoSaved->thumbnailImage());
    EXPECT_EQ(autoSaved->thumbnailImage()->pixelColor(80, 45), QColor(Qt::darkGreen));
    dialog.show();
    advance(1.2);
    EXPECT_EQ(session->grabs, 1) << "taken once";
}

TEST_F(StartupDialogWindowTest, ADeletedLastWorkspaceLeavesItsCardDisabled) {
    session->autoSaved = png(Qt::darkGreen);
    // saved has no entry for this id, so savedWorkspace gives no value and the card has nothing to
    // open.
    session->lastOpenedId = "gone";
    auto& dialog = shownDialog();
    EXPECT_TRUE(dialog.card(StartupOption::autoSaved)->isEnabled());
    EXPECT_TRUE(dialog.card(StartupOption::autoSaved)->hasScreenshot());
    EXPECT_FALSE(dialog.card(StartupOption::lastSaved)->isEnabled());
}

TEST_F(StartupDialogWindowTest, EachChoiceIsCarriedOutThenTheDialogHidesAndDismissesOnce) {
    struct Case {
        StartupOption option;
        bool panelsEnabled;
        std::vector<std::string> calls;
        int arrangementPosts;
    };
    const Case cases[] = {
        {StartupOption::autoSaved, true, {"pickUp"}, 0},
        {StartupOption::lastSaved, true, {"open w1", "opened w1"}, 0},
        {StartupOption::createNew, true, {"newSession"}, 1},
        {StartupOption::createNew, false, {"newSession"}, 0},
    };
    for (const Case& c : cases) {
        // Resetting the shared instances gives each case a dialog of its own. The session, the
        // recorder and the feature flag are set up again after the reset and before the dialog
        // exists.
        platform::SharedInstances::resetAll();
        session = std::make_shared<RecordingSession>();
        session->autoSaved = QByteArray();
        session->lastOpenedId = "w1";
        session->saved["w1"] = png(Qt::darkMagenta);
        StartupSession::setCurrent(session);
        bus.emplace();
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                               c.panelsEnabled
                                                   ? qvncore::FeatureFlag::State::enabled
                                                   : qvncore::FeatureFlag::State::disabled);
        dismissed = 0;
        qvncore::AudioPlayer::clearPlayedSounds();
        auto& dialog = shownDialog();
        EXPECT_FALSE(dialog.card(StartupOption::autoSaved)->hasScreenshot());
        press(c.option);
        advance(2.0);
        EXPECT_EQ(session->calls, c.calls);
        EXPECT_EQ(bus->count(qvnshared::notifications::panelArrangementNotification),
                  c.arrangementPosts);
        if (c.arrangementPosts > 0) {
            EXPECT_EQ(bus->posts.back().userInfo.value("panels").toInt(), 2);
        }
        EXPECT_EQ(dismissed, 1);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.isLoading());
        EXPECT_EQ(qvncore::AudioPlayer::playedSounds().size(), 1U) << "the click";
    }
}

TEST_F(StartupDialogWindowTest, ASecondPressWhileAChoiceRunsChangesNothing) {
    session->autoSaved = png(Qt::darkGreen);
    session->lastOpenedId = "w1";
    session->saved["w1"] = png(Qt::darkMagenta);
    auto& dialog = shownDialog();
    press(StartupOption::lastSaved);
    // Halfway through the one second of open(): "open w1" is recorded and "opened w1" is still to
    // come.
    advance(0.5);
    ASSERT_EQ(session->calls, (std::vector<std::string>{"open w1"}));
    quorvane::testing::saveWindowScreenshot(*dialog.window(), "startup-dialog-loading");

    // The other cards cannot be pressed, and a direct selection is dropped as well.
    press(StartupOption::createNew);
    // Calls the dialog directly, as the disabled cards would keep a click from reaching its own
    // check on a running choice.
    dialog.handleSelection(StartupOption::autoSaved);
    EXPECT_EQ(dialog.loadingOption(), StartupOption::lastSaved);
    EXPECT_TRUE(dialog.card(StartupOption::lastSaved)->isLoading());
    EXPECT_FALSE(dialog.card(StartupOption::createNew)->isLoading());
    advance(1.0);
    EXPECT_EQ(session->calls, (std::vector<std::string>{"open w1", "opened w1"}));
    EXPECT_EQ(dismissed, 1);
}

// The program's own session: the core's workspace store and the list model, as a second run
// finds them after a first run saved "Morning" and went on editing it as "Morning draft".
TEST_F(StartupDialogWindowTest, TheChoicesContinueReopenOrLeaveTheStoredWorkspacesForReal) {
    using qvncore::WorkspaceManager;
    struct Case {
        StartupOption option;
        std::string name;
        bool savedOne;
    };
    const Case cases[] = {
        {StartupOption::autoSaved, "Morning draft", true},
        {StartupOption::lastSaved, "Morning", true},
        {StartupOption::createNew, "", false},
    };
    for (const Case& c : cases) {
        platform::SharedInstances::resetAll();
        platform::NSApplication::setTerminateHandler([] {});
        restartCore();
        // Goes from the last index to the first, because a deletion moves up the ones behind it:
        // with three workspaces it deletes 2, 1 and 0. With none, i starts at -1 and the loop does
        // not run.
        for (int i = WorkspaceManager::workspacesCount() - 1; i >= 0; --i) {
            WorkspaceManager::deleteWorkspace(WorkspaceManager::workspaceAt(i)->id);
        }
        ASSERT_TRUE(WorkspaceManager::saveAs("Morning", false));
        const std::string morning = WorkspaceManager::currentWorkspace().id;
        // Renames the current workspace only; the stored "Morning" keeps its name and both share
        // one id, which is why the first two cases differ by name alone.
        WorkspaceManager::updateCurrentWorkspace(
            [](qvncore::Workspace& workspace) { workspace.name = "Morning draft"; });
        restartCore();
        // Creates the list model before the choice is made, so the last check sees whether it
        // followed the change; created afterwards it would merely read the new state.
        WorkspacesTabViewModel::shared();
        StartupSession::setCurrent(nullptr);
        dismissed = 0;

        auto& dialog = shownDialog();
        ASSERT_TRUE(dialog.card(StartupOption::autoSaved)->isEnabled());
        ASSERT_TRUE(dialog.card(StartupOption::lastSaved)->isEnabled());
        if (c.option == StartupOption::autoSaved) {
            quorvane::testing::saveWindowScreenshot(*dialog.window(), "startup-dialog-stored");
        }
        press(c.option);
        advance(2.0);

        EXPECT_EQ(dismissed, 1);
        const auto current = WorkspaceManager::currentWorkspace();
        EXPECT_EQ(current.id == morning, c.savedOne) << current.name;
        if (!c.name.empty()) {
            EXPECT_EQ(current.name, c.name);
        }
        EXPECT_EQ(WorkspacesTabViewModel::shared().currentWorkspaceId(), current.id)
            << "the list model follows the core";
    }
}

TEST_F(StartupDialogWindowTest, TheEntryShowsTheLogoThenTheTextsThenTheCardsOneAfterAnother) {
    auto& dialog = StartupDialogWindow::shared();
    dialog.show();
    auto* logo = dialog.window()->findChild<QWidget*>("logo");
    auto* texts = dialog.window()->findChild<QWidget*>("texts");
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(texts, nullptr);
    auto progress = [&](StartupOption option) {
        return dialog.card(option)->shownProgress();
    };

    advance(0.05);
    EXPECT_FALSE(AppearAnimation::isDone(*logo));
    EXPECT_EQ(progress(StartupOption::autoSaved), 0.0);
    advance(0.5); // 0.55 s: the first card is on its way, the others wait
    EXPECT_GT(progress(StartupOption::autoSaved), 0.0);
    EXPECT_LT(progress(StartupOption::autoSaved), 1.0);
    EXPECT_EQ(progress(StartupOption::lastSaved), 0.0);
    // Read while the card is still moving and compared with its place at rest; y grows downwards,
    // so a larger value now means the card comes up from below.
    const int risingY = dialog.card(StartupOption::autoSaved)->y();
    advance(2.0);
    EXPECT_TRUE(AppearAnimation::isDone(*logo));
    EXPECT_TRUE(AppearAnimation::isDone(*texts));
    for (auto option :
         {StartupOption::autoSaved, StartupOption::lastSaved, StartupOption::createNew}) {
        EXPECT_EQ(progress(option), 1.0);
    }
    EXPECT_GT(risingY, dialog.card(StartupOption::autoSaved)->y()) << "rises into its place";
}

TEST_F(StartupDialogWindowTest, ClosingTheWindowQuits) {
    auto& dialog = shownDialog();
    QCloseEvent event;
    // sendEvent delivers the event before it returns, so the request to quit can be read at once;
    // SetUp's empty handler keeps the program running.
    QCoreApplication::sendEvent(dialog.window(), &event);
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 1);
}

} // namespace
