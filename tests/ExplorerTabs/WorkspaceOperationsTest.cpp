#include "ExplorerTabs/StoreAttempts.h"
#include "ExplorerTabs/ValidationAlertPresenter.h"
#include "ExplorerTabs/WorkspaceListTest.h"
#include "Managers/MenuBarServices.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/ManualClock.h"
#include "platform/sim/SimulatedDesktop.h"
#include "qvncore/Core.h"
#include "qvncore/Database.h"
#include "qvncore/Settings.h"
#include "support/FullDisk.h"
#include "support/RecordingExplorer.h"

#include <QSignalSpy>

#include <sqlite3.h>

#include <filesystem>
#include <functional>

namespace quorvane::workspaces {
namespace {

namespace bus = qvnshared::notifications;
using quorvane::testing::FullDisk;

class WorkspaceOperationsTest : public WorkspaceListTest {
protected:
    bool logMentions(const std::string& part) {
        for (const auto& text : log().texts()) {
            if (text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Another program holds the core's database until the returned handle closes.
    sqlite3* lockDatabase() {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(databaseFile().c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS o (x)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        return other;
    }
    static void unlock(sqlite3* other) {
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }

    std::filesystem::path databaseFile() const {
        return std::filesystem::path(applicationSupportPath()) / "qvncore.sqlite";
    }

    // The store's whole wait for another program's lock, on the manual clock.
    static double storeWait() { return qvncore::Database::busyTimeout() / 1000.0; }

    // Runs an operation on the manual clock through the store's whole wait and answers its
    // result.
    template <class Task> static bool runThroughStoreWait(Task task) {
        std::optional<bool> result;
        platform::startDetached(collect(std::move(task), &result), "test operation");
        runUntilIdle();
        advance(storeWait() + storeattempts::kRetryInterval);
        runUntilIdle();
        EXPECT_TRUE(result.has_value()) << "the operation did not finish";
        return result.value_or(false);
    }
};

TEST_F(WorkspaceOperationsTest, UniqueNamesCountUpFromTheBase) {
    auto records = [](std::vector<QString> names) {
        std::vector<WorkspaceData> out;
        for (auto& name : names) {
            WorkspaceData w;
            w.name = name;
            out.push_back(w);
        }
        return out;
    };
    struct Case {
        std::vector<QString> existing;
        QString expected;
    };
    const Case cases[] = {
        {{}, "New Workspace"},
        {{"new workspace"}, "New Workspace"}, // case counts
        {{"New Workspace"}, "New Workspace 1"},
        {{"New Workspace", "New Workspace 1"}, "New Workspace 2"},
        {{"New Workspace", "New Workspace 2"}, "New Workspace 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkspacesTabViewModel::generateUniqueWorkspaceName(records(c.existing),
                                                                      "New Workspace"),
                  c.expected);
    }
    // Canonically equivalent spellings are one name.
    EXPECT_EQ(WorkspacesTabViewModel::generateUniqueWorkspaceName(
                  records({QString::fromUtf8("Cafe\xCC\x81")}), QString::fromUtf8("Caf\xC3\xA9")),
              QString::fromUtf8("Caf\xC3\xA9 1"));
}

TEST_F(WorkspaceOperationsTest, SavingWithoutANameTakesTheNextFreeOneAndReplacesItsEntry) {
    saveNew("New Workspace");
    saveNew("New Workspace 1");
    ASSERT_TRUE(WorkspaceManager::newSession());
    model().syncWorkspaceData(false, true);
    model().setNameTextField("   ");
    model().setTags({"t1"});
    AudioPlayer::clearPlayedSounds();
    QSignalSpy notices(&model(), &WorkspacesTabViewModel::nameTextFieldChanged);

    ASSERT_TRUE(run(model().saveCurrentWorkspace()));
    EXPECT_EQ(model().nameTextField(), "New Workspace 2");
    EXPECT_EQ(names(model().workspaces()),
              (std::vector<QString>{"New Workspace", "New Workspace 1", "New Workspace 2"}));
    EXPECT_EQ(model().workspaces().back().tags, (QStringList{"t1"}));
    EXPECT_TRUE(model().isCurrentWorkspaceSaved());
    EXPECT_TRUE(sounds().empty()) << "the caller sounds the save, each road its own way";

    model().setNameTextField("Renamed");
    ASSERT_TRUE(run(model().saveCurrentWorkspace()));
    EXPECT_EQ(names(model().workspaces()),
              (std::vector<QString>{"New Workspace", "New Workspace 1", "Renamed"}));
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 3);
}

TEST_F(WorkspaceOperationsTest, SavingStoresTheDimLevelAndTheLiveArrangement) {
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600)});
    BackgroundLayerController::shared().dimStepper.setCurrentStep(35);
    model().setNameTextField("Desk");
    ASSERT_TRUE(run(model().saveCurrentWorkspace()));
    const auto saved = WorkspaceManager::getWorkspace(model().currentWorkspaceId());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->setting<int>(qvncore::WorkspaceSetting::dimLevel, 0), 35);
    ASSERT_EQ(saved->arrangement.size(), 2u);
    EXPECT_EQ(saved->arrangement[1], qvncore::Panel(422, 100, 300, 600, std::to_string(slot(2))));
}

