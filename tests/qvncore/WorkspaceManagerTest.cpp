/*
 * Drives saving, opening, deleting and auto-saving of workspaces through the static functions of
 * WorkspaceManager, with a real SQLite file underneath. The fixture has the core running when a
 * test body starts, so a test changes the current workspace in an update callback, saves it, and
 * reads it back from the saved list. What has to outlast a run is checked after restartCore, which
 * leaves the database file as the link between the two runs. Tests that touch that file directly
 * stop the core first and start it again on the same support directory. Pictures and dates come
 * from a simulated desktop and a manual clock.
 */
#include "qvncore/WorkspaceManager.h"
#include "platform/ManualClock.h"
#include "platform/sim/SimulatedDesktop.h"
#include "qvncore/Core.h"
#include "qvncore/Screenshot.h"
#include "support/QuorvaneTest.h"

#include <QImage>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

using namespace qvncore;
using quorvane::testing::QuorvaneTest;

namespace {

namespace fs = std::filesystem;

// The helpers that only call WorkspaceManager are static, as they need nothing from the fixture;
// databasePath and logMentions use the running test's own directory and log.
class WorkspaceManagerTest : public QuorvaneTest {
protected:
    // Used to copy, overwrite or query the database behind the core's back. SQLite's companion
    // files have the same path with a suffix such as "-wal" added.
    fs::path databasePath() const { return fs::path(applicationSupportPath()) / "qvncore.sqlite"; }

    // Name and tags are set in a single callback, so a reader on another thread can expect them to
    // match. The callback refers to the parameters of this function, so it must have run by the
    // time updateCurrentWorkspace returns.
    static void name(const std::string& text, std::vector<std::string> tags = {}) {
        WorkspaceManager::updateCurrentWorkspace([&](Workspace& w) {
            w.name = text;
            w.tags = tags;
            w.modified = true;
        });
    }

    // Saves the current workspace as a new saved one named `text`; answers its id.
    static std::string saveNew(const std::string& text, std::vector<std::string> tags = {}) {
        // The id is read after saveAs, because saving as a copy gives the current workspace a new
        // id. The check is an EXPECT since a googletest ASSERT can only be used in a function that
        // returns void.
        name(text, std::move(tags));
        EXPECT_TRUE(WorkspaceManager::saveAs(text, true));
        return WorkspaceManager::currentWorkspace().id;
    }

