// The Workspaces screen: the current-workspace panel's buttons, the browser warning, the sheets
// presented by the list model's flags, the Explorer's factory, and screenshots of the screen.

#include "Windows/Workspaces/WorkspacesTabView.h"
#include "Components/AsyncActionButton.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/WorkspaceThumbnailView.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/BrowserDetection.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/ExplorerDetailScreens.h"
#include "Windows/Workspaces/BrowserSessionWarning.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/EditWorkspaceSheet.h"
#include "Windows/Workspaces/SavedWorkspaceListView.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/SymbolButton.h"
#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Windows/Workspaces/WorkspaceNameSheet.h"
#include "Windows/Workspaces/WorkspacesScreenTest.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/ScriptedFirstSaveConfirmation.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace quorvane::workspaces_screen {
namespace {

class WorkspacesTabViewTest : public WorkspacesScreenTest {
protected:
    std::unique_ptr<WorkspacesTabView> makeScreen() {
        qvncore::Screenshot desktop;
        desktop.grab();
        auto screen = std::make_unique<WorkspacesTabView>(desktop);
        screen->resize(900, 700);
        screen->show();
        runUntilIdle();
        return screen;
    }
    static CurrentWorkspaceView& panel(WorkspacesTabView& screen) {
        return *screen.currentWorkspaceView();
    }
    static void postTabChanged(const SidebarItem& tab) {
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::explorerTabChanged, {},
            QVariantMap{{QStringLiteral("tab"), QVariant::fromValue(tab)}});
        runUntilIdle();
    }
};

TEST_F(WorkspacesTabViewTest, TheExplorerBuildsTheScreenForTheWorkspacesTab) {
    QWidget parent;
    QWidget* screen = ExplorerDetailScreens::currentDetailView(SidebarItem::workspaces(), &parent);
    auto* workspaces = qobject_cast<WorkspacesTabView*>(screen);
    ASSERT_NE(workspaces, nullptr);
    // Built with a capture of the desktop taken then.
    EXPECT_GT(workspaces->currentScreenshot().bufferInfo().second, 0);
}

TEST_F(WorkspacesTabViewTest, SaveTakesItsFormFromTheNameAndSavesWithSuccessFeedback) {
    firstSaveDone();
    auto screen = makeScreen();
    CurrentWorkspaceView& current = panel(*screen);
    EXPECT_FALSE(current.browserWarningButton()->isVisibleTo(&current));
    EXPECT_FALSE(current.duplicateButton()->isEnabled());
    EXPECT_EQ(current.duplicateButton()->toolTip(),
              "Save the workspace before creating a workspace from the current desktop.");

    // No name: the plain button opens the Save sheet.
    model().setNameTextField("  ");
    EXPECT_TRUE(current.saveSheetButton()->isVisibleTo(&current));
    EXPECT_FALSE(current.saveActionButton()->isVisibleTo(&current));
    current.saveSheetButton()->click();
    runUntilIdle();
    ASSERT_NE(screen->saveSheet(), nullptr);
    screenshot(*screen->saveSheet(), "workspaces-sheet-save");
    screen->saveSheet()->cancelButton()->click();
    runUntilIdle();
    EXPECT_FALSE(model().isSaveWorkspaceDialogActive());
    EXPECT_EQ(screen->saveSheet(), nullptr);

    // A name: the action button saves at once.
    current.nameField()->clear();
    QTest::keyClicks(current.nameField(), "Morning");
    EXPECT_EQ(model().nameTextField(), "Morning");
    QTest::keyClick(current.nameField(), Qt::Key_Return);
    EXPECT_EQ(sounds(), std::vector{explorerSound(42)});
    EXPECT_TRUE(model().workspaces().empty()) << "Return saves nothing";
    ASSERT_TRUE(current.saveActionButton()->isVisibleTo(&current));
    current.saveActionButton()->press();
    runUntilIdle();
    EXPECT_EQ(current.saveActionButton()->state(), AsyncButtonState::success);
    ASSERT_EQ(model().workspaces().size(), 1u);
    EXPECT_EQ(model().workspaces().front().name, "Morning");
    EXPECT_EQ(sounds().back(), explorerSound(44));
    EXPECT_TRUE(current.duplicateButton()->isEnabled());
    advance(1.3);
    EXPECT_EQ(current.saveActionButton()->state(), AsyncButtonState::idle);
}

