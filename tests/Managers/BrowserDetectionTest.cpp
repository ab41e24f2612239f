// Browser detection on the core's report: conversion, the Chromium profile scan, the cache,
// the session check, the bundle-identifier map and the adapter pages.

#include "support/FakeBrowsers.h"
#include "support/QuorvaneTest.h"

#include "Managers/BrowserDetection.h"
#include "Managers/BrowserType.h"
#include "qvncore/AdapterIdentifiers.h"
#include "qvncore/Core.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

using qvncore::BrowserStatus;

// Each test gets its own set of fake browsers under the test's home folder. What they report is
// what the shared detection finds when it next asks.
class BrowserDetectionTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        browsers_ = std::make_unique<FakeBrowsers>(homePath().toStdString());
    }
    void TearDown() override {
        // Dropped before the base class tears down, the reverse of the order in SetUp.
        browsers_.reset();
        QuorvaneTest::TearDown();
    }

    // Keeps the order of the input, so one comparison checks both which browsers are there and how
    // they are sorted.
    static std::vector<std::string> keys(const std::vector<BrowserInfo>& browsers) {
        std::vector<std::string> out;
        for (const auto& browser : browsers) {
            out.push_back(browser.id());
        }
        return out;
    }

    // One object serves the whole process and keeps its last detection. A test that changes the
    // report must drop the cache or let five seconds pass before it sees the change.
    static BrowserDetection& detection() { return BrowserDetection::shared(); }

    FakeBrowsers& browsers() { return *browsers_; }

private:
    std::unique_ptr<FakeBrowsers> browsers_;
};

// Seven browsers are reported and five come back: "Firefox" is not a known key because of its
// capital, and vivaldi is not a known browser.
TEST_F(BrowserDetectionTest, KnownBrowsersAreKeptInTheCoresOrderAndInstalledNeedsTheProgram) {
    BrowserStatus displayName = browsers().installed("firefox");
    displayName.browserType = "Firefox"; // a display name is no key
    // The core calls this one installed, but its program does not exist. Its flags are all set, so
    // the check below can see that they were cleared.
    BrowserStatus missing{"brave", true, homePath().toStdString() + "/bin/gone", true, true, true,
                          true,    {}};
    // An empty path counts as not installed too, whatever the core says.
    BrowserStatus empty{"opera", true, "", true, false, false, false, {}};
    // The flags after the key are running, adapter, connected and disabled, in that order; a flag
    // left out here is expected to be off.
    browsers().report({browsers().installed("edge", true), displayName,
                       browsers().installed("vivaldi"), missing, empty,
                       browsers().installed("chrome", false, true, true, true),
                       browsers().installed("safari", false, false, false, true)});

    const auto all = detection().detectInstalledBrowsers();
    EXPECT_EQ(keys(all), (std::vector<std::string>{"edge", "brave", "opera", "chrome", "safari"}));
    EXPECT_EQ(
        all[1],
        (BrowserInfo{
            BrowserType::brave, false, missing.executablePath, false, false, false, false, {}}))
        << "not installed: every flag off, the path kept";
    EXPECT_FALSE(all[2].isInstalled);
    EXPECT_TRUE(all[0].isRunning);
    EXPECT_TRUE(all[3].hasAdapter && all[3].isConnected && all[3].isDisabled);
    EXPECT_FALSE(all[4].isDisabled) << "the core's disabled flag means nothing without an adapter";

    EXPECT_EQ(keys(detection().getAllInstalledBrowsers()),
              (std::vector<std::string>{"edge", "chrome", "safari"}));
    // Chrome is left out because it has an adapter, even though that adapter is disabled.
    EXPECT_EQ(keys(detection().getInstalledBrowsersWithoutExtension()),
              (std::vector<std::string>{"edge", "safari"}));
}