    // Matches any part of a log line, so a caller can pass just the stable words of a message.
    bool logMentions(const std::string& part) {
        for (const auto& text : log().texts()) {
            if (text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Gives the names in the order of the saved list, so comparing the result checks order as well
    // as content. Each index is below the count, which is why the answer of workspaceAt is
    // dereferenced unchecked.
    static std::vector<std::string> savedNames() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < WorkspaceManager::workspacesCount(); ++i) {
            names.push_back(WorkspaceManager::workspaceAt(i)->name);
        }
        return names;
    }
};

TEST_F(WorkspaceManagerTest, AFreshCoreHasAnUnsavedCurrentWorkspaceAndNothingSaved) {
    EXPECT_TRUE(WorkspaceManager::hasCurrentWorkspace());
    const Workspace current = WorkspaceManager::currentWorkspace();
    EXPECT_FALSE(current.id.empty());
    EXPECT_EQ(current.name, "");
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 0);
    // With nothing saved even index 0 is out of range, and the answer is empty.
    EXPECT_FALSE(WorkspaceManager::workspaceAt(0));
    EXPECT_FALSE(WorkspaceManager::autoSavedWorkspace());
    EXPECT_EQ(WorkspaceManager::lastOpenedWorkspaceId(), "");
    // The current workspace has an id from the start, but a lookup by id finds it only once it is
    // saved.
    EXPECT_FALSE(WorkspaceManager::getWorkspace(current.id));
    Core::deinit();
    EXPECT_FALSE(WorkspaceManager::hasCurrentWorkspace());
}

// The values are picked to strain the storage: accented letters, a quote inside a tag, a long
// dash, empty strings and numbers at the edge of 32 bits.
TEST_F(WorkspaceManagerTest, EveryFieldSurvivesARestartThroughTheDatabaseFile) {
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) {
        w.name = "Zoë's desk";
        w.tags = {"work", "café", "a\"quote"};
        // 4294967295 below is the largest unsigned 32-bit number and would come back as -1 if it
        // passed through a signed 32-bit field. The panel name 4294967297 is 2 to the power 32
        // plus 1, which no 32-bit number can hold.
        Panel held(332, 20, 500, 400, "2");
        held.setWindows({{0x3a00007, "org.example.Editor", "notes.txt — Editor", "a session"},
                         {4294967295u, "Zoë's app", "", ""}});
        w.setArrangement({Panel(10, 20, 300, 400, "4294967297"), held});
        // The setter answers with the problems it found, so an empty result means that 65 was
        // accepted.
        EXPECT_TRUE(w.setSetting<int>(WorkspaceSetting::dimLevel, 65).empty());
        w.setWallpaperPath("/pictures/sea.png");
    });
    const Validation validation = WorkspaceManager::save();
    ASSERT_TRUE(validation.empty());
    // This copy is taken after the save, so it holds the dates and the picture that the save
    // added, and it outlives the restart to be compared with what is loaded.
    const Workspace saved = WorkspaceManager::currentWorkspace();
    EXPECT_FALSE(saved.modified);
    ASSERT_TRUE(saved.getScreenshot());
    EXPECT_GT(saved.getScreenshot()->bufferInfo().second, 0);

    restartCore();

    ASSERT_EQ(WorkspaceManager::workspacesCount(), 1);
    const Workspace loaded = *WorkspaceManager::workspaceAt(0);
    EXPECT_EQ(loaded.id, saved.id);
    EXPECT_EQ(loaded.name, "Zoë's desk");
    EXPECT_EQ(loaded.tags, (std::vector<std::string>{"work", "café", "a\"quote"}));
    EXPECT_EQ(loaded.arrangement, saved.arrangement);
    ASSERT_EQ(loaded.arrangement.size(), 2u);
    // The panel with the two windows was placed second in the arrangement, and the order must
    // hold.
    EXPECT_EQ(loaded.arrangement[1].windows().size(), 2u);
    EXPECT_EQ(loaded.setting<int>(WorkspaceSetting::dimLevel, 0), 65);
    EXPECT_EQ(loaded.wallpaperPath(), "/pictures/sea.png");
    EXPECT_EQ(loaded.getScreenshot(), saved.getScreenshot());
    EXPECT_EQ(loaded.dateCreated, saved.dateCreated);
    EXPECT_EQ(loaded.lastSaved, saved.lastSaved);
    EXPECT_EQ(WorkspaceManager::lastOpenedWorkspaceId(), saved.id);
    // The previous run's current workspace is offered as its session.
    ASSERT_TRUE(WorkspaceManager::autoSavedWorkspace());
    EXPECT_EQ(WorkspaceManager::autoSavedWorkspace()->id, saved.id);
}

TEST_F(WorkspaceManagerTest, DatesComeFromTheClockAndPrintAsUtcWithMilliseconds) {
    // 1714558830 seconds is 37230 seconds past midnight UTC on 1 May 2024. That is 10 hours, 20
    // minutes and 30 seconds, and the fraction gives the .123.
    platform::dispatch::ManualClock::install(1714558830.123);
    ASSERT_TRUE(WorkspaceManager::save().empty());
    const Workspace w = WorkspaceManager::currentWorkspace();
    EXPECT_EQ(Workspace::timePointToString(w.dateCreated), "2024-05-01T10:20:30.123+0000");
    EXPECT_EQ(Workspace::timePointToString(w.lastSaved), "2024-05-01T10:20:30.123+0000");
    // A default time point stands for no date, so it prints as nothing rather than as the start of
    // 1970.
    EXPECT_EQ(Workspace::timePointToString(TimePoint{}), "");
    // -1500 microseconds is one and a half milliseconds before 1970. Rounding down gives -2 ms and
    // so .998; cutting towards zero would give -1 ms and .999.
    EXPECT_EQ(Workspace::timePointToString(TimePoint(std::chrono::microseconds(-1500))),
              "1969-12-31T23:59:59.998+0000");
}

TEST_F(WorkspaceManagerTest, SaveAsCopyMakesANewCurrentWorkspaceAndNamingKeepsTheId) {
    const std::string unsavedId = WorkspaceManager::currentWorkspace().id;
    // With false the current workspace is saved under its own id; with true, below, it is saved
    // under a new id and the one saved before stays in the list.
    ASSERT_TRUE(WorkspaceManager::saveAs("First", false));
    EXPECT_EQ(WorkspaceManager::currentWorkspace().id, unsavedId);
    ASSERT_TRUE(WorkspaceManager::saveAs("Second", true));
    const Workspace copy = WorkspaceManager::currentWorkspace();
    EXPECT_NE(copy.id, unsavedId);
    EXPECT_EQ(copy.name, "Second");
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(WorkspaceManager::lastOpenedWorkspaceId(), copy.id);
    EXPECT_EQ(WorkspaceManager::getWorkspace(unsavedId)->name, "First");
}

