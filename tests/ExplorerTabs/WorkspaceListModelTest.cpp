#include "ExplorerTabs/WorkspaceListTest.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/PanelWindowRestore.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/ManualClock.h"

#include <QSignalSpy>

#include <algorithm>

namespace quorvane::workspaces {
namespace {

namespace bus = qvnshared::notifications;

class WorkspaceListModelTest : public WorkspaceListTest {
protected:
    static void storeArrangement(std::vector<qvncore::Panel> panels) {
        WorkspaceManager::updateCurrentWorkspace(
            [&](qvncore::Workspace& w) { w.setArrangement(std::move(panels)); });
    }
};

TEST_F(WorkspaceListModelTest, RelativeDatesInWholeMinutesHoursAndDays) {
    const double now = platform::dispatch::now();
    struct Case {
        double secondsAgo;
        const char* text;
    };
    const Case cases[] = {
        {0, "just now"},     {59, "just now"},
        {-3600, "just now"}, {60, "1m ago"},
        {300, "5m ago"},     {3599, "59m ago"},
        {3600, "1h ago"},    {86399, "23h ago"},
        {86400, "1d ago"},   {30 * 86400 + 5, "30d ago"},
    };
    for (const auto& c : cases) {
        const QDateTime date =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((now - c.secondsAgo) * 1000));
        EXPECT_EQ(WorkspaceData::relativeString(date), c.text) << c.secondsAgo;
    }
}

TEST_F(WorkspaceListModelTest, CoreTimeTextsParseToDatesOrToNone) {
    const auto date = WorkspaceData::parseDate("2024-05-01T10:20:30.123+0000");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->toUTC(),
              QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 123), QTimeZone::utc()));
    const auto shifted = WorkspaceData::parseDate("2024-05-01T12:20:30.123+0200");
    ASSERT_TRUE(shifted);
    EXPECT_EQ(*shifted, *date);
    for (const char* bad : {"", "2024-05-01T10:20:30+0000", "2024-13-01T10:20:30.123+0000",
                            "2024-05-01 10:20:30.123+0000", "yesterday"}) {
        EXPECT_FALSE(WorkspaceData::parseDate(bad)) << bad;
    }
}

TEST_F(WorkspaceListModelTest, ARecordCarriesTheCoreFieldsAndAnEmptyScreenshotWhenThereIsNone) {
    qvncore::Workspace w;
    w.id = "id-1";
    w.name = std::string("bad\xFF");
    w.tags = {"a", "b"};
    w.numTimesOpened = 7;
    const WorkspaceData record(w);
    EXPECT_EQ(record.id, "id-1");
    EXPECT_EQ(record.name, QString::fromUtf8("bad\xEF\xBF\xBD"));
    EXPECT_EQ(record.tags, (QStringList{"a", "b"}));
    EXPECT_EQ(record.numTimesOpened, 7);
    EXPECT_FALSE(record.lastOpened);
    EXPECT_EQ(record.screenshot.bufferInfo().second, 0);
}

TEST_F(WorkspaceListModelTest, ObserversHearOfComparableFieldsOnlyWhenTheyChange) {
    QSignalSpy flag(&model(), &WorkspacesTabViewModel::isNewWorkspaceDialogActiveChanged);
    QSignalSpy name(&model(), &WorkspacesTabViewModel::nameTextFieldChanged);
    QSignalSpy list(&model(), &WorkspacesTabViewModel::workspacesChanged);
    QSignalSpy editing(&model(), &WorkspacesTabViewModel::editingWorkspaceChanged);
    model().setIsNewWorkspaceDialogActive(true);
    model().setIsNewWorkspaceDialogActive(true);
    model().setNameTextField("a");
    model().setNameTextField("a");
    model().setWorkspaces(model().workspaces());
    model().setWorkspaces(model().workspaces());
    model().setEditingWorkspace(std::nullopt);
    model().setEditingWorkspace(std::nullopt);
    EXPECT_EQ(flag.count(), 1);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(editing.count(), 2);
}

TEST_F(WorkspaceListModelTest, AnEmptyCoreGivesAnEmptyListAndAnUnsavedCurrentWorkspace) {
    EXPECT_TRUE(model().workspaces().empty());
    EXPECT_TRUE(model().tagLeaderboard().empty());
    EXPECT_FALSE(model().isCurrentWorkspaceSaved());
    EXPECT_EQ(model().currentWorkspaceId(), WorkspaceManager::currentWorkspace().id);
}

