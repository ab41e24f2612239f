// Browser detection of the core on a made-up system: a temporary home with profile folders, a
// process table of our own, programs in a folder of ours and desktop entries from a table.

#include "qvncore/BrowserScan.h"
#include "qvncore/AdapterIdentifiers.h"
#include "qvncore/BrowserCatalog.h"
#include "qvncore/BrowserDetector.h"
#include "qvncore/BrowserEnvironment.h"
#include "qvncore/Core.h"
#include "qvncore/ProfileFiles.h"
#include "support/QuorvaneTest.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

// Declared here for ScriptProcess::start, which hands it to posix_spawn so that the script runs
// with this process's own environment.
extern char** environ;

using namespace qvncore;
using quorvane::testing::QuorvaneTest;

namespace {

namespace fs = std::filesystem;

// Fixture that holds the made-up system. A test arranges files through the helpers and fills
// desktopEntries_ and connected_, then calls scan(), which builds a fresh environment from them
// and runs the detection. Nothing is cached in the fixture, so a test can change the arrangement
// and scan again to see the effect.
class BrowserScanTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        home_ = homePath().toStdString();
        fs::create_directories(home_ + "/bin");
        fs::create_directories(home_ + "/proc");
    }

    BrowserEnvironment environment() const {
        BrowserEnvironment environment;
        environment.home = home_;
        environment.configHome = home_ + "/config";
        environment.procRoot = home_ + "/proc";
        // The first folder is never created, so the program search has to get past a missing path
        // entry before it reaches bin.
        environment.searchPath = home_ + "/nowhere:" + home_ + "/bin";
        // The callbacks capture copies, not the fixture. An environment handed on with setCurrent
        // therefore stays usable by itself, and later changes to desktopEntries_ or connected_
        // show only in the next environment built.
        auto entries = desktopEntries_;
        environment.desktopEntryExecutable = [entries](const std::string& id) {
            const auto found = entries.find(id);
            return found != entries.end() ? found->second : std::string();
        };
        auto connected = connected_;
        environment.isConnected = [connected](const std::string& key) {
            return connected.count(key) > 0;
        };
        return environment;
    }

    // Indexes the statuses by browser key, which loses their order; tests about order call
    // scanBrowsers directly. Looking up a key that was not reported yields a default status, so a
    // misspelt key in an EXPECT_FALSE may go unnoticed.
    std::map<std::string, BrowserStatus> scan() const {
        std::map<std::string, BrowserStatus> byKey;
        for (auto& status : scanBrowsers(browserCatalog(), environment())) {
            byKey[status.browserType] = status;
        }
        return byKey;
    }

    // Puts a small script into the folder on the search path and returns its full path. The mode
    // is set explicitly because a file created through a stream has no execute permission.
    std::string program(const std::string& name, bool executable = true) const {
        const std::string path = home_ + "/bin/" + name;
        write(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), executable ? 0755 : 0644);
        return path;
    }

    // Adds an entry to the made-up process table: process(17, "bash") writes "bash" and a newline
    // into proc/17/comm, the form the kernel gives that file.
    void process(int pid, const std::string& comm) const {
        write(home_ + "/proc/" + std::to_string(pid) + "/comm", comm + "\n");
    }

    // Creates the missing parent folders and replaces any earlier content. The stream is a
    // temporary, so the text is flushed and the file closed before the next statement scans it.
    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }

    std::string chromeProfile(const std::string& name) const {
        const std::string path = home_ + "/config/google-chrome/" + name;
        fs::create_directories(path);
        return path;
    }

    // Builds a preferences text with one adapter entry. The entry is inserted as it stands, so it
    // must be JSON itself: "settings" and "{}" give an "extensions" object holding "settings",
    // which holds the adapter's id with an empty object.
    static std::string adapterSettings(const std::string& settingsKey, const std::string& entry) {
        return R"({"extensions": {")" + settingsKey + R"(": {")" + adapters::chromiumAdapterID() +
               R"(": )" + entry + "}}}";
    }

    std::string home_;
    // Maps a desktop entry's id to the program it names, which may be a full path or a bare name
    // to be found on the search path.
    std::map<std::string, std::string> desktopEntries_;
    std::set<std::string> connected_;
};