// The limit itself is tested: at 4.9 s the old answer still holds, and at 4.9 + 0.1 = 5.0 s it no
// longer does.
TEST_F(BrowserDetectionTest, ADetectionIsReusedForFiveSecondsUnlessDropped) {
    browsers().report({browsers().installed("chrome")});
    EXPECT_EQ(detection().detectInstalledBrowsers().size(), 1u);

    browsers().report({browsers().installed("chrome"), browsers().installed("edge")});
    advance(4.9);
    EXPECT_EQ(detection().detectInstalledBrowsers().size(), 1u) << "still the first detection";
    advance(0.1);
    EXPECT_EQ(detection().detectInstalledBrowsers().size(), 2u) << "5.0 s later it asks again";

    // No time passes after the second detection, so the empty report stays unseen until the cache
    // is dropped.
    browsers().report({});
    EXPECT_EQ(detection().detectInstalledBrowsers().size(), 2u);
    detection().invalidateCache();
    EXPECT_TRUE(detection().detectInstalledBrowsers().empty());
}

// Each case lays out profile folders, has the core report one browser without an adapter, and
// checks whether the scan of those folders adds it.
TEST_F(BrowserDetectionTest, TheChromiumProfileScanFindsAnAdapterTheCoreDidNotReport) {
    struct Case {
        const char* what;
        std::function<void(FakeBrowsers&)> arrange;
        // The reported browser's key. Chrome's row covers both the google-chrome and the chromium
        // folders.
        const char* key;
        bool hasAdapter;
    };
    const std::vector<Case> cases = {
        {"adapter only in the second numbered profile",
         [](FakeBrowsers& b) {
             // The first profile exists but holds no adapter, so a scan that stopped at Default
             // would fail here.
             b.chromiumProfile("google-chrome/Default");
             b.adapterFolder(b.chromiumProfile("google-chrome/Profile 2"));
         },
         "chrome", true},
        {"a folder named Profile without the space is never examined",
         [](FakeBrowsers& b) { b.adapterFolder(b.chromiumProfile("google-chrome/Profile")); },
         "chrome", false},
        {"a guest profile folder is never examined",
         [](FakeBrowsers& b) { b.adapterFolder(b.chromiumProfile("google-chrome/Guest Profile")); },
         "chrome", false},
        {"an empty adapter folder does not count",
         [](FakeBrowsers& b) { b.adapterFolder(b.chromiumProfile("chromium/Default"), false); },
         "chrome", false},
        {"Secure Preferences finds it beside an empty folder",
         [](FakeBrowsers& b) {
             const auto profile = b.chromiumProfile("chromium/Default");
             // The case above shows that an empty folder is not enough, so here the adapter can
             // only come from Secure Preferences.
             b.adapterFolder(profile, false);
             b.securePreferences(profile, "settings");
         },
         "chrome", true},
        {"Opera looks under opsettings",
         [](FakeBrowsers& b) {
             // This case and the next differ only in the section name, which shows that Opera's
             // entry is read from opsettings alone.
             b.securePreferences(b.chromiumProfile("opera/Default"), "opsettings");
         },
         "opera", true},
        {"Opera does not look under settings",
         [](FakeBrowsers& b) {
             b.securePreferences(b.chromiumProfile("opera/Default"), "settings");
         },
         "opera", false},
        {"Brave looks under settings",
         [](FakeBrowsers& b) {
             // There is no Default and no lower number here: a numbered profile is found by
             // itself.
             b.securePreferences(b.chromiumProfile("BraveSoftware/Brave-Browser/Profile 7"),
                                 "settings");
         },
         "brave", true},
        {"preferences that are not JSON",
         [](FakeBrowsers& b) {
             // The array is never closed, so parsing fails. That has to mean no adapter, and must
             // not end the detection.
             FakeBrowsers::write(
                 b.chromiumProfile("microsoft-edge/Default") + "/Secure Preferences", "[1, 2");
         },
         "edge", false},
    };
    for (const auto& c : cases) {
        // Folders left from an earlier case would be found again: the adapter in "Profile 2" would
        // break the Chrome cases that expect none.
        std::filesystem::remove_all(homePath().toStdString() + "/config");
        c.arrange(browsers());
        // The core reports it connected without an adapter: the scan may add the adapter, and
        // then the core's connected flag counts.
        browsers().report({browsers().installed(c.key, true, false, false)});
        // The test clock does not move between cases, so without this the first case's result
        // would be reused.
        detection().invalidateCache();
        const auto all = detection().detectInstalledBrowsers();
        // Stops the test here if the list is not one long, because the next line reads its first
        // element.
        ASSERT_EQ(all.size(), 1u) << c.what;
        EXPECT_EQ(all[0].hasAdapter, c.hasAdapter) << c.what;
    }
}