TEST_F(WorkspaceListModelTest, SyncReadsNameTagsDimLevelListAndLeaderboardFromTheCore) {
    WorkspaceManager::updateCurrentWorkspace([](qvncore::Workspace& w) {
        w.name = "Desk";
        w.tags = {"work", "home"};
        w.setSetting<int>(qvncore::WorkspaceSetting::dimLevel, 70);
    });
    ASSERT_TRUE(WorkspaceManager::saveAs("Desk", false));
    model().setTagsTextField("typed");
    QSignalSpy menu(&model(), &WorkspacesTabViewModel::menuNeedsRebuild);
    const QUuid before = model().thumbnailReloadTrigger();

    model().syncWorkspaceData(false, true);

    EXPECT_EQ(model().nameTextField(), "Desk");
    EXPECT_EQ(model().tags(), (QStringList{"work", "home"}));
    EXPECT_EQ(model().tagsTextField(), "");
    EXPECT_EQ(BackgroundLayerController::shared().dimStepper.currentStep(), 70);
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"Desk"}));
    EXPECT_EQ(model().tagLeaderboard(),
              (std::vector<TagLeaderboardData>{{"work", 1}, {"home", 1}}));
    EXPECT_TRUE(model().isCurrentWorkspaceSaved());
    EXPECT_NE(model().thumbnailReloadTrigger(), before);
    EXPECT_EQ(menu.count(), 1);
}

TEST_F(WorkspaceListModelTest, LoadingAnArrangementReplacesTheSlotsHighestFirst) {
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600), Rect(744, 100, 300, 600)});
    storeArrangement({qvncore::Panel(50, 80, 500, 700, "whatever"),
                      qvncore::Panel(572, 80, 600, 700, "names are not read")});
    BusRecorder recorder;
    background().calls.clear();

    model().syncWorkspaceData(true, false);

    EXPECT_EQ(PanInfo::getArrangementCount(), 2);
    EXPECT_EQ(PanInfo::getPanInfo(slot(1)).getWindowRect(), Rect(50, 80, 500, 700));
    EXPECT_EQ(PanInfo::getPanInfo(slot(2)).getWindowRect(), Rect(572, 80, 600, 700));
    EXPECT_FALSE(PanInfo::doesExist(slot(3)));
    EXPECT_EQ(PanelResizeMonitor::arrangement().original,
              (std::vector<Rect>{Rect(50, 80, 500, 700), Rect(572, 80, 600, 700)}));
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 1);
    EXPECT_EQ(recorder.count(bus::panelChangedNotification), 1);
}

TEST_F(WorkspaceListModelTest, AWindowInAHigherSlotEndsWhereItWasBeforeThePanels) {
    startApp(501, "org.example.Editor");
    const CGRect original{{900, 500}, {400, 300}};
    const uint32_t window = trackWindow(501, original);
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600)});
    // The window sits in slot 2: erasing slot 2 first moves it into slot 1, erasing slot 1 then
    // puts it back where it was found. The other order would leave it in slot 1's place.
    PanInfo::setWindowID(slot(2), window);
    PanInfo::addWindowID(slot(2), window);
    WinInfo::moveToRect(window, PanInfo::getPanInfo(slot(2)).getWindowCGRect(), true, true);
    storeArrangement({});

    model().syncWorkspaceData(true, false);

    EXPECT_EQ(PanInfo::getArrangementCount(), 0);
    EXPECT_EQ(liveFrame(window), original);
}

