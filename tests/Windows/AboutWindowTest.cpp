#include "Windows/AboutWindow.h"

#include "Utilities/BundleInfo.h"
#include "Utilities/WindowFrame.h"
#include "Windows/DialogScreenshot.h"
#include "platform/NSScreen.h"
#include "platform/WindowLevels.h"
#include "qvncore/Core.h"
#include "support/QuorvaneTest.h"

#include <QLabel>

namespace {

class AboutWindowTest : public quorvane::testing::QuorvaneTest {};

TEST_F(AboutWindowTest, VersionStringsFollowTheInformationDictionary) {
    using BundleInfo::Dictionary;
    struct Case {
        Dictionary info;
        const char* launch;
        const char* about;
    };
    const Case cases[] = {
        {{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "57"}},
         "2.1 (57)",
         "2.1 (57)"},
        {{{"CFBundleShortVersionString", "2.4.0"},
          {"CFBundleVersion", "512"},
          {"QVNReleaseChannel", "RC"}},
         "2.4.0-rc (512)",
         "2.4.0-rc (512)"},
        {{{"CFBundleShortVersionString", "2.4.0-RC"},
          {"CFBundleVersion", "512"},
          {"QVNReleaseChannel", "rc"}},
         "2.4.0-RC (512)",
         "2.4.0-RC (512)"},
        {{{"CFBundleShortVersionString", "3.0"},
          {"CFBundleVersion", "7"},
          {"QVNReleaseChannel", "Rc"}},
         "3.0-rc (7)",
         "3.0-rc (7)"},
        {{{"CFBundleShortVersionString", "3.0"},
          {"CFBundleVersion", "7"},
          {"QVNReleaseChannel", "beta"}},
         "3.0 (7)",
         "3.0 (7)"},
        {{}, "1.0.0 (\u221E)", "Unknown (Unknown)"},
        {{{"QVNReleaseChannel", "rc"}}, "1.0.0-rc (\u221E)", "Unknown-rc (Unknown)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BundleInfo::launchVersionString(c.info), c.launch);
        EXPECT_EQ(BundleInfo::aboutVersionString(c.info), c.about);
    }
}

TEST_F(AboutWindowTest, CoreVersionLosesItsNamePrefix) {
    EXPECT_EQ(AboutWindow::coreVersionText("qvncore v3.4.0"), "3.4.0");
    EXPECT_EQ(AboutWindow::coreVersionText("3.4.0"), "3.4.0");
    EXPECT_EQ(AboutWindow::coreVersionText("qvncore vqvncore v1"), "1");
    EXPECT_EQ(AboutWindow::coreVersionText("v\xff"
                                           "1"),
              "v\xEF\xBF\xBD"
              "1")
        << "repaired";
}

TEST_F(AboutWindowTest, ShowsVersionsAtTheFloatingLevelAndReopensAfterClosing) {
    auto& about = AboutWindow::shared();
    QWidget* window = about.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowFrame::level(*window), platform::NSWindowLevel::floating);
    EXPECT_EQ(window->findChild<QLabel*>("appVersion")->text().toStdString(),
              "App Version: " + BundleInfo::aboutVersionString(BundleInfo::mainBundle()));
    EXPECT_EQ(window->findChild<QLabel*>("coreVersion")->text().toStdString(),
              "Core Version: " + AboutWindow::coreVersionText(qvncore::Core::coreVersion()));
    EXPECT_FALSE(window->findChild<QLabel*>("coreVersion")->text().contains("qvncore"));

    about.show();
    advance(0.3);
    EXPECT_TRUE(about.isVisible());
    quorvane::testing::saveWindowScreenshot(*window, "about-window");

    window->close();
    EXPECT_FALSE(window->isVisible());
    WindowFrame::setFrame(*window, platform::CGRect(0, 0, 400, 300));
    about.show();
    EXPECT_TRUE(about.isVisible());
    const auto screen = platform::NSScreen::main();
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(WindowFrame::frame(*window).midX(), screen->frame.midX()) << "centred again";
}

} // namespace