TEST_F(WorkspaceManagerTest, OpeningCountsStampsAndSurvivesARestart) {
    const std::string a = saveNew("A");
    // Its first save leaves it the open one: opened once, just now, as its card and details say.
    EXPECT_EQ(WorkspaceManager::getWorkspace(a)->numTimesOpened, 1);
    EXPECT_EQ(WorkspaceManager::getWorkspace(a)->lastOpened,
              WorkspaceManager::getWorkspace(a)->lastSaved);
    ASSERT_TRUE(WorkspaceManager::save().empty());
    EXPECT_EQ(WorkspaceManager::getWorkspace(a)->numTimesOpened, 1) << "a later save opens nothing";
    // Saving B makes it the current workspace, so opening A afterwards is a real switch and raises
    // its count from 1 to 2.
    saveNew("B");
    // The manual clock has to be moved by hand; without this, the opening would carry the same
    // time as the save and the later comparison of the two would fail.
    platform::dispatch::ManualClock::advance(60);
    ASSERT_TRUE(WorkspaceManager::openSavedWorkspace(a));
    const Workspace opened = WorkspaceManager::currentWorkspace();
    EXPECT_EQ(opened.id, a);
    EXPECT_EQ(opened.numTimesOpened, 2);
    EXPECT_EQ(WorkspaceManager::getWorkspace(a)->lastOpened, opened.lastOpened);
    EXPECT_GT(opened.lastOpened, opened.lastSaved);
    // A failed open must leave the current workspace as it was, which the next line checks.
    EXPECT_FALSE(WorkspaceManager::openSavedWorkspace("no such id"));
    EXPECT_EQ(WorkspaceManager::currentWorkspace().id, a);

    restartCore();
    EXPECT_EQ(WorkspaceManager::getWorkspace(a)->numTimesOpened, 2);
    EXPECT_EQ(WorkspaceManager::lastOpenedWorkspaceId(), a);
}

TEST_F(WorkspaceManagerTest, NextAndPreviousStepThroughTheSavedOrderWithoutWrapping) {
    const std::string a = saveNew("A");
    const std::string b = saveNew("B");
    const std::string c = saveNew("C");
    ASSERT_EQ(WorkspaceManager::currentWorkspace().id, c);

    struct Step {
        bool forward;
        bool moves;
        std::string landsOn;
    };
    // Each row starts where the row before it ended, beginning at C, so the order of rows matters.
    // The walk is C, C, B, A, A, B.
    const Step steps[] = {
        {true, false, c},                                      // at the end
        {false, true, b}, {false, true, a}, {false, false, a}, // at the start
        {true, true, b},
    };
    for (const auto& step : steps) {
        // The question is asked before the move, since the move changes its answer.
        EXPECT_EQ(step.forward ? WorkspaceManager::canGoNext() : WorkspaceManager::canGoPrevious(),
                  step.moves);
        EXPECT_EQ(step.forward ? WorkspaceManager::nextWorkspace()
                               : WorkspaceManager::previousWorkspace(),
                  step.moves);
        // Also checked when the step was refused: the current workspace must then be the same as
        // before.
        EXPECT_EQ(WorkspaceManager::currentWorkspace().id, step.landsOn);
    }

    // From an unsaved workspace: next goes to the first, previous to the last.
    ASSERT_TRUE(WorkspaceManager::newSession());
    ASSERT_TRUE(WorkspaceManager::nextWorkspace());
    EXPECT_EQ(WorkspaceManager::currentWorkspace().id, a);
    ASSERT_TRUE(WorkspaceManager::newSession());
    ASSERT_TRUE(WorkspaceManager::previousWorkspace());
    EXPECT_EQ(WorkspaceManager::currentWorkspace().id, c);
}

TEST_F(WorkspaceManagerTest, WithNothingSavedThereIsNowhereToGo) {
    EXPECT_FALSE(WorkspaceManager::canGoNext());
    EXPECT_FALSE(WorkspaceManager::nextWorkspace());
    EXPECT_FALSE(WorkspaceManager::previousWorkspace());
}

TEST_F(WorkspaceManagerTest, DeletingTheCurrentWorkspaceStartsAFreshOne) {
    const std::string a = saveNew("A");
    const std::string b = saveNew("B");
    // B is the current workspace here, so its deletion also has to replace the current one and
    // forget the last opened id.
    ASSERT_TRUE(WorkspaceManager::deleteWorkspace(b));
    EXPECT_NE(WorkspaceManager::currentWorkspace().id, b);
    EXPECT_EQ(WorkspaceManager::currentWorkspace().name, "");
    EXPECT_EQ(WorkspaceManager::lastOpenedWorkspaceId(), "");
    // Deleting the same id a second time is refused and leaves the rest of the list alone.
    EXPECT_FALSE(WorkspaceManager::deleteWorkspace(b));
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"A"}));

    restartCore();
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(WorkspaceManager::getWorkspace(a));
}