TEST_F(WorkspaceOperationsTest, WithThePanelFeatureOffSavingStoresNoDimLevelNorArrangement) {
    panelFeature(false);
    makeArrangement({Rect(100, 100, 300, 600)});
    BackgroundLayerController::shared().dimStepper.setCurrentStep(35);
    BusRecorder recorder;
    ASSERT_TRUE(run(model().saveCurrentWorkspace()));
    ASSERT_TRUE(run(model().createNew(std::nullopt)));
    const auto saved = WorkspaceManager::getWorkspace(model().workspaces().front().id);
    EXPECT_TRUE(saved->configuration().values().empty());
    EXPECT_TRUE(saved->arrangement.empty());
    EXPECT_EQ(recorder.count(bus::panelArrangementNotification), 0);
}

TEST_F(WorkspaceOperationsTest, AFailedSaveShowsTheAlertAndLeavesTheListAndSoundAlone) {
    saveNew("Kept");
    std::vector<std::pair<QString, qvncore::Validation>> shown;
    ValidationAlertPresenter::install(
        [&](const qvncore::Validation& validation, const QString& title) {
            shown.emplace_back(title, validation);
        });
    sqlite3* other = lockDatabase();
    AudioPlayer::clearPlayedSounds();
    model().setNameTextField("Attempt");

    EXPECT_FALSE(runThroughStoreWait(model().saveCurrentWorkspace()));
    unlock(other);

    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"Kept"}));
    EXPECT_TRUE(sounds().empty());
    ASSERT_EQ(shown.size(), 1u);
    // Titled by what failed: no value was wrong, the store refused the save.
    EXPECT_EQ(shown[0].first, "Workspace Not Saved");
    EXPECT_EQ(shown[0].second.count(qvncore::WorkspaceSetting::storage), 1u) << "shown as Saving";
    EXPECT_TRUE(logMentions("Failed to save workspace: Attempt"));
}

// The saved workspaces' names in the store's file as a second reader finds them, after checking
// that the file is whole; "damaged" when it is not.
std::vector<std::string> namesOnDisk(const std::filesystem::path& file) {
    sqlite3* reader = nullptr;
    std::vector<std::string> names;
    if (sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(reader, "PRAGMA integrity_check", -1, &check, nullptr);
        const bool whole =
            sqlite3_step(check) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(reader, "SELECT name FROM workspaces ORDER BY position", -1, &select,
                           nullptr);
        while (whole && sqlite3_step(select) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        }
        sqlite3_finalize(select);
        if (!whole) {
            names = {"damaged"};
        }
    }
    sqlite3_close(reader);
    return names;
}

TEST_F(WorkspaceOperationsTest, ADiskThatFillsUpFailsSavesVisiblyAndTheyWorkAgainWithSpace) {
    saveNew("Kept");
    std::vector<qvncore::Validation> shown;
    ValidationAlertPresenter::install([&](const qvncore::Validation& validation, const QString&) {
        shown.push_back(validation);
    });
    QSignalSpy failures(&model(), &WorkspacesTabViewModel::operationFailed);
    AudioPlayer::clearPlayedSounds();
    {
        FullDisk full;
        ASSERT_TRUE(full.active());
        model().setNameTextField("Renamed");
        EXPECT_FALSE(run(model().saveCurrentWorkspace()));
        EXPECT_FALSE(run(model().saveAs("Copy")));
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].count(qvncore::WorkspaceSetting::storage), 1u);
    EXPECT_EQ(failures.count(), 1) << "the copy";
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"Kept"}));
    EXPECT_EQ(WorkspaceManager::savedWorkspaceNames(), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(namesOnDisk(databaseFile()), (std::vector<std::string>{"Kept"}));

    // Space again: the same connection writes as before.
    model().setNameTextField("Renamed");
    EXPECT_TRUE(run(model().saveCurrentWorkspace()));
    EXPECT_TRUE(run(model().saveAs("Copy")));
    EXPECT_TRUE(sounds().empty()) << "the callers sound a save";
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(namesOnDisk(databaseFile()), (std::vector<std::string>{"Renamed", "Copy"}));
    restartCore();
    EXPECT_EQ(WorkspaceManager::savedWorkspaceNames(),
              (std::vector<std::string>{"Renamed", "Copy"}));
}