TEST_F(WorkspaceListModelTest, ThePanelsWindowsAreKeptTheOneInFrontFirst) {
    startApp(501, "org.example.Editor");
    startApp(502, "org.example.Viewer");
    const uint32_t editor = trackWindow(501, {{900, 500}, {400, 300}});
    const uint32_t viewer = trackWindow(502, {{950, 520}, {400, 300}});
    const uint32_t notes = trackWindow(501, {{1000, 540}, {400, 300}});
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600)});
    PanInfo::setWindowID(slot(1), editor);
    PanInfo::setWindowID(slot(2), notes);
    PanInfo::setWindowID(slot(2), viewer); // notes stays in the tray behind it
    model();
    platform::NotificationCenter::workspaceCenter().post(bus::panelChangedNotification);
    runUntilIdle();
    const auto stored = WorkspaceManager::currentWorkspace().arrangement;
    ASSERT_EQ(stored.size(), 2u);
    // Each with its title and this run's session with its process, which tell a later run's
    // load what to find.
    const auto stamp = [](uint32_t window) {
        return PanelWindowRestore::shared().stampOf(window);
    };
    EXPECT_EQ(stored[0].windows(), (std::vector<qvncore::PanelWindow>{
                                       {editor, "org.example.Editor", "Window", stamp(editor)}}));
    EXPECT_EQ(stored[1].windows(), (std::vector<qvncore::PanelWindow>{
                                       {viewer, "org.example.Viewer", "Window", stamp(viewer)},
                                       {notes, "org.example.Editor", "Window", stamp(notes)}}));

    // A tray entry pressed brings its window to the front of the panel without making it the
    // panel's own: the window in front is the one an open puts back in front.
    WinInfo::bringToFront(notes);
    platform::NotificationCenter::workspaceCenter().post(bus::panelChangedNotification);
    runUntilIdle();
    EXPECT_EQ(WorkspaceManager::currentWorkspace().arrangement.at(1).windows(),
              (std::vector<qvncore::PanelWindow>{
                  {notes, "org.example.Editor", "Window", stamp(notes)},
                  {viewer, "org.example.Viewer", "Window", stamp(viewer)}}));
}

TEST_F(WorkspaceListModelTest, LoadingAnArrangementPutsItsWindowsBackIntoTheirPanels) {
    startApp(501, "org.example.Editor");
    startApp(502, "org.example.Viewer");
    const CGRect elsewhere{{900, 500}, {400, 300}};
    const uint32_t editor = trackWindow(501, elsewhere);
    const uint32_t viewer = trackWindow(502, elsewhere);
    const uint32_t notes = trackWindow(501, elsewhere);
    const uint32_t stranger = trackWindow(502, elsewhere);
    // Live: one wide panel holding every window.
    makeArrangement({Rect(100, 100, 900, 600)});
    for (const uint32_t window : {stranger, notes, viewer, editor}) {
        PanInfo::setWindowID(slot(1), window);
        WinInfo::moveToRect(window, PanInfo::getPanInfo(slot(1)).getWindowCGRect(), true, true);
    }
    // Stored in this session: two panels. The stranger's number was kept for another
    // application's window, and one window has been closed since.
    const auto stamp = [](uint32_t window) {
        return PanelWindowRestore::shared().stampOf(window);
    };
    qvncore::Panel left(100, 100, 300, 600, "1");
    left.setWindows({{editor, "org.example.Editor", "Window", stamp(editor)},
                     {4242, "org.example.Closed", "Window", stamp(4242)}});
    qvncore::Panel right(422, 100, 300, 600, "2");
    right.setWindows({{viewer, "org.example.Viewer", "Window", stamp(viewer)},
                      {notes, "org.example.Editor", "Window", stamp(notes)},
                      {stranger, "org.example.Other", "Window", stamp(stranger)}});
    storeArrangement({left, right});

    model().syncWorkspaceData(true, false);

    ASSERT_EQ(PanInfo::getArrangementCount(), 2);
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), editor);
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), viewer) << "the panel's own window ends in front";
    const std::vector<unsigned int> tray = PanInfo::getTray(slot(2));
    EXPECT_EQ(std::count(tray.begin(), tray.end(), notes), 1);
    EXPECT_EQ(std::count(tray.begin(), tray.end(), stranger), 0);
    EXPECT_EQ(liveFrame(editor), PanInfo::getPanInfo(slot(1)).getWindowCGRect());
    EXPECT_EQ(liveFrame(viewer), PanInfo::getPanInfo(slot(2)).getWindowCGRect());
    EXPECT_EQ(liveFrame(notes), PanInfo::getPanInfo(slot(2)).getWindowCGRect());
    EXPECT_EQ(liveFrame(stranger), elsewhere) << "back where it was before the panels";
}