TEST_F(WorkspaceManagerTest, ClearingTheSessionLeavesTheSavedWorkspaceAlone) {
    const std::string a = saveNew("A", {"x"});
    ASSERT_TRUE(WorkspaceManager::clearSession());
    const Workspace fresh = WorkspaceManager::currentWorkspace();
    EXPECT_NE(fresh.id, a);
    EXPECT_TRUE(fresh.tags.empty());
    EXPECT_TRUE(fresh.arrangement.empty());
    EXPECT_EQ(WorkspaceManager::getWorkspace(a)->tags, (std::vector<std::string>{"x"}));
}

TEST_F(WorkspaceManagerTest, SaveMetadataWritesNameAndTagsOfTheSavedWorkspaceOnly) {
    const std::string a = saveNew("A", {"old"});
    saveNew("B");
    // This is a copy, so the edits below reach the store only through saveMetadata.
    Workspace edited = *WorkspaceManager::getWorkspace(a);
    edited.name = "Renamed";
    edited.tags = {"new"};
    edited.setArrangement({Panel(1, 2, 3, 4, "9")}); // not metadata: not written
    ASSERT_TRUE(edited.saveMetadata());
    restartCore();
    const Workspace loaded = *WorkspaceManager::getWorkspace(a);
    EXPECT_EQ(loaded.name, "Renamed");
    EXPECT_EQ(loaded.tags, (std::vector<std::string>{"new"}));
    // A was saved without panels, so an empty arrangement shows that the panel set on the copy was
    // left out.
    EXPECT_TRUE(loaded.arrangement.empty());

    // An id that has no saved workspace is refused; saveMetadata does not create one.
    Workspace unknown;
    unknown.id = "never saved";
    EXPECT_FALSE(unknown.saveMetadata());
}

TEST_F(WorkspaceManagerTest, AnInvalidSettingIsReportedAndNothingIsSaved) {
    // A value that never passed validation (written around it, as a damaged store could hold).
    WorkspaceManager::updateCurrentWorkspace(
        [](Workspace& w) { w.configuration().setSetting(WorkspaceSetting::dimLevel, "250"); });
    const Validation validation = WorkspaceManager::save();
    // The result has one entry for each setting at fault, keyed by the setting, and a failed save
    // adds nothing to the list.
    ASSERT_EQ(validation.size(), 1u);
    EXPECT_EQ(validation.begin()->first, WorkspaceSetting::dimLevel);
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 0);
}

TEST_F(WorkspaceManagerTest, TagUsageCountsCanonicallyEquivalentSpellingsAsOneTag) {
    const std::string composed = "caf\xC3\xA9";    // é as one code point
    const std::string decomposed = "cafe\xCC\x81"; // e + combining acute
    saveNew("A", {"work", composed});
    saveNew("B", {decomposed, "home"});
    saveNew("C", {"home", composed, decomposed}); // one workspace counts a tag once
    saveNew("D", {"work", "home"});
    // Traced by hand: the accented tag is in A, in B in its other spelling, and in C twice but
    // counted once, which makes 3. "home" is in B, C and D, and "work" in A and D. Higher counts
    // come first, and the accented tag is expected ahead of "home" at the same count.
    const auto usage = WorkspaceManager::tagUsage();
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {composed, 3}, {"home", 3}, {"work", 2}};
    EXPECT_EQ(usage, expected);
}

TEST_F(WorkspaceManagerTest, NamesAndTagsAreRepairedToValidUtf8) {
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) {
        // The byte FF never occurs in UTF-8, and C3 opens a two-byte sequence that is cut short
        // here. Each is replaced by EF BF BD, the replacement character U+FFFD.
        w.name = std::string("bad\xFF name");
        // The length of 10 is given because a string built from a plain literal would end at the
        // NUL. NUL is valid UTF-8, so the tag must stay unchanged.
        w.tags = {std::string("t\xC3"), std::string("nul\0inside", 10)};
    });
    const Workspace current = WorkspaceManager::currentWorkspace();
    EXPECT_EQ(current.name, "bad\xEF\xBF\xBD name");
    EXPECT_EQ(current.tags[0], "t\xEF\xBF\xBD");
    EXPECT_EQ(current.tags[1], std::string("nul\0inside", 10));
    // 80 is a continuation byte with nothing before it. A name passed to saveAs takes another way
    // in than the update callback and needs the same repair.
    ASSERT_TRUE(WorkspaceManager::saveAs(std::string("x\x80y"), false));
    restartCore();
    const Workspace loaded = *WorkspaceManager::workspaceAt(0);
    EXPECT_EQ(loaded.name, "x\xEF\xBF\xBDy");
    EXPECT_EQ(loaded.tags[1], std::string("nul\0inside", 10));
}