TEST_F(WorkspaceOperationsTest, ADiskFullAtTheFirstStartFailsSavesVisiblyUntilItHasSpace) {
    qvncore::Core::deinit();
    std::filesystem::remove_all(applicationSupportPath());
    std::vector<std::string> errors;
    std::vector<qvncore::Validation> shown;
    ValidationAlertPresenter::install([&](const qvncore::Validation& validation, const QString&) {
        shown.push_back(validation);
    });
    {
        FullDisk full;
        ASSERT_TRUE(full.active());
        ASSERT_TRUE(qvncore::Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
        qvncore::Core::onSystemErrorC(
            [](void* context, const char* message, bool) {
                static_cast<std::vector<std::string>*>(context)->push_back(message);
            },
            &errors);
        EXPECT_FALSE(WorkspaceManager::isStored());
        AudioPlayer::clearPlayedSounds();
        model().setNameTextField("Lost");
        EXPECT_FALSE(run(model().saveCurrentWorkspace()));
        // Still full when the store is tried again.
        advance(qvncore::Core::kStoreReopenInterval);
        runUntilIdle();
        EXPECT_FALSE(WorkspaceManager::isStored());
    }
    ASSERT_EQ(errors.size(), 1u) << "the memory-only run is said to the user once";
    EXPECT_NE(errors[0].find("full"), std::string::npos) << errors[0];
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].count(qvncore::WorkspaceSetting::storage), 1u);
    EXPECT_TRUE(sounds().empty());
    EXPECT_TRUE(model().workspaces().empty());
    EXPECT_TRUE(namesOnDisk(databaseFile()).empty());

    advance(qvncore::Core::kStoreReopenInterval);
    runUntilIdle();
    ASSERT_TRUE(WorkspaceManager::isStored()) << "opened once the disk has space";
    EXPECT_TRUE(run(model().saveCurrentWorkspace()));
    EXPECT_TRUE(sounds().empty()) << "the callers sound a save";
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(namesOnDisk(databaseFile()), (std::vector<std::string>{"Lost"}));
}

TEST_F(WorkspaceOperationsTest, ALockedStoreIsWaitedForOnTheClockAndTheOperationEndsWhenItGoes) {
    makeArrangement({Rect(100, 100, 300, 600)});
    const std::string one = saveNew("One panel");
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600), Rect(744, 100, 300, 600)});
    const std::string three = saveNew("Three panels");
    qvncore::Settings::settings().write<bool>("IsFirstSaveCompleted", true);

    struct Case {
        const char* name;
        std::function<QCoro::Task<bool>()> start;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"save",
         [] {
             model().setNameTextField("Three renamed");
             return model().saveCurrentWorkspace();
         },
         [&] {
             EXPECT_EQ(WorkspaceManager::getWorkspace(three)->name, "Three renamed");
         }},
        {"open", [&] { return model().open(one); },
         [&] {
             EXPECT_EQ(WorkspaceManager::lastOpenedWorkspaceId(), one);
         }},
        {"delete", [&] { return model().deleteWorkspace(three); },
         [&] {
             EXPECT_FALSE(WorkspaceManager::getWorkspace(three));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run(model().open(three)));
        AudioPlayer::clearPlayedSounds();
        QSignalSpy failures(&model(), &WorkspacesTabViewModel::operationFailed);
        sqlite3* other = lockDatabase();

        std::optional<bool> result;
        platform::startDetached(collect(c.start(), &result), c.name);
        runUntilIdle();
        advance(storeWait() / 2);
        // Waiting: the main thread went on, the core still holds the workspace being left.
        EXPECT_FALSE(result.has_value());
        EXPECT_TRUE(model().isOperationInProgress());
        EXPECT_EQ(WorkspaceManager::currentWorkspace().id, three);
        EXPECT_TRUE(sounds().empty());
        EXPECT_EQ(failures.count(), 0);

        unlock(other);
        advance(storeattempts::kRetryInterval);
        runUntilIdle();
        ASSERT_EQ(result, true);
        EXPECT_EQ(failures.count(), 0);
        restartCore(); // what reached the disk
        c.check();
        model().syncWorkspaceData(true, true);
    }
}

TEST_F(WorkspaceOperationsTest, AStoreLockedThroughTheWholeWaitFailsTheOperationVisibly) {
    const std::string a = saveNew("A");
    const std::string b = saveNew("B");
    QSignalSpy failures(&model(), &WorkspacesTabViewModel::operationFailed);
    sqlite3* other = lockDatabase();

    EXPECT_FALSE(runThroughStoreWait(model().open(a)));
    EXPECT_FALSE(runThroughStoreWait(model().deleteWorkspace(a)));
    unlock(other);

    EXPECT_EQ(failures.count(), 2);
    EXPECT_EQ(WorkspaceManager::currentWorkspace().id, b);
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"A", "B"}));
    EXPECT_TRUE(logMentions("another program kept the database locked"));
    restartCore();
    EXPECT_EQ(WorkspaceManager::savedWorkspaceNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(WorkspaceManager::lastOpenedWorkspaceId(), b);
}

