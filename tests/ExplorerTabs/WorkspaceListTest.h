// Fixture for the workspace list model: the simulated desktop with arrangement panels and a
// recording background window, the manual clock, a fresh core, and helpers that run the
// model's operations to their end.
#pragma once

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "NativeDesktopLayer/PlacementTest.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/WorkspaceManager.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimeZone>

#include <optional>
#include <string>
#include <vector>

namespace quorvane::workspaces {

using platform::CGRect;
using quorvane::testing::BusRecorder;
using qvncore::AudioPlayer;
using qvncore::WorkspaceManager;
using qvnshared::PanInfo;
using qvnshared::Rect;
using qvnshared::WinInfo;

class WorkspaceListTest : public placement::PlacementTest {
protected:
    static WorkspacesTabViewModel& model() { return WorkspacesTabViewModel::shared(); }

    // Runs an operation to its end on the manual clock and answers its result.
    template <class Task> static bool run(Task task) {
        std::optional<bool> result;
        platform::startDetached(collect(std::move(task), &result), "test operation");
        runUntilIdle();
        EXPECT_TRUE(result.has_value()) << "the operation did not finish";
        return result.value_or(false);
    }

    static QCoro::Task<void> collect(QCoro::Task<bool> task, std::optional<bool>* result) {
        *result = co_await std::move(task);
    }

    // Saves the current workspace as a new saved one named `name`, through the model.
    static std::string saveNew(const QString& name) {
        EXPECT_TRUE(run(model().saveAs(name)));
        return WorkspaceManager::currentWorkspace().id;
    }

    static std::vector<QString> names(const std::vector<WorkspaceData>& list) {
        std::vector<QString> out;
        for (const auto& w : list) {
            out.push_back(w.name);
        }
        return out;
    }

    static std::vector<AudioPlayer::Request> sounds() { return AudioPlayer::playedSounds(); }
    static AudioPlayer::Request workspaceSound(int n) { return {AudioPlayer::Kind::workspace, n}; }
    static AudioPlayer::Request explorerSound(int n) { return {AudioPlayer::Kind::explorer, n}; }

    static void panelFeature(bool on) {
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                               on ? qvncore::FeatureFlag::State::enabled
                                                  : qvncore::FeatureFlag::State::disabled);
    }

    // The visible alerts, newest last.
    static std::vector<QMessageBox*> alerts() {
        std::vector<QMessageBox*> out;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                out.push_back(box);
            }
        }
        return out;
    }
    static void closeAlerts() {
        for (QMessageBox* box : alerts()) {
            box->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The model exists from the start, as after the start-up preload: its first refresh is done
    // before a test arranges anything.
    void SetUp() override {
        PlacementTest::SetUp();
        model();
    }

    void TearDown() override {
        closeAlerts();
        PlacementTest::TearDown();
    }
};

} // namespace quorvane::workspaces
