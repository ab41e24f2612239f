// Real browsers reach the core through the native-messaging host: each loads a small test
// adapter of ours (tests/browser-e2e/adapters/) in a fresh profile, which connects to the host,
// announces itself, sends a message, and answers every frame the core pushes with
// {"echo": frame}. Runs on the X display of scripts/x11-session (label x11).

#include "support/BridgeTestSupport.h"

#include "qvncore/BrowserAdapterServer.h"
#include "qvncore/BrowserDetector.h"
#include "qvncore/WorkspaceManager.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <fstream>

extern char** environ;

namespace {

using bridgetest::TempHome;
using qvncore::BrowserAdapterServer;

const char* const kHostName = "net.quorvane.test_host";
// Fixed by the public key pinned in the Chromium adapter's manifest.
const char* const kChromiumAdapterId = "kjbobnpadkoledfpoiiphddihmmmiblg";
const char* const kFirefoxAdapterId = "adapter-test@quorvane.example";

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string readTail(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

// A browser in a process group of its own, ended with everything it started.
class BrowserProcess {
public:
    BrowserProcess(const std::vector<std::string>& arguments, const std::string& logFile) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        started_ = ::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~BrowserProcess() {
        if (started_) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    bool started() const { return started_; }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

class BrowserAdapterEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "run these tests through scripts/x11-session (scripts/test does)";
        callbackId_ = qvncore::BrowserDetector::addConnectionCallbackC(this, &onConnection);
        BrowserAdapterServer::setFrameObserver(
            [this](const std::string& browser, const std::string& body) {
                std::lock_guard lock(mutex_);
                frames_.emplace_back(browser, body);
                changed_.notify_all();
            });
        ASSERT_TRUE(BrowserAdapterServer::start());
    }
    void TearDown() override {
        BrowserAdapterServer::stop();
        BrowserAdapterServer::setFrameObserver(nullptr);
        qvncore::BrowserDetector::removeConnectionCallback(callbackId_);
    }

    static void onConnection(void* context, const char* browser, bool connected) {
        auto* self = static_cast<BrowserAdapterEndToEndTest*>(context);
        std::lock_guard lock(self->mutex_);
        if (connected) {
            self->connected_.push_back(browser);
        }
        self->changed_.notify_all();
    }

    // Browsers take their time to start: a generous bound, ended early by the event.
    bool waitFor(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(90), condition);
    }
    bool hasFrame(const std::string& browser, const std::string& body) {
        return std::find(frames_.begin(), frames_.end(), std::make_pair(browser, body)) !=
               frames_.end();
    }

    // The whole road for one browser, once it runs with the adapter loaded.
    void expectRoundTrip(const std::string& key, const std::string& log) {
        ASSERT_TRUE(waitFor([&] {
            return std::find(connected_.begin(), connected_.end(), key) != connected_.end();
        })) << "the "
            << key << " adapter never announced itself; the browser said:\n"
            << readTail(log);
        EXPECT_TRUE(qvncore::WorkspaceManager::browserConnected(key));
        ASSERT_TRUE(waitFor([&] { return hasFrame(key, "{\"hello\":\"" + key + "\"}"); }));
        EXPECT_EQ(BrowserAdapterServer::pushFrame(key, "{\"ping\":1}"), 1);
        EXPECT_TRUE(waitFor([&] { return hasFrame(key, "{\"echo\":{\"ping\":1}}"); }))
            << readTail(log);
    }

    std::string hostManifest(const std::string& allowedKey, const std::string& allowed) const {
        return std::string("{\"name\": \"") + kHostName +
               "\", \"description\": \"Quorvane test host\", \"path\": \"" + QVN_NATIVE_HOST +
               "\", \"type\": \"stdio\", \"" + allowedKey + "\": [\"" + allowed + "\"]}\n";
    }

    TempHome home_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> connected_;
    std::vector<std::pair<std::string, std::string>> frames_;
    unsigned long callbackId_ = 0;
};

TEST_F(BrowserAdapterEndToEndTest, ChromiumAdapterReachesTheCoreThroughTheHost) {
    const std::filesystem::path profile = home_.path() + "/chromium-profile";
    // With its own user-data folder Chromium looks for hosts in the profile's folder.
    writeFile(profile / "NativeMessagingHosts" / (std::string(kHostName) + ".json"),
              hostManifest("allowed_origins",
                           std::string("chrome-extension://") + kChromiumAdapterId + "/"));
    const std::string log = home_.path() + "/chromium.log";
    BrowserProcess browser(
        {"chromium", "--no-sandbox", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--disable-gpu",
         "--user-data-dir=" + profile.string(),
         std::string("--load-extension=") + QVN_ADAPTERS_DIR + "/chromium",
         "--disable-features=DisableLoadExtensionCommandLineSwitch", "about:blank"},
        log);
    ASSERT_TRUE(browser.started());
    expectRoundTrip("chrome", log);
}

TEST_F(BrowserAdapterEndToEndTest, FirefoxAdapterReachesTheCoreThroughTheHost) {
    writeFile(home_.path() + "/.mozilla/native-messaging-hosts/" + kHostName + ".json",
              hostManifest("allowed_extensions", kFirefoxAdapterId));
    const std::filesystem::path profile = home_.path() + "/firefox-profile";
    // An unpacked add-on: a file named by its id that holds the folder's path.
    writeFile(profile / "extensions" / kFirefoxAdapterId,
              std::string(QVN_ADAPTERS_DIR) + "/firefox");
    writeFile(profile / "user.js",
              "user_pref(\"xpinstall.signatures.required\", false);\n"
              "user_pref(\"extensions.autoDisableScopes\", 0);\n"
              "user_pref(\"extensions.enabledScopes\", 15);\n"
              "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
              "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
              "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
              "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
              "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
              "user_pref(\"app.update.auto\", false);\n");
    const std::string log = home_.path() + "/firefox.log";
    BrowserProcess browser(
        {"firefox-esr", "--no-remote", "--profile", profile.string(), "about:blank"}, log);
    ASSERT_TRUE(browser.started());
    expectRoundTrip("firefox", log);
}

} // namespace