TEST_F(WorkspaceOperationsTest, EditsWhileASaveWaitsForTheStoreAreSavedWithIt) {
    makeArrangement({Rect(100, 100, 300, 600)});
    const std::string id = saveNew("Desk");
    sqlite3* other = lockDatabase();
    std::optional<bool> saved;
    platform::startDetached(collect(model().saveCurrentWorkspace(), &saved), "save");
    runUntilIdle();
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600)});
    platform::NotificationCenter::workspaceCenter().post(bus::panelChangedNotification);
    runUntilIdle();
    EXPECT_FALSE(saved.has_value());

    unlock(other);
    advance(storeattempts::kRetryInterval);
    runUntilIdle();
    ASSERT_EQ(saved, true);
    restartCore();
    EXPECT_EQ(WorkspaceManager::getWorkspace(id)->arrangement.size(), 2u);
}

TEST_F(WorkspaceOperationsTest, DuplicatingNamesTheCopyAndAppendsItOnce) {
    WorkspaceManager::updateCurrentWorkspace([](qvncore::Workspace& w) { w.name = " Desk "; });
    model().syncWorkspaceData(false, true);
    model().setTags({"copied"});
    ASSERT_TRUE(run(model().saveAs(std::nullopt)));
    EXPECT_EQ(model().workspaces().back().name, "Copy of  Desk ");
    EXPECT_EQ(model().workspaces().back().tags, (QStringList{"copied"}));
    ASSERT_TRUE(run(model().saveAs(QString("  Spaced  "), QStringList{"ignored"})));
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"Copy of  Desk ", "Spaced"}));
    EXPECT_EQ(model().workspaces().back().tags, (QStringList{"copied"}));
    EXPECT_EQ(model().workspaces().back().id, model().currentWorkspaceId());
}

// A copy made while the desktop is dimmed at some level opens at that level again, also after
// another workspace was opened at another level.
TEST_F(WorkspaceOperationsTest, ADuplicateKeepsTheDimLevelAndOpensAtIt) {
    auto& stepper = BackgroundLayerController::shared().dimStepper;
    stepper.setCurrentStep(70);
    const std::string other = saveNew("Other");
    stepper.setCurrentStep(33);
    ASSERT_TRUE(run(model().saveAs(QString("Copy"))));
    const std::string copy = model().currentWorkspaceId();
    EXPECT_EQ(stepper.currentStep(), 33) << "duplicating leaves the desktop as it is";
    EXPECT_EQ(
        WorkspaceManager::getWorkspace(copy)->setting<int>(qvncore::WorkspaceSetting::dimLevel, -1),
        33);

    ASSERT_TRUE(run(model().open(other)));
    EXPECT_EQ(stepper.currentStep(), 70);
    ASSERT_TRUE(run(model().open(copy)));
    EXPECT_EQ(stepper.currentStep(), 33);
    restartCore();
    EXPECT_EQ(
        WorkspaceManager::getWorkspace(copy)->setting<int>(qvncore::WorkspaceSetting::dimLevel, -1),
        33)
        << "stored for good";
}

TEST_F(WorkspaceOperationsTest, AFailedDuplicateIsReportedAndAppendsNothing) {
    saveNew("A");
    sqlite3* other = lockDatabase();
    QSignalSpy failures(&model(), &WorkspacesTabViewModel::operationFailed);
    EXPECT_FALSE(runThroughStoreWait(model().saveAs(QString("B"))));
    unlock(other);
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"A"}));
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(logMentions("Failed to save workspace as a copy: B"));
}

TEST_F(WorkspaceOperationsTest, CreatingStartsAFreshSavedWorkspaceWithTwoPanelsAsked) {
    makeArrangement({Rect(100, 100, 300, 600)});
    saveNew("Old");
    BusRecorder recorder;
    const auto explorer = quorvane::testing::RecordingExplorer::connect();
    ASSERT_TRUE(run(model().createNew(QString("  Fresh  "))));
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"Old", "Fresh"}));
    EXPECT_EQ(model().nameTextField(), "Fresh");
    EXPECT_EQ(explorer->hides, 1);
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{bus::panelArrangementNotification,
                                                          bus::panelChangedNotification}));
    EXPECT_EQ(recorder.posts[0].userInfo.value(bus::keys::panels).toInt(), 2);
    // The fresh workspace holds no arrangement: the panels are gone until the layer adds two.
    EXPECT_EQ(PanInfo::getArrangementCount(), 0);
}