// The window scan stamps every window it finds in an order of its own; the load that puts a
// panel's windows back makes the panel's own window the one it counts as in front (the one it
// raises), so the session taken from it keeps that window in front as it was stored.
TEST_F(WorkspaceListModelTest, ALoadPutsThePanelsOwnWindowInFrontOfItsTray) {
    startApp(501, "org.example.Editor");
    startApp(502, "org.example.Viewer");
    const CGRect elsewhere{{900, 500}, {400, 300}};
    const uint32_t viewer = trackWindow(502, elsewhere);
    const uint32_t notes = trackWindow(501, elsewhere);
    const uint32_t sketch = trackWindow(501, elsewhere);
    WinInfo::bringToFront(viewer);
    WinInfo::bringToFront(sketch);
    WinInfo::bringToFront(notes);
    const auto stamp = [](uint32_t window) {
        return PanelWindowRestore::shared().stampOf(window);
    };
    qvncore::Panel only(100, 100, 300, 600, "1");
    only.setWindows({{viewer, "org.example.Viewer", "Window", stamp(viewer)},
                     {notes, "org.example.Editor", "Window", stamp(notes)},
                     {sketch, "org.example.Editor", "Window", stamp(sketch)}});
    storeArrangement({only});

    model().syncWorkspaceData(true, false);
    runUntilIdle();

    EXPECT_EQ(PanInfo::getWindowID(slot(1)), viewer);
    EXPECT_EQ(PanInfo::getActiveWindowID(slot(1)), viewer);
    const auto arrangement = WorkspaceManager::currentWorkspace().arrangement;
    ASSERT_EQ(arrangement.size(), 1u);
    std::vector<uint32_t> kept;
    for (const qvncore::PanelWindow& window : arrangement[0].windows()) {
        kept.push_back(window.number);
    }
    EXPECT_EQ(kept, (std::vector<uint32_t>{viewer, notes, sketch})) << "the session is what it was";
    EXPECT_EQ(arrangement[0].windows(), only.windows());
}

// A workspace saved in an earlier session: the numbers it kept name no window now (or other
// applications' windows), so each panel takes a window of the application it held, the one whose
// title comes closest; every other window stays where it is, also when a window scan registers
// it only after the open, and a panel whose window is not open waits for it.
TEST_F(WorkspaceListModelTest, AWorkspaceOfAnEarlierSessionTakesItsApplicationsWindowsByTitle) {
    startApp(501, "org.example.Editor");
    startApp(502, "org.example.Viewer");
    startApp(503, "org.example.Clock");
    const auto titled = [](int32_t pid, CGRect frame, const std::string& title) {
        const uint32_t window = trackWindow(pid, frame);
        WinInfo::setTitle(window, title);
        return window;
    };
    // Every window lies over the first panel, where a pass of loose windows would pull it.
    const CGRect over1{{120, 150}, {240, 300}};
    const uint32_t notes = titled(501, over1, "notes.txt - Editor");
    const uint32_t source = titled(501, over1, "main.cpp - Editor");
    const uint32_t viewer = titled(502, over1, "Photo");
    WindowSuckManager::shared();
    // Stored by an earlier run, whose numbers now name other windows or none: the editor's is
    // the notes window's now, the terminal's the viewer's.
    const std::string earlier = "an earlier session";
    qvncore::Panel first(100, 100, 300, 600, "1");
    first.setWindows({{notes, "org.example.Editor", "main.cpp – Editor (2)", earlier}});
    qvncore::Panel second(422, 100, 300, 600, "2");
    second.setWindows({{notes + 100, "org.example.Viewer", "Photo", earlier}});
    qvncore::Panel third(744, 100, 300, 600, "3");
    third.setWindows({{viewer, "org.example.Terminal", "bash", earlier}});
    storeArrangement({first, second, third});

    model().syncWorkspaceData(true, false);
    runUntilIdle();

    ASSERT_EQ(PanInfo::getArrangementCount(), 3);
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), source) << "the closest title of the application";
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), viewer);
    EXPECT_EQ(PanInfo::getWindowID(slot(3)), 0u) << "its application has no window open";
    EXPECT_TRUE(PanInfo::getTray(slot(3)).empty());
    EXPECT_EQ(liveFrame(notes), over1);

    // A window that was open all along, registered only now by the first window scan.
    const uint32_t clock = titled(503, over1, "Clock");
    platform::NotificationCenter::workspaceCenter().post(bus::windowCreatedNotification);
    runUntilIdle();
    EXPECT_EQ(liveFrame(clock), over1) << "in no panel of the workspace: it stays where it is";
    EXPECT_EQ(liveFrame(notes), over1);
    EXPECT_EQ(PanInfo::getTray(slot(1)), (std::vector<unsigned int>{source}));

    // The awaited application's window, opened after the workspace, goes into its panel.
    startApp(504, "org.example.Terminal");
    const uint32_t terminal = titled(504, {{900, 500}, {300, 200}}, "bash");
    platform::NotificationCenter::workspaceCenter().post(
        bus::windowCreatedNotification, {},
        {{bus::keys::window, QVariant::fromValue<uint32_t>(terminal)}});
    runUntilIdle();
    EXPECT_EQ(PanInfo::getWindowID(slot(3)), terminal);
    EXPECT_EQ(liveFrame(terminal), PanInfo::getPanInfo(slot(3)).getWindowCGRect());

    // Changing the arrangement by hand takes the loose windows in again, as always.
    platform::NotificationCenter::workspaceCenter().post(bus::panelArrangementNotification);
    runUntilIdle();
    EXPECT_NE(liveFrame(clock), over1);
}