TEST_F(BrowserScanTest, EveryBrowserIsReportedInTheCoresOrderAndNoneIsInstalledOnAnEmptySystem) {
    std::vector<std::string> keys;
    for (const auto& status : scanBrowsers(browserCatalog(), environment())) {
        keys.push_back(status.browserType);
        EXPECT_FALSE(status.installed || status.running || status.hasAdapter || status.connected ||
                     status.disabled)
            << status.browserType;
        EXPECT_EQ(status.executablePath, "");
    }
    // The order is part of the contract, so the whole list is compared and not just its members.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"chrome", "opera", "firefox", "brave", "edge", "safari"}));
}

TEST_F(BrowserScanTest, InstalledMeansADesktopEntryOrAProgramOnThePathThatCanRun) {
    const std::string chromium = program("chromium-real");
    desktopEntries_["chromium"] = chromium;                    // an entry naming its program
    desktopEntries_["opera"] = home_ + "/bin/missing-opera";   // an entry naming nothing
    program("opera", /*executable*/ false);                    // not runnable
    program("firefox-esr");                                    // on the path only
    desktopEntries_["brave-browser"] = "brave-browser-stable"; // an entry naming a path program
    const std::string brave = program("brave-browser-stable");
    program("safari"); // Safari has no program of its own here

    auto statuses = scan();
    EXPECT_TRUE(statuses["chrome"].installed);
    EXPECT_EQ(statuses["chrome"].executablePath, chromium);
    EXPECT_FALSE(statuses["opera"].installed);
    EXPECT_TRUE(statuses["firefox"].installed);
    EXPECT_EQ(statuses["firefox"].executablePath, home_ + "/bin/firefox-esr");
    EXPECT_EQ(statuses["brave"].executablePath, brave);
    EXPECT_FALSE(statuses["edge"].installed);
    EXPECT_FALSE(statuses["safari"].installed);
}

TEST_F(BrowserScanTest, RunningIsAProcessOfTheBrowserInTheProcessTable) {
    program("chromium");
    program("firefox");
    process(17, "bash");
    process(4242, "chromium");
    process(99, "msedge"); // Edge runs but is not installed: not reported running
    write(home_ + "/proc/self/comm", "firefox\n"); // not a process id

    auto statuses = scan();
    EXPECT_TRUE(statuses["chrome"].running);
    // Firefox is installed here, so only the process table can make this false: the one comm file
    // naming it lies under "self".
    EXPECT_FALSE(statuses["firefox"].running);
    EXPECT_FALSE(statuses["edge"].running);

    // Added between two scans, so the second pass must notice a process that was not there before.
    // The name also differs from the installed program "firefox", yet it counts as the same
    // browser.
    process(5, "firefox-esr");
    statuses = scan();
    EXPECT_TRUE(statuses["firefox"].running);
    EXPECT_TRUE(statuses["chrome"].running);
}