TEST_F(WorkspaceOperationsTest, OpeningStoresAMissingScreenshotOfTheWorkspaceBeingLeft) {
    // Saved while the desktop could not be recorded: neither has a screenshot.
    platform::sim::SimulatedDesktop::shared().setScreenRecordingAllowed(false);
    const std::string a = saveNew("A");
    const std::string b = saveNew("B");
    ASSERT_FALSE(WorkspaceManager::getWorkspace(b)->getScreenshot());
    platform::sim::SimulatedDesktop::shared().setScreenRecordingAllowed(true);
    const QUuid trigger = model().workspaceListRefreshTrigger();
    const auto explorer = quorvane::testing::RecordingExplorer::connect();

    ASSERT_TRUE(run(model().open(a)));

    EXPECT_GT(WorkspaceManager::getWorkspace(b)->getScreenshot()->bufferInfo().second, 0);
    EXPECT_EQ(model().currentWorkspaceId(), a);
    EXPECT_EQ(model().nameTextField(), "A");
    EXPECT_EQ(model().workspaces().front().numTimesOpened, 2) << "its first save and this opening";
    EXPECT_NE(model().workspaceListRefreshTrigger(), trigger);
    EXPECT_EQ(explorer->hides, 1);
    EXPECT_TRUE(sounds().empty() || sounds().back() != workspaceSound(29)) << "no sound here";
}

TEST_F(WorkspaceOperationsTest, OpeningAWorkspaceTheListDoesNotShowRenewsNoTrigger) {
    const std::string a = saveNew("A");
    model().setWorkspaces({}); // the list is behind the core
    const QUuid trigger = model().workspaceListRefreshTrigger();
    ASSERT_TRUE(run(model().open(a)));
    EXPECT_EQ(model().currentWorkspaceId(), a);
    EXPECT_EQ(model().workspaceListRefreshTrigger(), trigger);
}

TEST_F(WorkspaceOperationsTest, AFailedOpenIsReportedAndChangesNothing) {
    const std::string a = saveNew("A");
    QSignalSpy failures(&model(), &WorkspacesTabViewModel::operationFailed);
    const auto explorer = quorvane::testing::RecordingExplorer::connect();
    EXPECT_FALSE(run(model().open("no-such-id")));
    EXPECT_EQ(model().currentWorkspaceId(), a);
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(explorer->hides, 0);
    EXPECT_TRUE(logMentions("Failed to open workspace: no-such-id"));
}

TEST_F(WorkspaceOperationsTest, OpeningLoadsTheWorkspacesPanelsAndAnnouncesThem) {
    makeArrangement({Rect(100, 100, 300, 600)});
    const std::string one = saveNew("One panel");
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600), Rect(744, 100, 300, 600)});
    saveNew("Three panels");
    BusRecorder recorder;
    ASSERT_TRUE(run(model().open(one)));
    EXPECT_EQ(PanInfo::getArrangementCount(), 1);
    EXPECT_EQ(recorder.count(bus::panelChangedNotification), 1);
}

TEST_F(WorkspaceOperationsTest, EditsMadeWhileAnOpenRunsStayWithTheWorkspaceBeingLeft) {
    makeArrangement({Rect(100, 100, 300, 600)});
    const std::string one = saveNew("One panel");
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600), Rect(744, 100, 300, 600)});
    const std::string three = saveNew("Three panels");

    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a panel change",
         [] {
             platform::NotificationCenter::workspaceCenter().post(bus::panelChangedNotification);
         }},
        {"a tag added",
         [] {
             platform::dispatch::MainQueue::async([] {
                 model().setTagsTextField("late");
                 model().addTag();
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run(model().open(three)));
        std::optional<bool> opened;
        // The core's work is queued first, the edit after it, the model's follow-up last.
        platform::startDetached(collect(model().open(one), &opened), "open");
        c.edit();
        runUntilIdle();
        ASSERT_EQ(opened, true);
        const auto current = WorkspaceManager::currentWorkspace();
        EXPECT_EQ(current.id, one);
        EXPECT_EQ(current.arrangement.size(), 1u);
        EXPECT_TRUE(current.tags.empty());
        EXPECT_EQ(PanInfo::getArrangementCount(), 1);
        ASSERT_TRUE(run(model().saveCurrentWorkspace()));
        EXPECT_EQ(WorkspaceManager::getWorkspace(one)->arrangement.size(), 1u);
        EXPECT_TRUE(WorkspaceManager::getWorkspace(one)->tags.empty());
        EXPECT_EQ(WorkspaceManager::getWorkspace(three)->arrangement.size(), 3u);
    }
}

TEST_F(WorkspaceOperationsTest, EditsMadeWhileTheCurrentWorkspaceIsDeletedDoNotReachTheFreshOne) {
    makeArrangement({Rect(100, 100, 300, 600), Rect(422, 100, 300, 600), Rect(744, 100, 300, 600)});
    saveNew("Kept");
    const std::string gone = saveNew("Three panels");
    std::optional<bool> deleted;
    // The core's work is queued first, the edits after it, the model's follow-up last.
    platform::startDetached(collect(model().deleteWorkspace(gone), &deleted), "delete");
    platform::NotificationCenter::workspaceCenter().post(bus::panelChangedNotification);
    platform::dispatch::MainQueue::async([] {
        model().setTagsTextField("late");
        model().addTag();
    });
    runUntilIdle();

    ASSERT_EQ(deleted, true);
    const auto current = WorkspaceManager::currentWorkspace();
    EXPECT_NE(current.id, gone);
    EXPECT_TRUE(current.arrangement.empty()) << "the fresh workspace keeps no arrangement";
    EXPECT_TRUE(current.tags.empty());
    EXPECT_EQ(PanInfo::getArrangementCount(), 0);
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"Kept"}));
}