// Within the session that stored it, a number is the window: when that window has been closed,
// another window of the same application does not take its place.
TEST_F(WorkspaceListModelTest, InTheSameSessionAClosedWindowsPanelStaysEmpty) {
    startApp(501, "org.example.Editor");
    const CGRect elsewhere{{900, 500}, {400, 300}};
    const uint32_t open = trackWindow(501, elsewhere);
    WinInfo::setTitle(open, "main.cpp - Editor");
    qvncore::Panel only(100, 100, 300, 600, "1");
    only.setWindows({{open + 1, "org.example.Editor", "main.cpp - Editor",
                      PanelWindowRestore::shared().session()}});
    storeArrangement({only});

    model().syncWorkspaceData(true, false);
    runUntilIdle();

    EXPECT_EQ(PanInfo::getWindowID(slot(1)), 0u);
    EXPECT_EQ(liveFrame(open), elsewhere);
}

// A number names the window it was given to for as long as that window lives, whatever its
// title becomes; the window system gives a closed client's numbers to later clients, and such a
// client's window (of the same application, with the same number) is not the one the panel
// held: that panel stays empty and the window stays where it is.
TEST_F(WorkspaceListModelTest, InTheSameSessionANumberGivenToALaterClientIsAnotherWindow) {
    startApp(501, "org.example.Terminal");
    startApp(502, "org.example.Terminal");
    const CGRect elsewhere{{900, 500}, {400, 300}};
    const uint32_t kept = trackWindow(501, elsewhere);
    const uint32_t closed = trackWindow(502, elsewhere);
    WinInfo::setTitle(kept, "Alpha");
    WinInfo::setTitle(closed, "Bravo");
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600)});
    PanInfo::setWindowID(slot(1), kept);
    PanInfo::setWindowID(slot(2), closed);
    model();
    platform::NotificationCenter::workspaceCenter().post(bus::panelChangedNotification);
    runUntilIdle();
    const auto stored = WorkspaceManager::currentWorkspace().arrangement;
    ASSERT_EQ(stored.size(), 2u);

    // The second window's client ends, and the next client of the application gets its number.
    desktop().terminateApplication(502);
    WinInfo::eraseContainerEntry(closed);
    startApp(503, "org.example.Terminal");
    const uint32_t later = trackWindow(503, elsewhere, closed);
    ASSERT_EQ(later, closed) << "the later client has the number";
    WinInfo::setTitle(later, "Bravo");
    WinInfo::setTitle(kept, "Alpha: ~/src");
    storeArrangement(stored);

    model().syncWorkspaceData(true, false);
    runUntilIdle();

    EXPECT_EQ(PanInfo::getWindowID(slot(1)), kept) << "the window itself, retitled";
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), 0u);
    EXPECT_TRUE(PanInfo::getTray(slot(2)).empty());
    EXPECT_EQ(liveFrame(later), elsewhere);
}

// What the load of an opened workspace puts in place belongs to that workspace: the windows it
// put back are kept with it as they are now, not dropped as a late edit of the one left.
TEST_F(WorkspaceListModelTest, TheOpenedWorkspaceKeepsTheWindowsItsLoadPutBack) {
    startApp(501, "org.example.Editor");
    const uint32_t editor = trackWindow(501, {{900, 500}, {400, 300}});
    WinInfo::setTitle(editor, "main.cpp - Editor");
    qvncore::Panel stored(100, 100, 300, 600, "1");
    stored.setWindows(
        {{editor + 7, "org.example.Editor", "main.cpp - Editor", "an earlier session"}});
    storeArrangement({stored});
    ASSERT_TRUE(WorkspaceManager::save().empty());
    const std::string saved = WorkspaceManager::currentWorkspace().id;
    ASSERT_TRUE(WorkspaceManager::newSession());
    model().syncWorkspaceData(true, true);

    ASSERT_TRUE(run(model().open(saved)));

    ASSERT_EQ(PanInfo::getWindowID(slot(1)), editor);
    const auto arrangement = WorkspaceManager::currentWorkspace().arrangement;
    ASSERT_EQ(arrangement.size(), 1u);
    EXPECT_EQ(arrangement[0].windows(),
              (std::vector<qvncore::PanelWindow>{{editor, "org.example.Editor", "main.cpp - Editor",
                                                  PanelWindowRestore::shared().stampOf(editor)}}));
    EXPECT_FALSE(log().contains("came after it stopped being the current one"));
}