TEST_F(BrowserDetectionTest, ConnectedWithoutAnAdapterAnywhereStaysDisconnected) {
    // Only running and connected are set, and no profile folder was made, so the scan has nothing
    // to add either.
    browsers().report({browsers().installed("chrome", true, false, true, false)});
    const auto chrome = detection().detectInstalledBrowsers().at(0);
    EXPECT_FALSE(chrome.hasAdapter);
    EXPECT_FALSE(chrome.isConnected);
}

// Chromium has Chrome's row and adapter, but a person reads its own name wherever it is the
// browser of that row.
TEST_F(BrowserDetectionTest, ChromiumIsCalledChromiumWhereItIsTheChromeRowsBrowser) {
    // The name depends on the program's file name or the Flatpak application, and only for the
    // chrome type: "chromium-edge" is still Edge.
    struct Case {
        BrowserType type;
        std::string program;
        std::string flatpakApp;
        const char* name;
    };
    const std::vector<Case> cases = {
        {BrowserType::chrome, "/usr/bin/chromium", "", "Chromium"},
        {BrowserType::chrome, "/usr/local/bin/chromium-browser", "", "Chromium"},
        {BrowserType::chrome, "/usr/bin/flatpak", "org.chromium.Chromium", "Chromium"},
        {BrowserType::chrome, "/usr/bin/google-chrome-stable", "", "Chrome"},
        {BrowserType::chrome, "/usr/bin/flatpak", "com.google.Chrome", "Chrome"},
        {BrowserType::chrome, "", "", "Chrome"},
        {BrowserType::edge, "/usr/bin/chromium-edge", "", "Edge"},
        {BrowserType::firefox, "/usr/bin/firefox-esr", "", "Firefox"},
    };
    for (const Case& c : cases) {
        // Filled in by hand, so this part tests displayName without a detection.
        BrowserInfo info;
        info.type = c.type;
        info.executablePath = c.program;
        info.flatpakApp = c.flatpakApp;
        EXPECT_EQ(info.displayName().toStdString(), c.name) << c.program << " " << c.flatpakApp;
    }

    // The detection names the installed browser; without one, the row's own name.
    EXPECT_EQ(detection().displayName(BrowserType::chrome).toStdString(), "Chrome");
    qvncore::BrowserStatus chromium = browsers().installed("chrome");
    // The report keeps the key "chrome"; only the program differs, and that alone has to change
    // the name.
    chromium.executablePath = browsers().program("chromium");
    browsers().report({chromium});
    // The question above may have left a detection without browsers in the cache.
    detection().invalidateCache();
    EXPECT_EQ(detection().displayName(BrowserType::chrome).toStdString(), "Chromium");
    // Opera is not in the report, so its row's own name is used.
    EXPECT_EQ(detection().displayName(BrowserType::opera).toStdString(), "Opera");
}

// Both macOS bundle identifiers and Linux desktop names are accepted, in any case. fromRawValue is
// strict: "Chrome" is not the raw value "chrome".
TEST_F(BrowserDetectionTest, BundleIdentifiersMapToBrowsersIgnoringCase) {
    EXPECT_EQ(browser_type::from("COM.Google.chrome"), BrowserType::chrome);
    EXPECT_EQ(browser_type::from("com.google.chrome"), BrowserType::chrome);
    EXPECT_EQ(browser_type::from("org.mozilla.FIREFOX"), BrowserType::firefox);
    EXPECT_EQ(browser_type::from("com.apple.safari"), BrowserType::safari);
    EXPECT_EQ(browser_type::from("chromium"), BrowserType::chrome) << "Linux's desktop entry";
    EXPECT_EQ(browser_type::from("firefox-esr"), BrowserType::firefox);
    EXPECT_EQ(browser_type::from("com.example.editor"), std::nullopt);
    EXPECT_EQ(browser_type::fromRawValue("Chrome"), std::nullopt);
}

