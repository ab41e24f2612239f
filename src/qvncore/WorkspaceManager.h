#pragma once

// The saved workspaces and the current one. Saved workspaces live in the core's database (table
// "workspaces"), the current workspace in memory and, as the auto-saved session, in the table
// "session"; every operation that changes them writes in one transaction, so a crash leaves the
// old state or the new one, never a half-written workspace.
//
// There is always a current workspace: a fresh unsaved one at start-up, after clearSession(),
// newSession() or the deletion of the current one; a saved one after save(), saveAs() or opening.
// The previous run's session is offered through autoSavedWorkspace(). It stays in the store
// until this run takes a session of its own (picks it up, opens, saves or deletes the current
// workspace, or starts a new one); edits of the current workspace before that are not written,
// also not at a clean shutdown, so quitting during start-up leaves it to be continued. A session
// that holds nothing (a fresh workspace) has nothing to keep and is written over as usual.
//
// Called from the main thread and from detached tasks at once: every call is synchronised on
// the manager's lock and hands out copies. Changes of the current workspace are auto-saved by a
// writer on the global queue, so a database held by another program never stalls the caller;
// the change is written once it is free.
//
// The operations that write take an optional `busy`. Given it, they wait for no lock: when
// another program holds the database (or another thread of this one is writing), nothing
// changes, they answer failure and `busy` says so, and the caller tries again later. The
// manager's lock is then never held while the database is waited for, so the main thread,
// which reads and edits the current workspace under that lock, is never held up by a store
// that another program keeps locked. Without `busy` they wait as long as the database does.
//
// Without a database (it could not be opened) workspaces live in memory: saving then fails,
// since a save that never reaches the disk would be lost with the run. A database that can only
// be read is read at start, so its workspaces and the session are offered; from then on it is
// treated as none.
//
// The saved list's order (workspaceAt) is the order in which the workspaces were first saved.
// nextWorkspace()/previousWorkspace() step through that order without wrapping: from an
// unsaved current workspace, next opens the first saved one and previous the last.

#include "qvncore/Validation.h"
#include "qvncore/Workspace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvncore {

class Database;

class WorkspaceManager {
public:
    // Whether the adapter of the browser with that lower-case key ("chrome", "safari", ...) is
    // connected to the browser-adapter socket.
    static bool browserConnected(const std::string& key);

    // True while the core runs (the current workspace always exists then).
    static bool hasCurrentWorkspace();
    static Workspace currentWorkspace();
    // The current workspace's name alone (no copy of its screenshot); empty while the core is
    // not running.
    static std::string currentWorkspaceName();
    // Changes the current workspace in place, then auto-saves the session when it changed.
    // Names and tags are repaired to valid UTF-8 afterwards.
    static void updateCurrentWorkspace(const std::function<void(Workspace&)>& edit);
    // The same, only while the workspace with `id` is the current one: an edit made for a
    // workspace that an open or a delete has replaced meanwhile must not reach its successor.
    // Answers whether the edit was applied.
    static bool updateCurrentWorkspace(const std::string& id,
                                       const std::function<void(Workspace&)>& edit);
    // Makes the image at the absolute `path` the current workspace's wallpaper and sets it on
    // the desktop (also when the workspace already had it). False when there is no current
    // workspace. A change of the wallpaper through updateCurrentWorkspace, and a workspace that
    // becomes current by opening, set the desktop's wallpaper too.
    static bool setWallpaperPath(const std::string& path);

    // Saves the current workspace (with a fresh screenshot of the desktop when one can be
    // taken) under its id. A setting the workspace holds that fails validation, or a failed
    // write, comes back as an error and nothing is saved.
    static Validation save(bool* busy = nullptr);
    // Saves the current workspace under `name`: as a new workspace with a new id when `copy`,
    // otherwise under its own id. The saved workspace becomes the current one.
    static bool saveAs(const std::string& name, bool copy, bool* busy = nullptr);
    // Both replace the current workspace by a fresh unsaved one.
    static bool clearSession(bool* busy = nullptr);
    static bool newSession(bool* busy = nullptr);
    // Makes the saved workspace current, counts the opening and stamps its last-opened date.
    static bool openSavedWorkspace(const std::string& id, bool* busy = nullptr);
    static bool nextWorkspace(bool* busy = nullptr);
    static bool previousWorkspace(bool* busy = nullptr);
    static bool canGoNext();
    static bool canGoPrevious();
    // Deletes a saved workspace; a current workspace with that id is replaced by a fresh one.
    static bool deleteWorkspace(const std::string& id, bool* busy = nullptr);
    static std::optional<Workspace> getWorkspace(const std::string& id);
    // Writes the workspace's name and tags into the saved workspace with its id (and into the
    // current workspace when it has that id), stamping the last-saved date.
    static bool saveMetadata(const Workspace& workspace, bool* busy = nullptr);

    static int32_t workspacesCount();
    // The saved workspaces' names, in the saved list's order.
    static std::vector<std::string> savedWorkspaceNames();
    static std::optional<Workspace> workspaceAt(int32_t index);
    // Each tag with the number of saved workspaces that carry it, most used first (ties in
    // order of first appearance); canonically equivalent spellings count as one tag.
    static std::vector<std::pair<std::string, int32_t>> tagUsage();
    // The saved workspace that was current last, in this or an earlier run; empty when none.
    static std::string lastOpenedWorkspaceId();
    // Takes a screenshot of the desktop for the current workspace (and its saved copy).
    static bool saveCurrentScreenshot(bool* busy = nullptr);

    // The current workspace of the previous run as it was auto-saved; none when there is none.
    static std::optional<Workspace> autoSavedWorkspace();
    // Makes the auto-saved workspace current.
    static bool pickUpWhereYouLeftOff();
    // Called at quit while the windows still stand where the user left them: an unsaved current
    // workspace takes a picture of the desktop, which the exit's auto-save keeps with the
    // session, so that the next start can show what continuing brings back. Such a workspace
    // (a new session, or the fresh one after the open workspace was deleted) has no picture of
    // its own otherwise. A saved workspace keeps its saved picture; a fresh one that holds
    // nothing, or a run that took no session of its own, gets none. True when it took one.
    static bool pictureSessionAtQuit();

    // Core internals: load from the database at start (none: memory only), and auto-save the
    // session and forget everything at a clean shutdown.
    static void attach(Database* database);
    static void detach();
    // The database that could not be opened at start can be now: the saved workspaces are
    // loaded from it (in place of those read from it meanwhile, for reading only), and this
    // run's current workspace stays.
    static void adopt(Database* database);
    // False while the workspaces live in memory only (saves then fail).
    static bool isStored();
    // The tables, for the database's schema.
    static std::vector<std::string> schema();
    // The table of the saved workspaces.
    static constexpr const char* kSavedTable = "workspaces";
};

// Valid UTF-8: each invalid sequence becomes U+FFFD. Embedded NUL bytes are kept.
std::string repairUtf8(const std::string& text);
// The NFC form, the key under which names and tags are compared.
std::string normalizedKey(const std::string& text);

} // namespace qvncore