TEST_F(WorkspaceManagerTest, TheSessionIsAutoSavedOnEveryChangeAndPickedUpNextRun) {
    // Nothing in this test calls save, so whatever the next run finds was written by the
    // auto-save.
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) {
        w.name = "unsaved work";
        w.setArrangement({Panel(0, 0, 640, 480, "1")});
    });
    const std::string id = WorkspaceManager::currentWorkspace().id;
    // The change is written off the caller's thread, by the session writer on the global queue.
    runUntilIdle();
    // An unexpected end: the database files are copied as they are now, before any shutdown
    // could write, and put back after it.
    const fs::path crashed = fs::path(homePath().toStdString()) / "crashed";
    fs::create_directory(crashed);
    // In SQLite's write-ahead mode the latest commits may still be in the "-wal" file, so the main
    // file alone could lack the change. The companions need not exist, hence the check before each
    // copy.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path file = databasePath().string() + suffix;
        if (fs::exists(file)) {
            fs::copy_file(file, crashed / file.filename());
        }
    }
    // A clean shutdown writes the session too and would hide a missing auto-save. Putting the
    // earlier copies back over its result undoes that.
    Core::deinit();
    // Overwriting must be asked for, as copy_file otherwise fails when the target exists, and the
    // shutdown leaves the main file in place.
    for (const auto& entry : fs::directory_iterator(crashed)) {
        fs::copy_file(entry.path(), databasePath().parent_path() / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));

    ASSERT_TRUE(WorkspaceManager::autoSavedWorkspace());
    // The core starts with a fresh workspace and only offers the previous session; it becomes
    // current, with its old id, when it is picked up.
    EXPECT_NE(WorkspaceManager::currentWorkspace().id, id);
    ASSERT_TRUE(WorkspaceManager::pickUpWhereYouLeftOff());
    const Workspace current = WorkspaceManager::currentWorkspace();
    EXPECT_EQ(current.id, id);
    EXPECT_EQ(current.name, "unsaved work");
    EXPECT_EQ(current.arrangement.size(), 1u);
    // Picking up a session does not put it in the saved list.
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 0);
}

TEST_F(WorkspaceManagerTest, ACleanShutdownAutoSavesTheSession) {
    name("before shutdown");
    restartCore();
    ASSERT_TRUE(WorkspaceManager::autoSavedWorkspace());
    EXPECT_EQ(WorkspaceManager::autoSavedWorkspace()->name, "before shutdown");
    // The next clean shutdown writes that run's current workspace, once it took one: a fresh one.
    ASSERT_TRUE(WorkspaceManager::newSession());
    restartCore();
    EXPECT_EQ(WorkspaceManager::autoSavedWorkspace()->name, "");
}

