// Fixture of the Workspaces screen's views: the base fixture with the desktop panels switched
// off (the screen's operations then touch only the core and the list model), saved workspaces
// made through the core, and helpers for sounds, alerts and screenshots.
#pragma once

#include "ExplorerTabs/StoreAttempts.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/ExplorerPresenter.h"
#include "Windows/DialogScreenshot.h"
#include "platform/DetachedTask.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Database.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"
#include "support/QuorvaneTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QWidget>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::workspaces_screen {

using qvncore::AudioPlayer;
using qvncore::WorkspaceManager;

class WorkspacesScreenTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                               qvncore::FeatureFlag::State::disabled);
        model();
        AudioPlayer::clearPlayedSounds();
    }
    void TearDown() override {
        closeAlerts();
        QuorvaneTest::TearDown();
    }

    static WorkspacesTabViewModel& model() { return WorkspacesTabViewModel::shared(); }

    // Saves the current workspace as a new saved one, through the core, and lets the model
    // read the list again. Answers its id.
    static std::string saveWorkspace(const std::string& name,
                                     const std::vector<std::string>& tags = {}) {
        WorkspaceManager::updateCurrentWorkspace([&](qvncore::Workspace& w) { w.tags = tags; });
        EXPECT_TRUE(WorkspaceManager::saveAs(name, true)) << name;
        model().syncWorkspaceData(false, true);
        return WorkspaceManager::currentWorkspace().id;
    }

    // Another program holds the core's database until unlock(): saves fail once the store's
    // wait for it has passed (waitOutTheStore()).
    sqlite3* lockDatabase() {
        sqlite3* other = nullptr;
        const auto path = std::filesystem::path(applicationSupportPath()) / "qvncore.sqlite";
        EXPECT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS o (x)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        return other;
    }
    static void unlock(sqlite3* other) {
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    // Lets an operation waiting for the locked store give up, on the manual clock.
    static void waitOutTheStore() {
        runUntilIdle();
        advance(qvncore::Database::busyTimeout() / 1000.0 + storeattempts::kRetryInterval);
        runUntilIdle();
    }

    static void firstSaveDone() {
        qvncore::Settings::settings().write<bool>(model().firstSaveCompletedKey(), true);
    }

    static std::vector<AudioPlayer::Request> sounds() { return AudioPlayer::playedSounds(); }
    static AudioPlayer::Request explorerSound(int n) { return {AudioPlayer::Kind::explorer, n}; }
    static AudioPlayer::Request workspaceSound(int n) { return {AudioPlayer::Kind::workspace, n}; }

    static std::vector<QMessageBox*> alerts() {
        std::vector<QMessageBox*> out;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                out.push_back(box);
            }
        }
        return out;
    }
    static QAbstractButton* alertButton(QMessageBox* box, const QString& text) {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }
    static void closeAlerts() {
        for (QMessageBox* box : alerts()) {
            box->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Lays the widget out at `size` and saves it under <screenshots>/<name>.png.
    static QImage screenshot(QWidget& widget, const QString& name, QSize size = {}) {
        if (size.isValid()) {
            widget.resize(size);
        } else {
            widget.adjustSize();
        }
        widget.show();
        QCoreApplication::sendPostedEvents();
        return quorvane::testing::saveWindowScreenshot(widget, name);
    }
};

} // namespace quorvane::workspaces_screen