// A session key reads "BrowserSession|workspace|browser". The workspace has to match exactly, so
// "work" is not "Work", while the browser ignores case, so "FIREFOX" counts.
TEST_F(BrowserDetectionTest, TheSessionCheckListsTheCurrentWorkspacesDisconnectedBrowsers) {
    // Renames the current workspace, adds the keys and asks. Keys are never removed, so each call
    // also sees those of the calls before it.
    auto session = [](const std::string& name, std::vector<std::string> keys) {
        qvncore::WorkspaceManager::updateCurrentWorkspace(
            [&](qvncore::Workspace& workspace) { workspace.name = name; });
        for (const auto& key : keys) {
            qvncore::Settings::settings().writeString(key, "tabs");
        }
        return BrowserDetection::shared().disconnectedBrowsersInCurrentWorkspaceSession();
    };
    using V = std::vector<BrowserType>;
    // The store hands its keys out in ascending order: capitals first.
    EXPECT_EQ(session("Work", {"BrowserSession|Work|chrome", "BrowserSession|Work|FIREFOX",
                               "BrowserSession|Work|chrome", "BrowserSession|work|edge",
                               "BrowserSession|Work|vivaldi", "BrowserSession|Work",
                               "BrowserSession||brave", "Other|Work|opera"}),
              (V{BrowserType::firefox, BrowserType::chrome}));
    // The whole name is taken as a prefix: after "BrowserSession|A|B|" only "safari" is left.
    // Splitting at the bars would take B for the browser.
    EXPECT_EQ(session("A|B", {"BrowserSession|A|B|safari"}), (V{BrowserType::safari}))
        << "a name with a bar still finds its browsers";
    // No key is added, but the one above is still stored. For workspace A it leaves "B|safari",
    // which names no browser.
    EXPECT_EQ(session("A", {}), V{}) << "A|B's key is not A's";
    // A workspace without a name has no session, even when a key with an empty name exists.
    EXPECT_EQ(session("", {"BrowserSession||chrome"}), V{});

    // Comes last, because the helper above needs a running core. Without one the answer is an
    // empty list.
    qvncore::Core::deinit();
    EXPECT_EQ(BrowserDetection::shared().disconnectedBrowsersInCurrentWorkspaceSession(), V{});
}

// Adds a launcher that records what would be started, so the tests can compare programs and
// arguments. Safari is left out of the installed browsers.
class AdapterPagesTest : public BrowserDetectionTest {
protected:
    void SetUp() override {
        BrowserDetectionTest::SetUp();
        launcher_ = std::make_unique<RecordingLauncher>();
        browsers().report({browsers().installed("chrome"), browsers().installed("opera"),
                           browsers().installed("firefox"), browsers().installed("brave"),
                           browsers().installed("edge")});
    }
    void TearDown() override {
        launcher_.reset();
        BrowserDetectionTest::TearDown();
    }

    void configure(const std::string& value) {
        qvncore::Settings::settings().writeString(BrowserDetection::kAdapterUrlsKey, value);
    }

    // The one address the last start handed the browser.
    std::string lastAddress() const {
        // The address is the last argument, whatever options come before it. With no start
        // recorded this gives an empty string, because back() on an empty list is undefined.
        return launcher_->starts.empty() ? std::string()
                                         : launcher_->starts.back().arguments.back();
    }

    std::unique_ptr<RecordingLauncher> launcher_;
};