// A run that ends before it took a session of its own (start-up had not put one on the desktop)
// leaves the previous run's session as it was, whatever it edited meanwhile; one that took a
// session writes it, its later edits included.
TEST_F(WorkspaceManagerTest, TheSessionIsWrittenOverOnlyOnceThisRunTookOne) {
    struct Case {
        const char* name;
        std::function<bool()> take;
        const char* expected;
    };
    // The first case has no function to call, and an empty std::function tests as false in the
    // loop.
    const std::vector<Case> cases = {
        {"nothing taken", nullptr, "previous"},
        {"picked up", [] { return WorkspaceManager::pickUpWhereYouLeftOff(); }, "edited"},
        {"a new session", [] { return WorkspaceManager::newSession(); }, "edited"},
        {"a saved one opened",
         [] { return WorkspaceManager::openSavedWorkspace(WorkspaceManager::workspaceAt(0)->id); },
         "edited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the workspace needed by the last case is saved just
        // once, in the first round.
        if (WorkspaceManager::workspacesCount() == 0) {
            saveNew("saved");
        }
        // Takes a session in this run, so that the shutdown below is allowed to write "previous"
        // over what the last case left.
        ASSERT_TRUE(WorkspaceManager::newSession());
        WorkspaceManager::updateCurrentWorkspace([](Workspace& w) {
            w.name = "previous";
            // Two panels here and none in the later edit let the panel count, as well as the name,
            // show which state was stored.
            w.setArrangement({Panel(0, 0, 640, 480, "1"), Panel(640, 0, 640, 480, "2")});
        });
        restartCore();
        ASSERT_TRUE(WorkspaceManager::autoSavedWorkspace());
        ASSERT_EQ(WorkspaceManager::autoSavedWorkspace()->name, "previous");

        if (c.take) {
            ASSERT_TRUE(c.take());
        }
        // What start-up edits in the workspace it starts with, before the session is chosen.
        WorkspaceManager::updateCurrentWorkspace([](Workspace& w) {
            w.name = "edited";
            w.setArrangement({});
        });
        // Gives the background session writer its turn as well, so both the auto-save and the
        // shutdown have had the chance to overwrite the stored session.
        runUntilIdle();
        restartCore();

        const auto session = WorkspaceManager::autoSavedWorkspace();
        ASSERT_TRUE(session);
        EXPECT_EQ(session->name, c.expected);
        EXPECT_EQ(session->arrangement.size(), std::string(c.expected) == "previous" ? 2u : 0u);
    }
}

// The picture the quit takes for the session: an unsaved workspace that holds something gets
// the desktop as it is at the quit, and the next run's session shows it; a saved workspace keeps
// its saved picture, a fresh one that holds nothing stays empty, and a run that took no session
// of its own leaves the previous session's picture as it was.
TEST_F(WorkspaceManagerTest, TheQuitPicturesAnUnsavedSessionForTheNextRun) {
    const auto panels = [](Workspace& w) {
        w.setArrangement({Panel(0, 0, 640, 480, "1"), Panel(640, 0, 640, 480, "2")});
    };
    // The wallpaper is filled with one plain colour, which is enough to make two pictures of the
    // desktop differ.
    const auto setWallpaper = [](QColor colour) {
        QImage wallpaper(2880, 1800, QImage::Format_RGB32);
        wallpaper.fill(colour);
        platform::sim::SimulatedDesktop::shared().setDesktopBackground(wallpaper);
    };
    // Names the picture the next run's session must have: the desktop at the quit, the one from
    // the save, none, or the one from the run before.
    enum class Expect { desktop, saved, none, previous };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Expect expected;
    };
    // Filled in by the cases below and compared after the restart. They live outside the core, so
    // they survive it.
    std::vector<unsigned char> savedPicture;
    std::vector<unsigned char> previousPicture;
    // An ASSERT inside one of these functions leaves only that function, and the loop goes on with
    // the case.
    const std::vector<Case> cases = {
        {"the open workspace deleted, then panels",
         [&] {
             const std::string open = saveNew("Open");
             ASSERT_TRUE(WorkspaceManager::deleteWorkspace(open));
             WorkspaceManager::updateCurrentWorkspace(panels);
         },
         Expect::desktop},
        {"a new session with panels",
         [&] {
             ASSERT_TRUE(WorkspaceManager::newSession());
             WorkspaceManager::updateCurrentWorkspace(panels);
         },
         Expect::desktop},
        {"a saved workspace open",
         [&] {
             saveNew("Saved");
             savedPicture = WorkspaceManager::currentWorkspace().getScreenshot()->encoded();
             WorkspaceManager::updateCurrentWorkspace(panels);
             // Changed after the save, so that a picture taken at the quit could not be mistaken
             // for the saved one.
             setWallpaper(QColor(0xa0, 0x30, 0x30));
         },
         Expect::saved},
        {"a fresh session that holds nothing", [&] { ASSERT_TRUE(WorkspaceManager::newSession()); },
         Expect::none},
        {"no session taken in this run",
         [&] {
             ASSERT_TRUE(WorkspaceManager::newSession());
             WorkspaceManager::updateCurrentWorkspace(panels);
             // The picture has to be taken by hand before this inner restart, or there would be no
             // previous picture to keep. The restart then leaves a run that has taken no session.
             ASSERT_TRUE(WorkspaceManager::pictureSessionAtQuit());
             previousPicture = WorkspaceManager::currentWorkspace().getScreenshot()->encoded();
             restartCore();
             // The desktop differs from the one of that picture.
             setWallpaper(QColor(0x30, 0xa0, 0xa0));
         },
         Expect::previous},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the plain background and an empty stored session, in a run that
        // has not yet taken a session of its own.
        platform::sim::SimulatedDesktop::shared().setDesktopBackground(std::nullopt);
        ASSERT_TRUE(WorkspaceManager::clearSession());
        runUntilIdle();
        restartCore();
        c.arrange();
        runUntilIdle();

        // The answer tells whether a picture was taken, which is so in just the cases that expect
        // the desktop.
        EXPECT_EQ(WorkspaceManager::pictureSessionAtQuit(), c.expected == Expect::desktop);
        // Grabbed before the restart, while the desktop is still what the quit saw, to have
        // something to compare the stored picture with.
        Screenshot desktop;
        ASSERT_TRUE(desktop.grab());
        restartCore();

        const auto session = WorkspaceManager::autoSavedWorkspace();
        ASSERT_TRUE(session);
        const auto picture = session->getScreenshot();
        switch (c.expected) {
        case Expect::desktop:
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->encoded(), desktop.encoded()) << "the desktop at the quit";
            break;
        case Expect::saved:
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->encoded(), savedPicture);
            // Without this the case would prove nothing if the desktop happened to look the same
            // as the saved picture.
            EXPECT_NE(picture->encoded(), desktop.encoded());
            break;
        case Expect::none:
            EXPECT_FALSE(picture);
            break;
        case Expect::previous:
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->encoded(), previousPicture);
            EXPECT_NE(picture->encoded(), desktop.encoded());
            break;
        }
    }
    // The simulated desktop is a shared object, so the last case's wallpaper is taken away again.
    platform::sim::SimulatedDesktop::shared().setDesktopBackground(std::nullopt);
}