TEST_F(BrowserScanTest, KernelThreadsArePassedOverOnlyWhenProcessTwoIsTheKernelsThreadStarter) {
    program("chromium");
    process(2, "kthreadd");
    process(31, "chromium"); // one of process 2's children
    // The list names 31, the chromium process, and 7, which has no folder in the table. This file
    // stays the same for all cases; only process 2's stat line decides whether its children are
    // passed over.
    write(home_ + "/proc/2/task/2/children", "7 31 ");
    struct Case {
        const char* what;
        const char* stat; // process 2's; none: it has no stat line
        bool chromeRunning;
    };
    // In the third case the process name itself contains a closing parenthesis followed by the
    // values of the first case. The name ends at the last parenthesis, so the fields to judge by
    // are "S 1 2 2 ...", and chromium must still be found.
    const Case cases[] = {
        {"the kernel's thread starter", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0", false},
        {"an ordinary process 2, as in a container", "2 (sh) S 1 2 2 0 -1 4194560 0 0 0", true},
        {"a name that looks like the kernel's mark",
         "2 (x) S 0 0 0 0 -1 2129984 x) S 1 2 2 0 -1 4194560 0 0 0", true},
        {"no stat line", nullptr, true},
    };
    for (const auto& c : cases) {
        if (c.stat != nullptr) {
            write(home_ + "/proc/2/stat", std::string(c.stat) + "\n");
        } else {
            // The file of the previous case is still there and has to go for this case to mean
            // anything.
            fs::remove(home_ + "/proc/2/stat");
        }
        EXPECT_EQ(scan()["chrome"].running, c.chromeRunning) << c.what;
    }
}

TEST_F(BrowserScanTest, ChromiumAdapterIsFoundInAnyProfileFolderOrItsPreferences) {
    program("google-chrome");
    const std::string id = adapters::chromiumAdapterID();
    struct Case {
        const char* what;
        // Run by the loop after the old profiles are wiped, not when the table is built, so each
        // case starts from an empty configuration folder.
        std::function<void()> arrange;
        bool hasAdapter;
        bool disabled;
    };
    const std::vector<Case> cases = {
        {"no profile", [] {}, false, false},
        {"empty adapter folder",
         [&] { fs::create_directories(chromeProfile("Default") + "/Extensions/" + id); }, false,
         false},
        {"folder without the space is no profile",
         [&] {
             write(chromeProfile("Profile") + "/Extensions/" + id + "/1.0/manifest.json", "{}");
         },
         false, false},
        {"adapter in the second profile",
         [&] {
             // The first profile exists but has no adapter, so the search must not stop at the
             // first profile folder it meets.
             chromeProfile("Profile 1");
             write(chromeProfile("Profile 2") + "/Extensions/" + id + "/1.0/manifest.json", "{}");
         },
         true, false},
        {"listed in Secure Preferences",
         [&] {
             // There is no Extensions folder here: an entry in the preferences is enough, as for
             // an adapter loaded from a folder elsewhere.
             write(chromeProfile("Default") + "/Secure Preferences",
                   adapterSettings("settings", R"({"path": "/src/adapter"})"));
         },
         true, false},
        {"switched off in Preferences",
         [&] {
             write(chromeProfile("Default") + "/Preferences",
                   adapterSettings("settings", R"({"disable_reasons": [1]})"));
         },
         true, true},
        {"switched off the older way",
         [&] {
             write(chromeProfile("Default") + "/Preferences",
                   adapterSettings("settings", R"({"state": 0})"));
         },
         true, true},
        {"off in one profile, on in another",
         [&] {
             // The reasons appear as a number here and as a list in an earlier case; both forms
             // count, and 0 means not switched off. One profile with the adapter on outweighs
             // another with it off.
             write(chromeProfile("Default") + "/Preferences",
                   adapterSettings("settings", R"({"disable_reasons": 1})"));
             write(chromeProfile("Profile 3") + "/Secure Preferences",
                   adapterSettings("settings", R"({"disable_reasons": 0})"));
         },
         true, false},
        {"under Opera's key only: not Chrome's",
         [&] {
             write(chromeProfile("Default") + "/Preferences", adapterSettings("opsettings", "{}"));
         },
         false, false},
        {"preferences that are not JSON",
         [&] { write(chromeProfile("Default") + "/Secure Preferences", "{\"extensions\": "); },
         false, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(home_ + "/config/google-chrome");
        c.arrange();
        // A copy is needed: scan() returns a temporary map, and a reference into it would dangle
        // after this statement.
        const auto chrome = scan()["chrome"];
        EXPECT_EQ(chrome.hasAdapter, c.hasAdapter) << c.what;
        EXPECT_EQ(chrome.disabled, c.disabled) << c.what;
    }
}

TEST_F(BrowserScanTest, OperaLooksUnderItsOwnSettingsKeyAndChromiumCountsAsChrome) {
    // No program is created in this test, so the adapter is reported from the profile folders even
    // for a browser that is not installed.
    write(home_ + "/config/opera/Default/Secure Preferences", adapterSettings("opsettings", "{}"));
    write(home_ + "/config/chromium/Default/Extensions/" + adapters::chromiumAdapterID() +
              "/2.0/manifest.json",
          "{}");
    auto statuses = scan();
    EXPECT_TRUE(statuses["opera"].hasAdapter);
    EXPECT_TRUE(statuses["chrome"].hasAdapter);
    EXPECT_FALSE(statuses["brave"].hasAdapter);
}

TEST_F(BrowserScanTest, FirefoxAdapterIsAnAddOnListedInAProfile) {
    program("firefox");
    const std::string id = adapters::firefoxAdapterID();
    const std::string profile = home_ + "/.mozilla/firefox/abcd1234.default-esr";
    struct Case {
        const char* what;
        std::string list;
        bool hasAdapter;
        bool disabled;
    };
    const std::vector<Case> cases = {
        {"other add-ons only", R"({"addons": [{"id": "other@example.org", "active": true}]})",
         false, false},
        {"adapter active", R"({"addons": [{"id": ")" + id + R"(", "active": true}]})", true, false},
        {"adapter switched off by the user",
         R"({"addons": [{"id": ")" + id + R"(", "active": false, "userDisabled": true}]})", true,
         true},
        {"not JSON", "{\"addons\": [", false, false},
        {"addons not a list", R"({"addons": {"id": ")" + id + R"("}})", false, false},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same list, so no clearing is needed between them.
        write(profile + "/extensions.json", c.list);
        const auto firefox = scan()["firefox"];
        EXPECT_EQ(firefox.hasAdapter, c.hasAdapter) << c.what;
        EXPECT_EQ(firefox.disabled, c.disabled) << c.what;
    }

    // The newer place, under the configuration home, counts too.
    fs::remove_all(home_ + "/.mozilla");
    // The old folder was removed first, so a hit can come only from this place. The entry carries
    // nothing but the id, which is enough for the adapter to be present.
    write(home_ + "/config/mozilla/firefox/x.default/extensions.json",
          R"({"addons": [{"id": ")" + id + R"("}]})");
    EXPECT_TRUE(scan()["firefox"].hasAdapter);
}

// Flatpak exports a desktop entry named after the application whose program is flatpak. Such a
// browser is installed with flatpak as its program and the application kept to start it; its
// profiles lie under ~/.var/app/<id>/.
TEST_F(BrowserScanTest, ABrowserInstalledAsAFlatpakKeepsItsApplicationAndItsProfiles) {
    // Both applications share this one program, so only the id of the desktop entry can tell them
    // apart.
    const std::string flatpak = program("flatpak");
    desktopEntries_["org.chromium.Chromium"] = flatpak;
    desktopEntries_["org.mozilla.firefox"] = flatpak;
    // An entry of another name that runs flatpak says nothing of the application: passed over.
    desktopEntries_["brave-browser"] = flatpak;

    auto statuses = scan();
    EXPECT_TRUE(statuses["chrome"].installed);
    EXPECT_EQ(statuses["chrome"].executablePath, flatpak);
    EXPECT_EQ(statuses["chrome"].flatpakApp, "org.chromium.Chromium");
    EXPECT_EQ(statuses["firefox"].flatpakApp, "org.mozilla.firefox");
    EXPECT_FALSE(statuses["brave"].installed);
    // No profile has been written yet; these two checks make sure the later hits come from the
    // files under .var/app.
    EXPECT_FALSE(statuses["chrome"].hasAdapter);
    EXPECT_FALSE(statuses["firefox"].hasAdapter);

    const std::string chromiumProfile =
        home_ + "/.var/app/org.chromium.Chromium/config/chromium/Default";
    write(chromiumProfile + "/Extensions/" + adapters::chromiumAdapterID() + "/1.0/manifest.json",
          "{}");
    // "active": false alone marks the add-on as switched off, without the "userDisabled" of the
    // earlier test.
    write(home_ + "/.var/app/org.mozilla.firefox/.mozilla/firefox/ab.default/extensions.json",
          R"({"addons": [{"id": ")" + adapters::firefoxAdapterID() + R"(", "active": false}]})");
    statuses = scan();
    EXPECT_TRUE(statuses["chrome"].hasAdapter);
    EXPECT_FALSE(statuses["chrome"].disabled);
    EXPECT_TRUE(statuses["firefox"].hasAdapter);
    EXPECT_TRUE(statuses["firefox"].disabled);

    // A program of the browser's own comes first where its entry does.
    desktopEntries_["google-chrome"] = program("google-chrome");
    // The Flatpak entry is still in the table. The browser's own entry wins, and flatpakApp must
    // become empty too, or the program would be paired with an application it does not belong to.
    statuses = scan();
    EXPECT_EQ(statuses["chrome"].executablePath, home_ + "/bin/google-chrome");
    EXPECT_EQ(statuses["chrome"].flatpakApp, "");
}

TEST_F(BrowserScanTest, AConnectedAdapterIsPresentAndOn) {
    program("chromium");
    // The preferences say the adapter is switched off, so the checks below show that a live
    // connection overrules what the files say.
    write(chromeProfile("Default") + "/Preferences",
          adapterSettings("settings", R"({"disable_reasons": [1]})"));
    // Safari has no program here. A connection is reported regardless of that, whereas a running
    // process is reported only for an installed browser.
    connected_ = {"chrome", "safari"};
    auto statuses = scan();
    EXPECT_TRUE(statuses["chrome"].connected);
    EXPECT_TRUE(statuses["chrome"].hasAdapter);
    EXPECT_FALSE(statuses["chrome"].disabled);
    EXPECT_TRUE(statuses["safari"].connected);
    EXPECT_FALSE(statuses["safari"].installed);
}

TEST_F(BrowserScanTest, ProfileFilesAreReadOnlyUpToTheCap) {
    const std::string path = home_ + "/big.json";
    write(path, std::string(100, 'x'));
    // The cap is inclusive: 100 bytes pass a cap of 100, while a cap of 99 gives no value at all
    // instead of the first 99 bytes.
    EXPECT_EQ(readProfileFile(path, 100)->size(), 100u);
    EXPECT_FALSE(readProfileFile(path, 99));
    EXPECT_FALSE(readProfileFile(home_ + "/missing.json"));
    EXPECT_FALSE(readProfileFile(home_)) << "a folder is not a file";

    // An oversized preferences file is not looked into.
    program("chromium");
    const std::string settings = adapterSettings("settings", "{}");
    // Trailing spaces leave the JSON valid, so size is the only reason for the adapter not to be
    // found. The file exceeds the cap by the length of the settings text.
    write(chromeProfile("Default") + "/Preferences",
          settings + std::string(kMaxProfileFileBytes, ' '));
    EXPECT_FALSE(scan()["chrome"].hasAdapter);
}

TEST_F(BrowserScanTest, CoreReportsTheCurrentEnvironmentOrWhatATestSupplies) {
    program("chromium");
    // Core::browserStatuses takes no environment, so the made-up one has to be installed as the
    // current one first. Chrome leads the core's order, hence front() below.
    BrowserEnvironment::setCurrent(environment());
    EXPECT_TRUE(Core::browserStatuses().front().installed);

    // A supplied source replaces the scan entirely: one status comes back, not six with one
    // changed.
    BrowserDetector::setStatusSource([] {
        BrowserStatus status;
        status.browserType = "edge";
        return std::vector<BrowserStatus>{status};
    });
    // An assertion and not an expectation, because front() on an empty vector is undefined.
    ASSERT_EQ(Core::browserStatuses().size(), 1u);
    EXPECT_EQ(Core::browserStatuses().front().browserType, "edge");
    // An empty function removes the source, and the scan reports its six browsers again.
    BrowserDetector::setStatusSource({});
    EXPECT_EQ(Core::browserStatuses().size(), 6u);
}

// A script of ours that tells it has started (a line into the fifo "ready") and then waits for a
// line from the fifo "hold" before it goes on.
class ScriptProcess {
public:
    explicit ScriptProcess(const std::string& folder)
        : ready_(folder + "/ready")
        , hold_(folder + "/hold") {
        ::mkfifo(ready_.c_str(), 0600);
        ::mkfifo(hold_.c_str(), 0600);
        // Opened for both reading and writing, so that neither open waits for the script.
        readyFd_ = ::open(ready_.c_str(), O_RDWR | O_CLOEXEC);
        // Close-on-exec keeps both descriptors out of the script, which opens the fifos by path.
        // Because this end stays open for writing, the script's read waits for a line and does not
        // meet an end of file.
        holdFd_ = ::open(hold_.c_str(), O_RDWR | O_CLOEXEC);
    }
    // Ends a script that is still waiting, as happens when a failed assertion leaves the test
    // early.
    ~ScriptProcess() {
        // The guard matters: with pid_ at -1, kill would signal every process this user may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(readyFd_);
        ::close(holdFd_);
    }

    // Takes the program's full path followed by its arguments. The command must not be empty, and
    // posix_spawn does no path search. True means only that the process was created;
    // waitUntilReady tells whether the script runs.
    bool start(const std::vector<std::string>& command) {
        std::vector<std::string> arguments = command;
        // The fifos go in right after the program, so {waiter, opera} becomes waiter, ready, hold,
        // opera, and the script sees them as $1, $2 and $3.
        arguments.insert(arguments.begin() + 1, {ready_, hold_});
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            // These pointers lead into the strings of arguments, which must stay unchanged until
            // the spawn call returns.
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        return ::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }
    // Waits for the script's line (at most a minute, in case it never comes).
    bool waitUntilReady() {
        // The script's echo writes a single newline, so reading one byte uses up the signal and
        // the next wait needs a new one.
        pollfd ready{readyFd_, POLLIN, 0};
        char line = 0;
        return ::poll(&ready, 1, 60'000) == 1 && ::read(readyFd_, &line, 1) == 1;
    }
    void goOn() { EXPECT_EQ(::write(holdFd_, "\n", 1), 1); }
    void waitUntilEnded() {
        ::waitpid(pid_, nullptr, 0);
        // The number may be given to another process once the child is reaped, so the destructor
        // must no longer signal it.
        pid_ = -1;
    }

private:
    std::string ready_;
    std::string hold_;
    int readyFd_ = -1;
    int holdFd_ = -1;
    pid_t pid_ = -1;
};

// The machine's own process table with a process of ours: its name is read afresh on every
// pass, also when the process met on an earlier pass has become another program since.
TEST_F(BrowserScanTest, ARealProcessCountsWhileItIsTheBrowsersProgram) {
    const std::string opera = home_ + "/bin/opera";
    write(opera, "#!/bin/sh\necho > \"$1\"\nread line < \"$2\"\n");
    const std::string waiter = home_ + "/bin/waiter";
    // exec keeps the process id and changes the program, and with it the name in comm. The fifos
    // are passed on in the same order, so the second script reports and waits just as the first
    // did.
    write(waiter, "#!/bin/sh\necho > \"$1\"\nread line < \"$2\"\nexec \"$3\" \"$1\" \"$2\"\n");
    ::chmod(opera.c_str(), 0755);
    ::chmod(waiter.c_str(), 0755);
    BrowserEnvironment system = environment();
    // Only the process table is the real one; programs, entries and profiles still come from the
    // temporary home.
    system.procRoot = "/proc";
    const auto operaRunning = [&] {
        for (const auto& status : scanBrowsers(browserCatalog(), system)) {
            if (status.browserType == "opera") {
                // Running is reported only for an installed browser, so without this check a false
                // result could have the wrong cause.
                EXPECT_TRUE(status.installed);
                return status.running;
            }
        }
        return false;
    };

    // This local hides the fixture's process() helper, which is of no use with the real table.
    ScriptProcess process(home_);
    ASSERT_TRUE(process.start({waiter, opera}));
    ASSERT_TRUE(process.waitUntilReady());
    EXPECT_FALSE(operaRunning());
    EXPECT_FALSE(operaRunning()); // its name file is kept open now

    process.goOn(); // the same process becomes the browser's program
    // This second line comes from the opera script itself, so the exec is over and the name has
    // changed before the scan.
    ASSERT_TRUE(process.waitUntilReady());
    EXPECT_TRUE(operaRunning());
    EXPECT_TRUE(operaRunning());

    process.goOn();
    // The child has to be reaped before the last scan: an ended but unreaped process keeps its
    // entry and its name in /proc.
    process.waitUntilEnded();
    EXPECT_FALSE(operaRunning());
}

// The machine's own browsers: scripts/packages.txt installs chromium and firefox-esr.
TEST_F(BrowserScanTest, TheSystemsChromiumAndFirefoxAreInstalledWithoutAnAdapter) {
    if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/firefox-esr")) {
        GTEST_SKIP() << "chromium and firefox-esr are not installed here";
    }
    BrowserEnvironment system = BrowserEnvironment::system();
    // The real environment is used except for this callback, so no connection can make an adapter
    // count as present.
    system.isConnected = [](const std::string&) {
        return false;
    };
    std::map<std::string, BrowserStatus> statuses;
    for (auto& status : scanBrowsers(browserCatalog(), system)) {
        statuses[status.browserType] = status;
    }
    EXPECT_TRUE(statuses["chrome"].installed);
    // Only part of the name is checked, because where the program lies and what exactly it is
    // called depend on the system's desktop entry.
    EXPECT_NE(statuses["chrome"].executablePath.find("chromium"), std::string::npos)
        << statuses["chrome"].executablePath;
    EXPECT_TRUE(statuses["firefox"].installed);
    EXPECT_NE(statuses["firefox"].executablePath.find("firefox"), std::string::npos)
        << statuses["firefox"].executablePath;
    EXPECT_FALSE(statuses["chrome"].hasAdapter);
    EXPECT_FALSE(statuses["firefox"].hasAdapter);
    EXPECT_FALSE(statuses["safari"].installed);
}

} // namespace
