#include "Updates/UpdaterWindowLevelManager.h"
#include "Updates/SoftwareUpdaterController.h"

#include "Utilities/WindowFrame.h"
#include "support/QuorvaneTest.h"

#include <QWidget>

// A window of the update framework, recognised by its class name.
class SoftwareUpdateAlertWindow : public QWidget {
    Q_OBJECT
public:
    SoftwareUpdateAlertWindow()
        : QWidget(nullptr, Qt::Window) {}
};

namespace updates {
// The same framework's window with its namespace in front of the class name.
class SoftwareUpdateProgressWindow : public QWidget {
    Q_OBJECT
public:
    SoftwareUpdateProgressWindow()
        : QWidget(nullptr, Qt::Window) {}
};
} // namespace updates

// Any other window of the program.
class ExplorerLikeWindow : public QWidget {
    Q_OBJECT
public:
    ExplorerLikeWindow()
        : QWidget(nullptr, Qt::Window) {}
};

namespace {

class UpdaterWindowLevelManagerTest : public quorvane::testing::QuorvaneTest {};

TEST_F(UpdaterWindowLevelManagerTest, UpdateWindowsAreRaisedToTheExplorersLevelOthersNever) {
    UpdaterWindowLevelManager::shared();
    SoftwareUpdateAlertWindow updater;
    ExplorerLikeWindow other;
    QWidget plain(nullptr, Qt::Window);
    WindowFrame::setLevel(other, 3);
    updater.show();
    other.show();
    plain.show();
    EXPECT_EQ(WindowFrame::level(updater), 26);
    EXPECT_EQ(WindowFrame::level(other), 3);
    EXPECT_EQ(WindowFrame::level(plain), 0);
    updates::SoftwareUpdateProgressWindow progress;
    progress.show();
    EXPECT_EQ(WindowFrame::level(progress), 26) << progress.metaObject()->className();

    // One that is lowered again is raised when it next becomes active or is shown.
    WindowFrame::setLevel(updater, 0);
    updater.hide();
    updater.show();
    EXPECT_EQ(WindowFrame::level(updater), 26);
}

TEST_F(UpdaterWindowLevelManagerTest, TheLinuxUpdaterReportsThatThereIsNone) {
    NoSoftwareUpdater updater;
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.checkForUpdatesInBackground();
    EXPECT_TRUE(log().contains("[Updater] no updater on this platform (updates come from the "
                               "package manager); the background update check does nothing"));
}

} // namespace

#include "UpdaterWindowLevelManagerTest.moc"