TEST_F(WorkspaceListModelTest, AnEmptyStoredArrangementStillRedrawsAndAnnounces) {
    makeArrangement({Rect(100, 100, 300, 600)});
    BusRecorder recorder;
    background().calls.clear();
    model().syncWorkspaceData(true, false);
    EXPECT_EQ(PanInfo::getArrangementCount(), 0);
    EXPECT_TRUE(PanelResizeMonitor::arrangement().original.empty());
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 1);
    EXPECT_EQ(recorder.count(bus::panelChangedNotification), 1);
}

TEST_F(WorkspaceListModelTest, ChangesOfTheLiveArrangementReachTheCoresSession) {
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600), Rect(744, 100, 300, 600)});
    PanInfo::eraseContainerEntry(slot(2)); // slot 2 not registered: skipped
    model();                               // observes the bus from now on
    platform::NotificationCenter::workspaceCenter().post(bus::panelChangedNotification);
    runUntilIdle();
    const auto stored = WorkspaceManager::currentWorkspace().arrangement;
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], qvncore::Panel(100, 100, 300, 600, std::to_string(slot(1))));
    EXPECT_EQ(stored[1], qvncore::Panel(744, 100, 300, 600, std::to_string(slot(3))));
    ASSERT_TRUE(WorkspaceManager::currentWorkspace().modified);
}

TEST_F(WorkspaceListModelTest, WithThePanelFeatureOffTheDesktopIsLeftAlone) {
    for (auto state :
         {qvncore::FeatureFlag::State::disabled, qvncore::FeatureFlag::State::hidden}) {
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels, state);
        makeArrangement({Rect(100, 100, 300, 600)});
        BackgroundLayerController::shared().dimStepper.setCurrentStep(12);
        WorkspaceManager::updateCurrentWorkspace([](qvncore::Workspace& w) {
            w.setSetting<int>(qvncore::WorkspaceSetting::dimLevel, 80);
            w.setArrangement({});
        });
        BusRecorder recorder;
        background().calls.clear();
        model().syncWorkspaceData(true, true);
        platform::NotificationCenter::workspaceCenter().post(bus::panelChangedNotification);
        EXPECT_EQ(PanInfo::getArrangementCount(), 1);
        EXPECT_EQ(BackgroundLayerController::shared().dimStepper.currentStep(), 12);
        EXPECT_TRUE(background().calls.empty());
        EXPECT_TRUE(WorkspaceManager::currentWorkspace().arrangement.empty());
        EXPECT_EQ(recorder.count(bus::panelChangedNotification), 1) << "only the test's own post";
    }
}

TEST_F(WorkspaceListModelTest, ValidNamesAndTagToggles) {
    model().setNameTextField(" \n\t ");
    EXPECT_FALSE(model().hasValidName());
    model().setNameTextField(" a ");
    EXPECT_TRUE(model().hasValidName());

    QSignalSpy tags(&model(), &WorkspacesTabViewModel::selectedTagsChanged);
    model().toggleTag("Work");
    model().toggleTag("home");
    model().toggleTag("Work");
    EXPECT_EQ(model().selectedTags(), (QSet<QString>{"home"}));
    EXPECT_EQ(tags.count(), 3);
    // One tag however it is spelled: the decomposed "café" toggles the composed one off.
    model().toggleTag(QString::fromUtf8("caf\xC3\xA9"));
    model().toggleTag(QString::fromUtf8("cafe\xCC\x81"));
    EXPECT_EQ(model().selectedTags(), (QSet<QString>{"home"}));

    model().showNewWorkspaceDialog();
    model().showCopyWorkspaceDialog();
    model().showSaveWorkspaceDialog();
    EXPECT_TRUE(model().isNewWorkspaceDialogActive());
    EXPECT_TRUE(model().isCopyWorkspaceDialogActive());
    EXPECT_TRUE(model().isSaveWorkspaceDialogActive());
}

} // namespace
} // namespace quorvane::workspaces