// Without a name, Save is a plain button in the prominent style: a white symbol and text on the
// accent colour, so the symbol stands out from the button it is on.
TEST_F(WorkspacesTabViewTest, SaveWithoutANameShowsItsSymbolOnTheAccentColour) {
    auto screen = makeScreen();
    CurrentWorkspaceView& current = panel(*screen);
    model().setNameTextField(QString());
    QPushButton* save = current.saveSheetButton();
    ASSERT_TRUE(save->isVisibleTo(&current));
    EXPECT_EQ(save->text(), "Save");
    screenshot(*screen, "workspaces-screen-save-without-name", QSize(900, 700));
    const QImage button = save->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(button.width(), 40);
    ASSERT_GE(button.height(), 16);
    const QColor fill = button.pixelColor(4, button.height() / 2);
    const QColor accent = DesignSystem::Colors::accent().resolve(save->palette());
    auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    EXPECT_LT(distance(fill, accent), 24) << fill.name().toStdString();
    // The symbol comes first, in the left part of the label; the text follows it.
    int strongest = 0;
    for (int x = 4; x < button.width() * 2 / 5; ++x) {
        for (int y = 4; y < button.height() - 4; ++y) {
            strongest = std::max(strongest, distance(button.pixelColor(x, y), fill));
        }
    }
    EXPECT_GT(strongest, 300) << "the symbol is drawn in (nearly) the button's own colour";
}