TEST_F(WorkspaceManagerTest, ScreenshotOfTheDesktopGoesToTheCurrentAndItsSavedCopy) {
    const std::string a = saveNew("A");
    // Without leave to record the screen there is no picture to take, and the call reports
    // failure.
    platform::sim::SimulatedDesktop::shared().setScreenRecordingAllowed(false);
    EXPECT_FALSE(WorkspaceManager::saveCurrentScreenshot());
    platform::sim::SimulatedDesktop::shared().setScreenRecordingAllowed(true);
    ASSERT_TRUE(WorkspaceManager::saveCurrentScreenshot());
    const auto current = WorkspaceManager::currentWorkspace().getScreenshot();
    ASSERT_TRUE(current);
    EXPECT_GT(current->bufferInfo().second, 0);
    // The saved copy gets the new picture at once, with no save in between.
    EXPECT_EQ(WorkspaceManager::getWorkspace(a)->getScreenshot(), current);
}

TEST_F(WorkspaceManagerTest, TheDesktopPictureHasTheWallpaperBehindTheWindows) {
    auto& desktop = platform::sim::SimulatedDesktop::shared();
    // Takes a new picture at each call, so it shows the desktop as it is at that moment.
    const auto pictureAt = [](QPoint point) {
        qvncore::Screenshot screenshot;
        EXPECT_TRUE(screenshot.grab());
        QImage picture;
        EXPECT_TRUE(picture.loadFromData(screenshot.encoded().data(),
                                         static_cast<int>(screenshot.encoded().size()), "PNG"));
        // The simulated screen is 1440 points across, the picture 960 pixels.
        return picture.pixelColor(point * 960 / 1440);
    };
    const QColor plain = pictureAt(QPoint(700, 450));

    QImage wallpaper(2880, 1800, QImage::Format_RGB32);
    wallpaper.fill(QColor(0x30, 0xa0, 0xa0));
    desktop.setDesktopBackground(wallpaper);
    // The exact colour can be expected because PNG loses nothing and the wallpaper is one flat
    // colour.
    EXPECT_EQ(pictureAt(QPoint(700, 450)), QColor(0x30, 0xa0, 0xa0));

    desktop.setDesktopBackground(std::nullopt);
    EXPECT_EQ(pictureAt(QPoint(700, 450)), plain);
    // Makes sure the two backgrounds differ at this point, or the checks above would hold even if
    // the wallpaper were ignored.
    EXPECT_NE(plain, QColor(0x30, 0xa0, 0xa0));
}

TEST_F(WorkspaceManagerTest, CopiesFromOtherThreadsStayWhole) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            const Workspace w = WorkspaceManager::currentWorkspace();
            // Name and tags are always written together.
            if (!w.name.empty()) {
                EXPECT_EQ(w.tags.size(), 1u);
                EXPECT_EQ("n" + w.tags[0], w.name);
            }
            WorkspaceManager::tagUsage();
        }
    });
    for (int i = 0; i < 200; ++i) {
        name("n" + std::to_string(i), {std::to_string(i)});
        // True for 0, 50, 100 and 150, which gives the four saved workspaces counted at the end.
        // The name is the one just set, so it keeps matching the tag.
        if (i % 50 == 0) {
            WorkspaceManager::saveAs("n" + std::to_string(i), true);
        }
    }
    // The reader loops until it sees this flag, and it must be joined before the thread object
    // goes away, or the program would be terminated.
    stop = true;
    reader.join();
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 4);
}