TEST_F(WorkspaceOperationsTest, NextAndPreviousStopAtTheEndsSilently) {
    const std::string a = saveNew("A");
    const std::string b = saveNew("B");
    const auto explorer = quorvane::testing::RecordingExplorer::connect();
    AudioPlayer::clearPlayedSounds();

    model().nextWorkspace(); // B is the last
    EXPECT_EQ(model().currentWorkspaceId(), b);
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(explorer->hides, 0);

    model().previousWorkspace();
    EXPECT_EQ(model().currentWorkspaceId(), a);
    EXPECT_EQ(model().nameTextField(), "A");
    EXPECT_EQ(sounds(), (std::vector<AudioPlayer::Request>{workspaceSound(29)}));
    EXPECT_EQ(explorer->hides, 1);
    EXPECT_EQ(model().workspaces().front().numTimesOpened, 2) << "the list was refreshed";

    model().previousWorkspace(); // A is the first
    EXPECT_EQ(model().currentWorkspaceId(), a);
    EXPECT_EQ(sounds().size(), 1u);
}

TEST_F(WorkspaceOperationsTest, DeletingAnotherWorkspaceRemovesItsEntryOnly) {
    const std::string a = saveNew("A");
    model().setTags({"x"});
    const std::string b = saveNew("B");
    AudioPlayer::clearPlayedSounds();
    QSignalSpy menu(&model(), &WorkspacesTabViewModel::menuNeedsRebuild);
    ASSERT_TRUE(run(model().deleteWorkspace(a)));
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"B"}));
    EXPECT_EQ(model().currentWorkspaceId(), b);
    EXPECT_EQ(sounds(), (std::vector<AudioPlayer::Request>{explorerSound(11)}));
    EXPECT_EQ(menu.count(), 1);
    EXPECT_TRUE(log().contains("Successfully deleted workspace: " + a));
}

TEST_F(WorkspaceOperationsTest, DeletingTheCurrentWorkspaceRefreshesFromAFreshOne) {
    makeArrangement({Rect(100, 100, 300, 600)});
    saveNew("A");
    const std::string b = saveNew("B");
    BusRecorder recorder;
    ASSERT_TRUE(run(model().deleteWorkspace(b)));
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"A"}));
    EXPECT_NE(model().currentWorkspaceId(), b);
    EXPECT_EQ(model().nameTextField(), "");
    EXPECT_FALSE(model().isCurrentWorkspaceSaved());
    EXPECT_EQ(PanInfo::getArrangementCount(), 0) << "the fresh workspace's panels were loaded";
    // Then the desktop of a first start: the layer is asked for two panels, not left with none
    // and the whole screen dimmed.
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{bus::panelArrangementNotification,
                                                          bus::panelChangedNotification}));
    EXPECT_EQ(recorder.posts[0].userInfo.value(bus::keys::panels).toInt(), 2);
}

TEST_F(WorkspaceOperationsTest, AFailedDeleteOfTheCurrentWorkspaceStillFollowsTheNewSession) {
    // The list shows an entry for the current workspace that the core does not hold.
    WorkspaceData stale;
    stale.id = model().currentWorkspaceId();
    stale.name = "Stale";
    model().setWorkspaces({stale});
    model().setNameTextField("typed");

    EXPECT_FALSE(run(model().deleteWorkspace(stale.id)));

    EXPECT_TRUE(log().contains("Failed to delete workspace: " + stale.id));
    EXPECT_NE(model().currentWorkspaceId(), stale.id);
    EXPECT_TRUE(model().workspaces().empty()) << "refreshed from the core";
    EXPECT_EQ(model().nameTextField(), "");
}

TEST_F(WorkspaceOperationsTest, AFailedDeleteOfAnotherWorkspaceChangesNothing) {
    saveNew("A");
    WorkspaceData ghost;
    ghost.id = "ghost";
    std::vector<WorkspaceData> list = model().workspaces();
    list.push_back(ghost);
    model().setWorkspaces(list);
    AudioPlayer::clearPlayedSounds();
    EXPECT_FALSE(run(model().deleteWorkspace("ghost")));
    EXPECT_EQ(model().workspaces().size(), 2u);
    EXPECT_TRUE(sounds().empty());
    EXPECT_TRUE(log().contains("Failed to delete workspace: ghost"));
}