// Each road into a save of the current workspace from the screen: one press, one save, and
// the saved sound once (the Explorer's, not the workspace sound as well).
TEST_F(WorkspacesTabViewTest, EachSaveFromTheScreenSoundsOnce) {
    firstSaveDone();
    std::vector<BrowserType> disconnected;
    BrowserSessionWarning::setSource([&] { return disconnected; });
    auto screen = makeScreen();
    CurrentWorkspaceView& current = panel(*screen);
    auto openSaveSheet = [&](const QString& name) {
        model().setNameTextField(QString());
        current.saveSheetButton()->click();
        runUntilIdle();
        WorkspaceNameSheet* sheet = screen->saveSheet();
        EXPECT_NE(sheet, nullptr);
        if (sheet != nullptr) {
            sheet->nameField()->clear();
            QTest::keyClicks(sheet->nameField(), name);
        }
        return sheet;
    };
    struct Road {
        const char* name;
        std::vector<BrowserType> disconnected;
        std::function<void(const QString& name)> press;
    };
    const std::vector<Road> roads = {
        {"the Save button with a name",
         {},
         [&](const QString& name) {
             model().setNameTextField(name);
             current.saveActionButton()->press();
         }},
        {"Save Anyway after the Save button",
         {BrowserType::chrome},
         [&](const QString& name) {
             model().setNameTextField(name);
             current.saveActionButton()->press();
             runUntilIdle();
             ASSERT_NE(current.browserWarning(), nullptr);
             alertButton(current.browserWarning(), "Save Anyway")->click();
         }},
        {"the Save sheet's button",
         {},
         [&](const QString& name) {
             if (WorkspaceNameSheet* sheet = openSaveSheet(name)) {
                 sheet->confirmButton()->press();
             }
         }},
        {"Return in the Save sheet",
         {},
         [&](const QString& name) {
             if (WorkspaceNameSheet* sheet = openSaveSheet(name)) {
                 QTest::keyClick(sheet->nameField(), Qt::Key_Return);
             }
         }},
        {"Save Anyway in the Save sheet",
         {BrowserType::safari},
         [&](const QString& name) {
             if (WorkspaceNameSheet* sheet = openSaveSheet(name)) {
                 sheet->confirmButton()->press();
                 runUntilIdle();
                 ASSERT_NE(sheet->browserWarning(), nullptr);
                 alertButton(sheet->browserWarning(), "Save Anyway")->click();
             }
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        disconnected = road.disconnected;
        AudioPlayer::clearPlayedSounds();
        road.press(QString::fromLatin1(road.name));
        runUntilIdle();
        advance(1.3);
        // The one current workspace, saved again under each road's name.
        ASSERT_EQ(model().workspaces().size(), 1u);
        EXPECT_EQ(model().workspaces().front().name, road.name);
        EXPECT_EQ(sounds(), std::vector{explorerSound(44)});
    }
}

// The name cleared while Save waits for an answer (the first-save confirmation, the browser
// warning) is asked for in the Save sheet, as Save without a name does: nothing is saved under a
// made-up name, and the button shows no success.
TEST_F(WorkspacesTabViewTest, ANameClearedWhileSaveWaitsIsAskedForNotMadeUp) {
    auto& confirmation = quorvane::testing::ScriptedFirstSaveConfirmation::install();
    std::vector<BrowserType> disconnected;
    BrowserSessionWarning::setSource([&] { return disconnected; });
    auto screen = makeScreen();
    CurrentWorkspaceView& current = panel(*screen);
    struct Case {
        const char* waitsFor;
        std::vector<BrowserType> disconnected;
        std::function<void()> answer;
    };
    const std::vector<Case> cases = {
        {"the first-save confirmation",
         {},
         [&] {
             confirmation.answer(true);
         }},
        {"the browser warning",
         {BrowserType::chrome},
         [&] {
             ASSERT_NE(current.browserWarning(), nullptr);
             alertButton(current.browserWarning(), "Save Anyway")->click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waitsFor);
        disconnected = c.disconnected;
        model().setIsSaveWorkspaceDialogActive(false);
        runUntilIdle();
        current.nameField()->clear();
        QTest::keyClicks(current.nameField(), "Morning");
        ASSERT_TRUE(current.saveActionButton()->isVisibleTo(&current));
        AudioPlayer::clearPlayedSounds();
        current.saveActionButton()->press();
        runUntilIdle();
        // The user empties the name meanwhile.
        current.nameField()->selectAll();
        QTest::keyClick(current.nameField(), Qt::Key_Backspace);
        ASSERT_EQ(model().nameTextField(), "");
        c.answer();
        runUntilIdle();
        advance(1.3);
        EXPECT_TRUE(model().workspaces().empty());
        EXPECT_TRUE(sounds().empty());
        EXPECT_NE(current.saveActionButton()->state(), AsyncButtonState::success);
        EXPECT_TRUE(model().isSaveWorkspaceDialogActive());
        EXPECT_NE(screen->saveSheet(), nullptr);
        // From here on the first save is confirmed: the next case waits for the warning only.
    }
}

TEST_F(WorkspacesTabViewTest, AFailedSaveShowsTheErrorMarkAndNoSound) {
    firstSaveDone();
    sqlite3* other = lockDatabase();
    auto screen = makeScreen();
    CurrentWorkspaceView& current = panel(*screen);
    model().setNameTextField("Blocked");
    current.saveActionButton()->press();
    waitOutTheStore();
    unlock(other);
    EXPECT_EQ(current.saveActionButton()->state(), AsyncButtonState::error);
    const auto played = sounds();
    EXPECT_EQ(std::count(played.begin(), played.end(), explorerSound(44)), 0);
}

TEST_F(WorkspacesTabViewTest, DuplicateConfirmsFirstThenOpensTheCopySheet) {
    auto& confirmation = quorvane::testing::ScriptedFirstSaveConfirmation::install();
    saveWorkspace("Desk");
    auto screen = makeScreen();
    CurrentWorkspaceView& current = panel(*screen);
    ASSERT_TRUE(current.duplicateButton()->isEnabled());
    current.duplicateButton()->click();
    runUntilIdle();
    confirmation.answer(false);
    runUntilIdle();
    EXPECT_FALSE(model().isCopyWorkspaceDialogActive());

    current.duplicateButton()->click();
    runUntilIdle();
    confirmation.answer(true);
    runUntilIdle();
    ASSERT_NE(screen->copySheet(), nullptr);
    EXPECT_EQ(screen->copySheet()->name(), "Copy of Desk");
    screenshot(*screen, "workspaces-screen-copy-sheet-behind");
    screen->copySheet()->confirmButton()->press();
    runUntilIdle();
    EXPECT_EQ(model().workspaces().size(), 2u);
    EXPECT_EQ(model().workspaces().back().name, "Copy of Desk");
    EXPECT_FALSE(model().isCopyWorkspaceDialogActive());
    EXPECT_EQ(screen->copySheet(), nullptr);
    EXPECT_EQ(sounds().back(), explorerSound(45));
}

TEST_F(WorkspacesTabViewTest, DisconnectedBrowsersShowTheWarningButtonAndAskBeforeSaving) {
    firstSaveDone();
    std::vector<BrowserType> disconnected;
    BrowserSessionWarning::setSource([&] { return disconnected; });
    saveWorkspace("Desk");
    auto screen = makeScreen();
    CurrentWorkspaceView& current = panel(*screen);
    EXPECT_FALSE(current.browserWarningButton()->isVisibleTo(&current));

    // Another tab does not refresh the list; the workspaces tab does.
    disconnected = {BrowserType::chrome, BrowserType::edge};
    postTabChanged(SidebarItem::notifications());
    EXPECT_FALSE(current.browserWarningButton()->isVisibleTo(&current));
    postTabChanged(SidebarItem::workspaces());
    EXPECT_TRUE(current.browserWarningButton()->isVisibleTo(&current));
    screenshot(*screen, "workspaces-screen-browser-warning-button");

    // Duplicate with disconnected browsers: the alert, and "Save Anyway" copies under the
    // default name without the sheet.
    current.duplicate();
    runUntilIdle();
    QMessageBox* warning = current.browserWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->informativeText(),
              BrowserDetection::shared().displayName(BrowserType::chrome) +
                  " and Edge are part of this workspace session but currently disconnected. "
                  "Tabs from these browsers won't be updated when saving.");
    EXPECT_TRUE(current.hasPendingSaveAction());
    alertButton(warning, "Save Anyway")->click();
    runUntilIdle();
    EXPECT_FALSE(current.hasPendingSaveAction());
    EXPECT_FALSE(model().isCopyWorkspaceDialogActive());
    EXPECT_EQ(model().workspaces().back().name, "Copy of Desk");
    EXPECT_EQ(sounds().back(), explorerSound(44));

    // Save: back to idle at once, Cancel writes nothing.
    AudioPlayer::clearPlayedSounds();
    const size_t before = model().workspaces().size();
    current.saveActionButton()->press();
    runUntilIdle();
    EXPECT_EQ(current.saveActionButton()->state(), AsyncButtonState::idle);
    ASSERT_NE(current.browserWarning(), nullptr);
    alertButton(current.browserWarning(), "Cancel")->click();
    runUntilIdle();
    EXPECT_EQ(model().workspaces().size(), before);
    EXPECT_TRUE(sounds().empty());

    // The warning button leads to the browser adapters.
    QTest::mouseClick(current.browserWarningButton(), Qt::LeftButton);
    EXPECT_EQ(ExplorerViewModel::shared().selectedTab(), SidebarItem::browserAdapters());
    EXPECT_EQ(sounds().back(), explorerSound(17));
}

TEST_F(WorkspacesTabViewTest, SheetsFollowTheirFlagsAndAreMadeAfresh) {
    saveWorkspace("Edited", {"t"});
    saveWorkspace("Current");
    auto screen = makeScreen();
    panel(*screen).newButton()->click();
    ASSERT_NE(screen->newSheet(), nullptr);
    screenshot(*screen->newSheet(), "workspaces-sheet-new-from-screen");
    screen->newSheet()->cancelButton()->click();
    runUntilIdle();
    EXPECT_FALSE(model().isNewWorkspaceDialogActive());

    model().startEditingWorkspace(model().workspaces().front());
    ASSERT_NE(screen->editSheet(), nullptr);
    EditWorkspaceSheet* first = screen->editSheet();
    first->nameField()->clear();
    QTest::keyClicks(first->nameField(), "Changed");
    QTest::mouseClick(first->closeButton(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_EQ(screen->editSheet(), nullptr);
    EXPECT_FALSE(model().editingWorkspace().has_value());
    model().startEditingWorkspace(model().workspaces().front());
    ASSERT_NE(screen->editSheet(), nullptr);
    EXPECT_EQ(screen->editSheet()->name(), "Edited");
    model().cancelEditingWorkspace();
}

TEST_F(WorkspacesTabViewTest, ANewThumbnailTriggerCapturesTheDesktopAgain) {
    auto screen = makeScreen();
    WorkspaceThumbnailView* preview = panel(*screen).preview();
    const QByteArray before = preview->thumbnailData();
    EXPECT_FALSE(before.isEmpty());
    model().setThumbnailReloadTrigger(QUuid::createUuid());
    runUntilIdle();
    EXPECT_EQ(preview->reloadTrigger(), model().thumbnailReloadTrigger());
    EXPECT_FALSE(preview->thumbnailData().isEmpty());
    EXPECT_EQ(preview->content(), WorkspaceThumbnailView::Content::image);
}

TEST_F(WorkspacesTabViewTest, TheDesktopPreviewIsEncodedAndDecodedOffTheMainThread) {
    qvncore::Screenshot desktop;
    ASSERT_TRUE(desktop.grab());
    ASSERT_NE(desktop.grabbedImage(), nullptr);
    WorkspacesTabView screen(desktop);
    WorkspaceThumbnailView* preview = panel(screen).preview();
    EXPECT_TRUE(preview->thumbnailData().isEmpty()) << "encoded off the main thread, not at once";
    EXPECT_FALSE(preview->thumbnailImage()) << "decoded off the main thread, not at once";
    EXPECT_EQ(preview->content(), WorkspaceThumbnailView::Content::loadingOutline);
    runUntilIdle();
    ASSERT_TRUE(preview->thumbnailImage());
    EXPECT_EQ(preview->thumbnailImage()->size(), desktop.grabbedImage()->size());
    EXPECT_EQ(preview->thumbnailData(), WorkspaceThumbnailView::bytesOf(desktop));

    // A new capture (a window opened since) goes the same way.
    auto& desktopNow = platform::sim::SimulatedDesktop::shared();
    ASSERT_TRUE(
        desktopNow.addApplication(platform::sim::SimApplication{4242, "com.example.new", "New"}));
    desktopNow.addWindow(
        4242, platform::sim::SimWindow{0, "New window", platform::CGRect(100, 100, 400, 300)});
    model().setThumbnailReloadTrigger(QUuid::createUuid());
    EXPECT_FALSE(preview->thumbnailImage());
    EXPECT_EQ(preview->reloadTrigger(), model().thumbnailReloadTrigger());
    runUntilIdle();
    EXPECT_EQ(preview->content(), WorkspaceThumbnailView::Content::image);
}

// Shown again on a desktop where nothing changed, the Explorer's preview keeps its picture: no
// loading outline in between, nothing encoded or decoded again.
TEST_F(WorkspacesTabViewTest, AnUnchangedDesktopKeepsThePreviewsPicture) {
    auto screen = makeScreen();
    WorkspaceThumbnailView* preview = panel(*screen).preview();
    ASSERT_EQ(preview->content(), WorkspaceThumbnailView::Content::image);
    const QByteArray before = preview->thumbnailData();
    model().setThumbnailReloadTrigger(QUuid::createUuid());
    EXPECT_EQ(preview->content(), WorkspaceThumbnailView::Content::image);
    EXPECT_EQ(preview->reloadTrigger(), model().thumbnailReloadTrigger());
    runUntilIdle();
    EXPECT_EQ(preview->thumbnailData(), before);
}

TEST_F(WorkspacesTabViewTest, ScreenshotsWithNoneAFewAndManyWorkspaces) {
    {
        auto screen = makeScreen();
        screenshot(*screen, "workspaces-screen-empty", QSize(900, 760));
    }
    saveWorkspace("Research", {"work", "papers"});
    saveWorkspace("Music production", {"fun"});
    saveWorkspace("Morning routine", {"daily", "work", "mail", "calendar"});
    model().setNameTextField("Morning routine");
    {
        auto screen = makeScreen();
        screenshot(*screen, "workspaces-screen-three", QSize(900, 900));
    }
    for (int i = 0; i < 57; ++i) {
        saveWorkspace("Project " + std::to_string(i), {i % 3 == 0 ? "alpha" : "beta"});
    }
    auto screen = makeScreen();
    screenshot(*screen, "workspaces-screen-sixty", QSize(900, 900));
    const SavedWorkspaceListView* list = screen->savedWorkspacesSection()->listView();
    EXPECT_EQ(list->workspaceCount(), 60u);
    EXPECT_LT(list->cards().size(), 60u);
}

} // namespace
} // namespace quorvane::workspaces_screen