TEST_F(WorkspaceManagerTest, ADamagedFileIsMovedAsideAndTheWorkspacesStartOver) {
    saveNew("A");
    // The core is stopped first so that it neither holds the file open nor writes to it while the
    // content is replaced.
    Core::deinit();
    {
        std::ofstream garbage(databasePath(), std::ios::binary | std::ios::trunc);
        garbage << "not a database any more";
    }
    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
    // The bad file is kept under a new name, and a working database takes its place, as saving B
    // and restarting shows.
    EXPECT_TRUE(fs::exists(databasePath().string() + ".damaged"));
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 0);
    saveNew("B");
    restartCore();
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"B"}));
}

TEST_F(WorkspaceManagerTest, AnUnreadableRowIsSkippedNotFatal) {
    saveNew("A");
    saveNew("B");
    Core::deinit();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
    // Stored tags are read as JSON, so this text makes the row of A unreadable while the database
    // itself stays sound.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE workspaces SET tags = 'not json' WHERE name = 'A'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(logMentions("Core: ignoring an unreadable saved workspace"));
}

// Reads every line the child printed until it has saved `count` times; false when it ended
// first or took longer than the bound.
bool waitForSaves(int fd, int count, std::string& output) {
    // One limit for the whole wait, not for each read. The steady clock is used because it does
    // not jump when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int saves = 0;
    while (saves < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        // 0 means that the time ran out and a negative answer is an error; both end the wait.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // 0 is the end of the pipe, reached once no process holds its writing end, so a child that
        // stops early is noticed without waiting for the time limit.
        if (n <= 0) {
            return false;
        }
        // Each newline counts as one save. A read may bring several lines or part of one, so
        // newlines are counted rather than reads.
        for (ssize_t i = 0; i < n; ++i) {
            saves += buffer[i] == '\n' ? 1 : 0;
        }
        output.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

TEST_F(WorkspaceManagerTest, KillingTheProcessMidSaveLeavesEveryWorkspaceWhole) {
    // Stopped before the fork, so that the child process is the only one working on the database.
    Core::deinit();
    const std::string support = applicationSupportPath();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's standard output becomes the pipe, so its printed lines reach waitForSaves.
        // The original descriptors are closed as they are no longer needed.
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(WORKSPACE_SAVE_STREAM, WORKSPACE_SAVE_STREAM, support.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit skips the exit handlers and buffered output copied
        // from the parent, and the closing pipe ends the wait.
        _exit(127);
    }
    // While the parent kept its own copy of the writing end, the read would never see the end of
    // the pipe.
    close(pipeFds[1]);
    std::string output;
    const bool progressed = waitForSaves(pipeFds[0], 40, output);
    // Killed while it keeps saving: the next write is somewhere in flight.
    kill(child, SIGKILL);
    int status = 0;
    // The child is reaped and the pipe closed before anything is asserted, so a failure leaves no
    // process behind.
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_TRUE(progressed) << output;
    // Confirms that the signal ended the child, rather than the child finishing by itself.
    ASSERT_TRUE(WIFSIGNALED(status));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    // SQLite answers this check with a single row holding "ok" when it finds no damage.
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    // Every saved workspace is one save's state: name, tags and panels of the same round.
    ASSERT_TRUE(Core::init("1.0.0 (1)", support, "", 0));
    EXPECT_FALSE(logMentions("unreadable"));
    const int32_t count = WorkspaceManager::workspacesCount();
    EXPECT_GE(count, 20);
    std::set<std::string> ids;
    for (int32_t i = 0; i < count; ++i) {
        const Workspace w = *WorkspaceManager::workspaceAt(i);
        ids.insert(w.id);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It is an ASSERT because the number parsing below would throw on another name.
        ASSERT_EQ(w.name.rfind("stream-", 0), 0u) << w.name;
        // "stream-" has 7 characters, so "stream-14" gives the mark "14". Its tags must be "t-14"
        // and "shared", with 14 % 3 + 1 = 3 panels, each named "14" and 64 high. A mix of two
        // saves would break one of these.
        const std::string mark = w.name.substr(7);
        const int n = std::stoi(mark);
        EXPECT_EQ(w.tags, (std::vector<std::string>{"t-" + mark, "shared"}));
        ASSERT_EQ(w.arrangement.size(), static_cast<size_t>(n % 3 + 1)) << w.name;
        for (const auto& panel : w.arrangement) {
            EXPECT_EQ(panel.name(), mark);
            EXPECT_EQ(panel.height(), 50 + n);
        }
    }
    // The set drops repeated ids, so equal sizes mean that no workspace is listed twice.
    EXPECT_EQ(ids.size(), static_cast<size_t>(count));
}

} // namespace