TEST_F(WorkspaceOperationsTest, EditingClosesTheSheetOnlyAfterTheCoreWroteIt) {
    const std::string a = saveNew("A");
    saveNew("B");
    const WorkspaceData record = model().workspaces().front();

    model().startEditingWorkspace(record);
    EXPECT_TRUE(model().isEditWorkspaceDialogActive());
    EXPECT_FALSE(run(model().saveEditedWorkspace(" \n ", {"t"})));
    EXPECT_TRUE(model().isEditWorkspaceDialogActive()) << "an empty name keeps the sheet open";

    platform::dispatch::ManualClock::advance(120);
    ASSERT_TRUE(run(model().saveEditedWorkspace(" Edited ", {"t1", "t2"})));
    EXPECT_FALSE(model().isEditWorkspaceDialogActive());
    EXPECT_FALSE(model().editingWorkspace());
    const WorkspaceData edited = model().workspaces().front();
    EXPECT_EQ(edited.name, " Edited ");
    EXPECT_EQ(edited.tags, (QStringList{"t1", "t2"}));
    EXPECT_EQ(WorkspaceData::relativeString(*edited.lastSaved), "just now");
    EXPECT_EQ(edited.numTimesOpened, record.numTimesOpened);
    EXPECT_EQ(WorkspaceManager::getWorkspace(a)->name, " Edited ");
    EXPECT_EQ(model().tagLeaderboard().size(), 2u);
}

TEST_F(WorkspaceOperationsTest, AFailedEditKeepsTheSheetOpenWithTheError) {
    const std::string a = saveNew("A");
    saveNew("B");
    model().startEditingWorkspace(model().workspaces().front());
    ASSERT_TRUE(WorkspaceManager::deleteWorkspace(a)); // gone behind the model's back

    EXPECT_FALSE(run(model().saveEditedWorkspace("New name", {})));
    EXPECT_TRUE(model().isEditWorkspaceDialogActive());
    EXPECT_TRUE(model().editingWorkspace());
    EXPECT_FALSE(model().editErrorMessage().isEmpty());
    EXPECT_EQ(model().workspaces().front().name, "A");

    model().cancelEditingWorkspace();
    EXPECT_TRUE(model().editErrorMessage().isEmpty());
}

TEST_F(WorkspaceOperationsTest, TagsOfTheCurrentWorkspaceWithTheirSounds) {
    model().setTagsTextField("  work ");
    model().addTag();
    model().setTagsTextField("work");
    model().addTag(); // already there: no sound, the field keeps its text
    model().removeTag("absent");
    EXPECT_EQ(model().tags(), (QStringList{"work"}));
    EXPECT_EQ(model().tagsTextField(), "work");
    EXPECT_EQ(sounds(), (std::vector<AudioPlayer::Request>{explorerSound(1), explorerSound(41)}));
    EXPECT_EQ(WorkspaceManager::currentWorkspace().tags, (std::vector<std::string>{"work"}));
    model().removeTag("work");
    EXPECT_TRUE(WorkspaceManager::currentWorkspace().tags.empty());

    // Canonically equivalent spellings are one tag.
    model().setTagsTextField(QString::fromUtf8("caf\xC3\xA9"));
    model().addTag();
    model().setTagsTextField(QString::fromUtf8("cafe\xCC\x81"));
    model().addTag();
    EXPECT_EQ(model().tags().size(), 1);
    model().removeTag(QString::fromUtf8("cafe\xCC\x81"));
    EXPECT_TRUE(model().tags().isEmpty());
}

TEST_F(WorkspaceOperationsTest, OperationsRunOneAtATimeInTheOrderAsked) {
    makeArrangement({Rect(100, 100, 300, 600)});
    saveNew("A");
    const std::string current = model().currentWorkspaceId();
    model().setNameTextField("A again");
    std::optional<bool> saved;
    std::optional<bool> deleted;
    // Asked together: the delete must not start before the save has finished.
    platform::startDetached(collect(model().saveCurrentWorkspace(), &saved), "save");
    EXPECT_TRUE(model().isOperationInProgress());
    platform::startDetached(collect(model().deleteWorkspace(current), &deleted), "delete");
    model().nextWorkspace(); // waits too
    runUntilIdle();

    EXPECT_EQ(saved, true);
    EXPECT_EQ(deleted, true);
    EXPECT_FALSE(model().isOperationInProgress());
    EXPECT_EQ(WorkspaceManager::getWorkspace(current), std::nullopt);
    EXPECT_TRUE(model().workspaces().empty());
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 0);
}

TEST_F(WorkspaceOperationsTest, AMissingScreenshotIsCapturedForASavedCurrentWorkspaceOnly) {
    model().captureScreenshotIfNeeded(); // unsaved: nothing
    EXPECT_FALSE(WorkspaceManager::currentWorkspace().getScreenshot());
    saveNew("A");
    WorkspaceManager::updateCurrentWorkspace([](qvncore::Workspace& w) { w.setScreenshot({}); });
    QSignalSpy list(&model(), &WorkspacesTabViewModel::workspacesChanged);
    model().captureScreenshotIfNeeded();
    EXPECT_GT(WorkspaceManager::currentWorkspace().getScreenshot()->bufferInfo().second, 0);
    EXPECT_EQ(list.count(), 1);
    model().captureScreenshotIfNeeded(); // has one now: nothing
    EXPECT_EQ(list.count(), 1);
}

} // namespace
} // namespace quorvane::workspaces