TEST_F(AdapterPagesTest, TheBuiltInStorePagesHaveTheirShape) {
    const std::string chromium = "https://" + qvncore::adapters::chromiumStoreHost() + "/detail/" +
                                 qvncore::adapters::chromiumAdapterID();
    // These four share one store page, since they all take Chromium's adapter.
    for (auto type :
         {BrowserType::chrome, BrowserType::opera, BrowserType::brave, BrowserType::edge}) {
        EXPECT_EQ(browser_type::fallbackStoreURL(type), chromium);
    }
    const std::string host = qvncore::adapters::firefoxStoreHost();
    EXPECT_EQ(browser_type::fallbackStoreURL(BrowserType::firefox),
              "https://" + host + "/en-US/firefox/addon/" +
                  qvncore::adapters::firefoxAdapterSlug() + "/?utm_source=" + host +
                  "&utm_medium=referral&utm_content=search");
    // Safari has no store page, so callers must be ready for an empty string.
    EXPECT_EQ(browser_type::fallbackStoreURL(BrowserType::safari), "");
    EXPECT_EQ(qvncore::adapters::chromiumAdapterID().size(), 32u);
    // Whatever the build names, each page is an address the browser takes as one: https, on
    // the store's host, with nothing of the identifiers spilling into the host or the query.
    const std::vector<std::pair<BrowserType, std::string>> hosts = {
        {BrowserType::chrome, qvncore::adapters::chromiumStoreHost()},
        {BrowserType::firefox, qvncore::adapters::firefoxStoreHost()}};
    for (const auto& [type, storeHost] : hosts) {
        // Strict mode makes a malformed address invalid, where Qt's default mode would try to
        // repair it.
        const QUrl page(QString::fromStdString(browser_type::fallbackStoreURL(type)),
                        QUrl::StrictMode);
        EXPECT_TRUE(page.isValid()) << rawValue(type);
        EXPECT_EQ(page.scheme(), "https");
        EXPECT_EQ(page.host().toStdString(), storeHost);
    }
    // An identifier with a "?" or "#" in it would cut the path short here.
    EXPECT_EQ(QUrl(QString::fromStdString(browser_type::fallbackStoreURL(BrowserType::chrome)))
                  .path()
                  .toStdString(),
              "/detail/" + qvncore::adapters::chromiumAdapterID());
    EXPECT_EQ(QUrlQuery(QUrl(QString::fromStdString(
                            browser_type::fallbackStoreURL(BrowserType::firefox))))
                  .queryItemValue("utm_source")
                  .toStdString(),
              qvncore::adapters::firefoxStoreHost());
}

// A configured page is trimmed and then used only if it is an absolute https address; otherwise
// the built-in page opens. The log line appears only for text that was meant as an address but is
// not acceptable.
TEST_F(AdapterPagesTest, TheConfiguredStorePageIsUsedOnlyWhenItIsAnAbsoluteHttpsAddress) {
    const std::string fallback = browser_type::fallbackStoreURL(BrowserType::chrome);
    struct Case {
        std::string setting;
        std::string expected;
        bool logsInvalid;
    };
    // The first six rows fall back silently: nothing set, no JSON, another browser's entry, a
    // number, and the exact placeholder "TBD" with or without space around it. "tbd" in small
    // letters is no placeholder and is logged.
    const std::vector<Case> cases = {
        {"", fallback, false},
        {"not json", fallback, false},
        {R"({"firefox": "https://example.org/ff"})", fallback, false},
        {R"({"chrome": 42})", fallback, false},
        {R"({"chrome": "TBD"})", fallback, false},
        {R"({"chrome": "  TBD\n"})", fallback, false},
        {R"({"chrome": "  https://store.example.org/a?b=1 "})", "https://store.example.org/a?b=1",
         false},
        {R"({"chrome": "tbd"})", fallback, true},
        {R"({"chrome": "/detail/x"})", fallback, true},
        {R"({"chrome": "file:///etc/passwd"})", fallback, true},
        {R"x({"chrome": "javascript:alert(1)"})x", fallback, true},
        {R"({"chrome": "--user-data-dir=/tmp/x"})", fallback, true},
        {R"({"chrome": "http://store.example.org/a"})", fallback, true},
    };
    for (const auto& c : cases) {
        configure(c.setting);
        // Otherwise a message from an earlier row could satisfy the check.
        log().clear();
        detection().openStore(BrowserType::chrome);
        EXPECT_EQ(lastAddress(), c.expected) << c.setting;
        // Takes the text between the third and fourth quotation mark: {"chrome": "tbd"} splits
        // into {, chrome, the colon, and tbd as field 3. It is trimmed because the message holds
        // the trimmed value.
        const std::string configured =
            QString::fromStdString(c.setting).section('"', 3, 3).trimmed().toStdString();
        // Compared with the flag, so a message that should not be there fails the test as well.
        EXPECT_EQ(log().contains("[BrowserDetection] Invalid store URL for chrome: " + configured),
                  c.logsInvalid)
            << c.setting;
    }
}

TEST_F(AdapterPagesTest, PagesOpenInTheirOwnBrowserAsOneArgumentAfterTheEndOfOptions) {
    const auto all = detection().detectInstalledBrowsers();
    // Looks up the path the detection reports, so the expected starts hold no fixed paths.
    auto exe = [&](BrowserType type) {
        for (const auto& b : all) {
            if (b.type == type) {
                return b.executablePath;
            }
        }
        return std::string();
    };
    detection().openStore(BrowserType::opera);
    detection().openStore(BrowserType::firefox);
    detection().openExtensionManagementPage(BrowserType::edge);
    detection().openExtensionManagementPage(BrowserType::firefox);
    using Start = RecordingLauncher::Start;
    // The whole list is compared, in order, so an extra start would fail too. Opera and Edge get
    // "--" before the address, which keeps it from being read as an option; Firefox gets the
    // address alone.
    EXPECT_EQ(
        launcher_->starts,
        (std::vector<Start>{
            {exe(BrowserType::opera), {"--", browser_type::fallbackStoreURL(BrowserType::opera)}},
            {exe(BrowserType::firefox), {browser_type::fallbackStoreURL(BrowserType::firefox)}},
            {exe(BrowserType::edge), {"--", "edge://extensions"}},
            {exe(BrowserType::firefox), {"about:addons"}},
        }));
    EXPECT_TRUE(log().contains("[BrowserDetection] Opening store URL in opera: " +
                               browser_type::fallbackStoreURL(BrowserType::opera)));
}

// A browser installed only as a Flatpak has flatpak as its program: the pages open through
// "flatpak run <application>", which hands the rest to the browser.
TEST_F(AdapterPagesTest, AFlatpakBrowserIsStartedThroughFlatpakRun) {
    // Both browsers share this one program, so only the application name can tell them apart.
    const std::string flatpak = browsers().program("flatpak");
    qvncore::BrowserStatus chromium = browsers().installed("chrome");
    chromium.executablePath = flatpak;
    chromium.flatpakApp = "org.chromium.Chromium";
    qvncore::BrowserStatus firefox = browsers().installed("firefox");
    firefox.executablePath = flatpak;
    firefox.flatpakApp = "org.mozilla.firefox";
    browsers().report({chromium, firefox});
    detection().invalidateCache();

    detection().openStore(BrowserType::chrome);
    detection().openExtensionManagementPage(BrowserType::firefox);
    using Start = RecordingLauncher::Start;
    // The "--" stands after the application name, so it is passed on to the browser and does not
    // end flatpak's own options.
    EXPECT_EQ(launcher_->starts, (std::vector<Start>{
                                     {flatpak,
                                      {"run", "org.chromium.Chromium", "--",
                                       browser_type::fallbackStoreURL(BrowserType::chrome)}},
                                     {flatpak, {"run", "org.mozilla.firefox", "about:addons"}},
                                 }));
}

TEST_F(AdapterPagesTest, ABrowserThatIsNotThereOpensNothingAndSafariAsksTheCore) {
    // Replaces the five browsers from SetUp, so Edge is now missing.
    browsers().report({browsers().installed("chrome")});
    detection().invalidateCache();
    // Even with a page configured, Safari's store request goes to the core and no browser is
    // started.
    configure(R"({"safari": "https://example.org/s"})");
    detection().openStore(BrowserType::edge);
    EXPECT_TRUE(log().contains(
        "[BrowserDetection] Could not find app for edge with bundle ID: com.microsoft.edgemac"));
    detection().openExtensionManagementPage(BrowserType::edge);
    detection().openStore(BrowserType::safari);
    detection().openExtensionManagementPage(BrowserType::safari);
    EXPECT_TRUE(launcher_->starts.empty());
    // One line comes from openStore and one from openExtensionManagementPage: for Safari both end
    // in the same request to the core.
    EXPECT_EQ(log().count("BrowserDetector: there is no Safari on this system; no extension "
                          "settings to open"),
              2);
}

} // namespace
} // namespace quorvane::testing