namespace quorvane::workspaces {
namespace {

TEST_F(WorkspaceOperationsTest, TheTrayMenuSavesOpensAndStepsThroughTheModel) {
    MenuBarServices& services = MenuBarServices::standard();
    ASSERT_TRUE(services.workspacesAvailable());
    qvncore::Settings::settings().write<bool>("IsFirstSaveCompleted", true);
    model().setNameTextField("From the menu");
    services.saveCurrentWorkspace();
    runUntilIdle();
    ASSERT_EQ(services.workspaces().size(), 1u);
    EXPECT_EQ(services.workspaces()[0].name, "From the menu");
    EXPECT_TRUE(services.workspaces()[0].lastOpened.has_value());
    EXPECT_EQ(sounds(), (std::vector<AudioPlayer::Request>{workspaceSound(44)}));

    services.createNewWorkspace();
    runUntilIdle();
    EXPECT_EQ(services.workspaces().size(), 2u);
    EXPECT_TRUE(services.canGoPrevious());
    services.previousWorkspace();
    EXPECT_EQ(model().nameTextField(), "From the menu");
    services.openWorkspace(services.workspaces()[1].id);
    runUntilIdle();
    EXPECT_EQ(model().currentWorkspaceId(), services.workspaces()[1].id);
}

} // namespace
} // namespace quorvane::workspaces

namespace quorvane::workspaces {
namespace {

// The dim level of the moment is what the auto-saved session keeps, whoever changed it: the
// session continued in the next run is as dim as it was left. Taking over a workspace's own
// level (an open) changes nothing in the workspace.
TEST_F(WorkspaceOperationsTest, TheDimLevelOfTheMomentIsKeptInTheSession) {
    BackgroundLayerController::shared().dimStepper.setCurrentStep(40);
    model().setNameTextField("Desk");
    ASSERT_TRUE(run(model().saveCurrentWorkspace()));
    const std::string id = model().currentWorkspaceId();
    ASSERT_TRUE(run(model().open(id)));
    EXPECT_FALSE(WorkspaceManager::currentWorkspace().modified) << "the open marked a change";

    BackgroundLayerController::shared().dimStepper.setCurrentStep(65);
    EXPECT_EQ(
        WorkspaceManager::currentWorkspace().setting<int>(qvncore::WorkspaceSetting::dimLevel, 0),
        65);
    EXPECT_TRUE(WorkspaceManager::currentWorkspace().modified);
    restartCore();
    const auto session = WorkspaceManager::autoSavedWorkspace();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->setting<int>(qvncore::WorkspaceSetting::dimLevel, 0), 65);
    // The saved workspace keeps the level it was saved with until the next save.
    EXPECT_EQ(
        WorkspaceManager::getWorkspace(id)->setting<int>(qvncore::WorkspaceSetting::dimLevel, 0),
        40);
}

// A name confirmed with Return in the current workspace's name field lasts: a saved workspace
// is stored under it at once (with the tags shown beside it), an unsaved one keeps it in the
// session until its first save. An empty name changes nothing.
TEST_F(WorkspaceOperationsTest, ANameConfirmedForTheCurrentWorkspaceLasts) {
    ASSERT_TRUE(run(model().renameCurrentWorkspace("Draft")));
    EXPECT_EQ(WorkspaceManager::currentWorkspaceName(), "Draft");
    EXPECT_TRUE(model().workspaces().empty());
    EXPECT_FALSE(run(model().renameCurrentWorkspace("  \n")));
    EXPECT_EQ(WorkspaceManager::currentWorkspaceName(), "Draft");

    model().setNameTextField("Saved once");
    model().setTagsTextField("work");
    model().addTag();
    ASSERT_TRUE(run(model().saveCurrentWorkspace()));
    const std::string id = model().currentWorkspaceId();
    model().setTagsTextField("late");
    model().addTag();
    ASSERT_TRUE(run(model().renameCurrentWorkspace(" Renamed ")));
    EXPECT_EQ(model().nameTextField(), "Renamed");
    EXPECT_EQ(names(model().workspaces()), (std::vector<QString>{"Renamed"}));
    EXPECT_EQ(WorkspaceManager::getWorkspace(id)->name, "Renamed");
    EXPECT_EQ(WorkspaceManager::getWorkspace(id)->tags, (std::vector<std::string>{"work", "late"}));
    EXPECT_EQ(WorkspaceManager::currentWorkspaceName(), "Renamed");
    restartCore();
    EXPECT_EQ(WorkspaceManager::getWorkspace(id)->name, "Renamed");
    ASSERT_TRUE(WorkspaceManager::autoSavedWorkspace().has_value());
    EXPECT_EQ(WorkspaceManager::autoSavedWorkspace()->name, "Renamed");
}

} // namespace
} // namespace quorvane::workspaces
