// The Workspaces screen in the Explorer on a real X server with a window manager, on the
// program's own X11 backends: the current workspace, with real client windows in two panels, is
// named and saved with real clicks and typing, the panels change, and a click on the saved
// workspace's card brings its two panels back with their windows in them. The first save's
// confirmation, a window of the program's own, is answered with a real click and leaves the
// Explorer open. After every open, a window outside the panels stands dimmed beneath the desktop
// layer.

#include "support/ClientInPanel.h"
#include "support/PanelRegistration.h"
#include "support/X11ScreenCapture.h"
#include "x11/WorkspacesScreenX11Fixture.h"

#include "Components/AsyncActionButton.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"
#include "NativeDesktopLayer/CALayer/ViewRegistry.h"
#include "NativeDesktopLayer/CALayer/ViewTag.h"
#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/TrackingAreas.h"
#include "QvnShared/WinInfo.h"
#include "Windows/FirstSaveDialog.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "Windows/SidebarView.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/SavedWorkspaceListView.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "platform/DetachedTask.h"
#include "platform/LayerHostWindow.h"
#include "platform/NSView.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplication.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;
namespace bus = qvnshared::notifications;

class WorkspacesScreenX11Test : public WorkspacesScreenX11Fixture {
protected:
    // The pointer starts in the screen's corner, off the panels, and the program finds it there:
    // an earlier test (or an earlier run of the same one) may have left it on the panel's left
    // column, and a pointer put where it already was makes no movement for hovering to follow.
    void beforeProgramStarts() override {
        probe.movePointer(kPointerStart.x(), kPointerStart.y());
        probe.sync();
    }

    void TearDown() override {
        clients.clear();
        WorkspacesScreenX11Fixture::TearDown();
    }

    static uint64_t slot(uint64_t n) { return PanInfo::panelIDFromArrangementID(n); }
    static constexpr QPoint kPointerStart{0, 0};

    uint32_t clientInPanel(uint64_t panel, const char* title, const char* color) {
        return startClientInPanel(clients, probe, *x11->desktop(), panel, title, color);
    }

    bool at(uint32_t window, const qvnshared::Rect& r) {
        const auto frame = probe.frameRect(window);
        return frame && nearlyEqual(*frame, Rect{r.x, r.y, r.width, r.height}, 4);
    }

    static QCoro::Task<void> saveCurrent() {
        auto saving = model().saveCurrentWorkspace();
        co_await saving;
    }
    static QCoro::Task<void> saveCopy(QString name) {
        auto saving = model().saveAs(std::move(name));
        co_await saving;
    }
    // Colours alike within a few steps of each channel.
    static bool sameColour(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
               std::abs(qBlue(a) - qBlue(b)) <= 24;
    }

    std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_F(WorkspacesScreenX11Test, TheFirstSavesConfirmationLeavesTheExplorerOpen) {
    TestClient other({"--title", "Other program", "--geometry", "400x300+40+600"});
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    ASSERT_NO_FATAL_FAILURE(typeWorkspaceName("First"));
    ASSERT_TRUE(click(screen()->currentWorkspaceView()->saveActionButton()));

    // The confirmation comes up in front, with the focus.
    FirstSaveDialogWindow& dialog = FirstSaveDialogWindow::shared();
    ASSERT_TRUE(waitFor([&] { return dialog.isVisible(); }));
    const auto dialogWindow = static_cast<uint32_t>(dialog.window()->winId());
    ASSERT_TRUE(waitFor(
        [&] { return probe.isViewable(dialogWindow) && probe.activeWindow() == dialogWindow; }));
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return probe.opacity(dialogWindow) == 1.0; }));
    EXPECT_FALSE(saveScreenshot("x11-workspaces-first-save-confirmation").isNull());

    ASSERT_TRUE(click(dialog.content()->continueButton()));
    // Settled: saved, the confirmation gone, and the focus back with the Explorer, or the
    // Explorer gone.
    ASSERT_TRUE(waitFor([&] {
        return !explorer().isVisible() ||
               (model().workspaces().size() == 1 && !probe.isViewable(dialogWindow) &&
                probe.activeWindow() == explorerWindow() &&
                QGuiApplication::applicationState() == Qt::ApplicationActive);
    }));
    runUntilIdle();
    EXPECT_TRUE(explorer().isVisible());
    EXPECT_FALSE(log().contains("[Explorer] Hiding: app lost focus"));
    ASSERT_EQ(model().workspaces().size(), 1u);
    EXPECT_EQ(model().workspaces().front().name, "First");
    EXPECT_FALSE(saveScreenshot("x11-workspaces-after-first-save").isNull());

    // Another program given the focus still hides it.
    ASSERT_EQ(runCommand("xdotool", {"windowactivate", QString::number(other.window())}).exitCode,
              0);
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); }));
}

// The keyboard as a person uses it, on the real server: Tab reaches the sidebar, whose arrows
// move and whose Return and Space choose a tab, and the saved workspaces, whose arrows move
// between the cards; the menu key shows the focused card's menu over it, once, and Return opens
// the card.
TEST_F(WorkspacesScreenX11Test, TheKeyboardChoosesATabAndOpensACardsMenu) {
    qvncore::Settings::settings().write<bool>(model().firstSaveCompletedKey(), true);
    for (const char* name : {"Morning", "Evening"}) {
        ASSERT_TRUE(qvncore::WorkspaceManager::saveAs(name, true));
    }
    model().syncWorkspaceData(false, true);
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    // Tab, as often as it takes, until the focus is on a widget that `isTarget`.
    const auto tabTo = [&](const std::function<bool(QWidget*)>& isTarget) {
        for (int presses = 0; presses < 60; ++presses) {
            if (isTarget(QApplication::focusWidget())) {
                return true;
            }
            const QWidget* before = QApplication::focusWidget();
            if (!pressKeys("Tab")) {
                return false;
            }
            waitFor([&] { return QApplication::focusWidget() != before; }, 1s);
        }
        return isTarget(QApplication::focusWidget());
    };
    const auto selected = [] {
        return ExplorerViewModel::shared().selectedTab();
    };

    ASSERT_TRUE(tabTo([](QWidget* w) { return qobject_cast<SidebarRow*>(w) != nullptr; }));
    EXPECT_EQ(static_cast<SidebarRow*>(QApplication::focusWidget())->item(),
              SidebarItem::workspaces());
    ASSERT_TRUE(pressKeys("Down"));
    ASSERT_TRUE(pressKeys("Return"));
    ASSERT_TRUE(waitFor([&] { return selected() == SidebarItem::notifications(); }));
    ASSERT_TRUE(pressKeys("Up"));
    ASSERT_TRUE(pressKeys("space"));
    ASSERT_TRUE(waitFor([&] { return selected() == SidebarItem::workspaces() && screen(); }));

    SavedWorkspaceListView* list = screen()->savedWorkspacesSection()->listView();
    ASSERT_TRUE(waitFor([&] { return list->cardAt(0) && list->cardAt(1); }));
    ASSERT_TRUE(tabTo([](QWidget* w) { return qobject_cast<WorkspaceCardView*>(w) != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), list->cardAt(0));
    ASSERT_TRUE(pressKeys("Right"));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == list->cardAt(1); }));
    WorkspaceCardView* card = list->cardAt(1);
    const std::string id = card->workspace().id;

    const auto menus = [] {
        std::vector<QMenu*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) {
                shown.push_back(menu);
            }
        }
        return shown;
    };
    ASSERT_TRUE(pressKeys("Menu"));
    ASSERT_TRUE(waitFor([&] { return !menus().empty(); }));
    // One key, one menu: the key and the context-menu request it brings come in one batch.
    ASSERT_EQ(menus().size(), 1u);
    EXPECT_TRUE(menus().front()->geometry().contains(card->mapToGlobal(card->rect().center())));
    EXPECT_FALSE(saveScreenshot("x11-workspaces-card-menu-from-keyboard").isNull());
    ASSERT_TRUE(pressKeys("Escape"));
    ASSERT_TRUE(waitFor([&] { return menus().empty(); }));

    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == card; }));
    ASSERT_TRUE(pressKeys("Return"));
    EXPECT_TRUE(
        waitFor([&] { return qvncore::WorkspaceManager::currentWorkspace().id == id; }, 10s));
}

TEST_F(WorkspacesScreenX11Test, ASavedWorkspaceOpenedFromItsCardBringsItsPanelsBack) {
    qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
    plan.fill2();
    const std::vector<qvnshared::Rect> two = plan.getAdjusted();
    ASSERT_EQ(two.size(), 2u);
    quorvane::testing::registerPanels(two);
    BackgroundLayerController::shared();
    runUntilIdle();
    const uint32_t left = clientInPanel(slot(1), "Left client", "f2c14e");
    const uint32_t right = clientInPanel(slot(2), "Right client", "5fad56");
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    ASSERT_TRUE(waitFor([&] { return at(left, two[0]) && at(right, two[1]); }));
    // The first save's confirmation has tests of its own.
    qvncore::Settings::settings().write<bool>(model().firstSaveCompletedKey(), true);

    // The Explorer opens on the Workspaces tab; the name is typed into the field and saved.
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
    ASSERT_TRUE(waitUntilShown());
    ASSERT_NO_FATAL_FAILURE(typeWorkspaceName("Side by side"));
    ASSERT_TRUE(click(screen()->currentWorkspaceView()->saveActionButton()));
    ASSERT_TRUE(waitFor([&] { return model().workspaces().size() == 1; }));
    EXPECT_EQ(model().workspaces().front().name, "Side by side");
    EXPECT_FALSE(saveScreenshot("x11-workspaces-saved").isNull());

    // One panel: both windows gather in it.
    plan.fill1();
    const qvnshared::Rect one = plan.getAdjusted().front();
    platform::NotificationCenter::workspaceCenter().post(bus::panelArrangementNotification, {},
                                                         {{bus::keys::panels, 1}});
    runUntilIdle();
    ASSERT_EQ(PanInfo::getArrangementCount(), 1);
    ASSERT_TRUE(waitFor([&] { return at(left, one) && at(right, one); }));

    // The saved workspace's card opens it: two panels again, where they were.
    if (!explorer().isVisible()) {
        ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
        ASSERT_TRUE(waitUntilShown());
    }
    WorkspaceCardView* card = nullptr;
    ASSERT_TRUE(waitFor([&] {
        card = screen()->savedWorkspacesSection()->listView()->cardAt(0);
        if (card != nullptr) {
            screen()->ensureWidgetVisible(card);
        }
        return card != nullptr && card->isVisible();
    }));
    ASSERT_TRUE(click(card));
    ASSERT_TRUE(waitFor([&] { return PanInfo::getArrangementCount() == 2; }, 10s));
    // The panels at their places, each with the window it held when it was saved, on the
    // screen too.
    ASSERT_TRUE(PanInfo::doesExist(slot(1)));
    ASSERT_TRUE(PanInfo::doesExist(slot(2)));
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), two[0]);
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), two[1]);
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), left);
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), right);
    EXPECT_TRUE(waitFor([&] { return at(left, two[0]) && at(right, two[1]); }))
        << "the windows are not in the reopened panels";
    advance(1.0);
    // The layer follows the reopened arrangement: a container for each panel.
    BackgroundWindow& layer = *BackgroundLayerController::shared().window;
    EXPECT_EQ(layer.panelContainers.size(), 2u);
    EXPECT_EQ(layer.panelContainers.count(static_cast<int64_t>(slot(1))), 1u);
    EXPECT_EQ(layer.panelContainers.count(static_cast<int64_t>(slot(2))), 1u);
    // The window shows it once it has repainted, in a later turn of the event loop: the picture
    // counts once the frame between the two panels is drawn where the one wide panel's cut-out
    // was.
    const QPoint between(two[0].x + two[0].width + 2, two[0].y + two[0].height / 2);
    const QPoint inside(two[0].x + two[0].width / 2, two[0].y + two[0].height / 4);
    ScreenWatch reopened("x11-workspaces-reopened");
    EXPECT_TRUE(waitFor(
        [&] {
            return reopened.take() && qGray(reopened.picture().pixel(between)) + 40 <
                                          qGray(reopened.picture().pixel(inside));
        },
        30s))
        << "the desktop layer still shows the arrangement before the reopening";
}

// After every way of opening a workspace a window outside the panels stands beneath the desktop
// layer, dimmed, as on a desktop just arranged: also when the person had brought it in front
// (a click) before. Opened from its card in the Explorer and by the previous-workspace hotkey.
TEST_F(WorkspacesScreenX11Test,
       AfterEveryOpenTheWindowsOutsideThePanelsStandDimmedBeneathTheLayer) {
    qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
    plan.fill2();
    const std::vector<qvnshared::Rect> two = plan.getAdjusted();
    ASSERT_EQ(two.size(), 2u);
    quorvane::testing::registerPanels(two);
    BackgroundLayerController::shared().dimStepper.setCurrentStep(60);
    runUntilIdle();
    const uint32_t left = clientInPanel(slot(1), "Left client", "f2c14e");
    ASSERT_NE(left, 0u);
    // A window of no panel, below the panels' row, registered as the window scan registers it.
    TestClient loose(
        {"--title", "Loose client", "--geometry", "300x150+1500+900", "--color", "c62828"});
    ASSERT_TRUE(loose.start());
    const auto pid = static_cast<int32_t>(loose.pid());
    ASSERT_TRUE(waitFor([&] {
        return platform::RunningApplication::withProcessIdentifier(pid).has_value() &&
               probe.frameRect(loose.window()).has_value();
    }));
    const Rect looseFrame = *probe.frameRect(loose.window());
    qvnshared::AppInfo(pid, "org.example.loose", "Loose client");
    qvnshared::WinInfo(
        loose.window(), "Loose client", 0, pid, "org.example.loose", "Loose client",
        platform::CGRect(looseFrame.x, looseFrame.y, looseFrame.width, looseFrame.height));
    // Two saved workspaces: "Focus One", and its copy "Focus Two", which is open.
    qvncore::Settings::settings().write<bool>(model().firstSaveCompletedKey(), true);
    model().setNameTextField("Focus One");
    platform::startDetached(saveCurrent(), "test save");
    ASSERT_TRUE(waitFor([&] { return model().workspaces().size() == 1; }));
    platform::startDetached(saveCopy("Focus Two"), "test copy");
    ASSERT_TRUE(waitFor([&] { return model().workspaces().size() == 2; }));

    const auto layer =
        static_cast<uint32_t>(BackgroundLayerController::shared().window->hostWindow().winId());
    const uint32_t looseTop = probe.topLevel(loose.window());
    const QPoint middle(looseFrame.x + looseFrame.width / 2, looseFrame.y + looseFrame.height / 2);

    struct Way {
        const char* name;
        const char* opens;
        std::function<bool()> open;
    };
    const std::vector<Way> ways = {
        {"previous-workspace hotkey", "Focus One",
         [&] {
             return pressKeys("ctrl+alt+Left");
         }},
        {"card", "Focus Two",
         [&] {
             if (!pressKeys("ctrl+alt+e") || !waitUntilShown()) {
                 return false;
             }
             WorkspaceCardView* card = nullptr;
             const bool found = waitFor([&] {
                 card = nullptr;
                 for (size_t i = 0; i < 2; ++i) {
                     WorkspaceCardView* candidate =
                         screen()->savedWorkspacesSection()->listView()->cardAt(i);
                     if (candidate != nullptr && candidate->workspace().name == "Focus Two") {
                         card = candidate;
                     }
                 }
                 if (card != nullptr) {
                     screen()->ensureWidgetVisible(card);
                 }
                 return card != nullptr && card->isVisible();
             });
             return found && click(card);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The person brings the window in front with a click.
        probe.movePointer(middle.x(), middle.y());
        probe.pressLeftButton();
        probe.releaseLeftButton();
        ASSERT_TRUE(waitFor([&] { return probe.isInFront(looseTop, layer); }))
            << "a click did not bring the window in front of the layer";
        ASSERT_TRUE(way.open());
        ASSERT_TRUE(waitFor(
            [&] {
                return model().nameTextField() == way.opens && !explorer().isVisible() &&
                       !model().isOperationInProgress();
            },
            10s))
            << "the workspace open: " << model().nameTextField().toStdString();
        EXPECT_TRUE(waitFor([&] { return probe.isInFront(layer, looseTop); }))
            << "the window outside the panels stays in front of the layer";
        // Nothing brings it forward later either.
        EXPECT_FALSE(waitFor([&] { return probe.isInFront(looseTop, layer); }, 2s));
        // Dimmed where a person looks at it.
        ScreenWatch opened(std::string("x11-workspaces-window-outside-after-") +
                           (way.name[0] == 'c' ? "card" : "hotkey"));
        EXPECT_TRUE(waitFor(
            [&] {
                return opened.take() &&
                       !sameColour(opened.picture().pixel(middle), qRgb(0xc6, 0x28, 0x28));
            },
            10s))
            << "the window outside the panels shows undimmed";
        // It was not taken into a panel either.
        EXPECT_TRUE(nearlyEqual(*probe.frameRect(loose.window()), looseFrame));
    }
}

// The first panel's title names the open workspace as soon as the workspace changes, with the
// pointer resting on the panel's left column all the while (the title shows only then): after a
// save by the panel's own Save button, after an open by the previous-workspace hotkey and after
// a name typed in the Workspaces screen and confirmed with Return, which lasts: the saved
// workspace is stored under it.
TEST_F(WorkspacesScreenX11Test, ThePanelTitleNamesTheOpenWorkspaceAsSoonAsItChanges) {
    // Two panels as the program lays them out, which a workspace stores and loads unchanged.
    qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
    plan.fill2();
    const std::vector<qvnshared::Rect> two = plan.getAdjusted();
    ASSERT_EQ(two.size(), 2u);
    PanInfo::setArrangementCount(2);
    for (size_t i = 0; i < two.size(); ++i) {
        PanInfo(0, 0, i + 1, true, true, two[i]).calcTrackingAreas();
    }
    PanelButtonHandler::shared();
    DimmerSliderHandler::shared();
    BackgroundLayerController::shared().dimStepper.setCurrentStep(40);
    BackgroundLayerController::shared().window->requestFullRedraw(true);
    qvncore::Settings::settings().write<bool>(model().firstSaveCompletedKey(), true);
    // The program's turns, with time passing for its animations and debounced redraws.
    const auto settle = [&](const std::function<bool()>& done) {
        return waitFor([&] {
            advance(0.05);
            return done();
        });
    };
    const auto shownTitle = [&]() -> std::string {
        const auto field = BackgroundLayerController::shared()
                               .window->viewRegistry()
                               .existing<platform::NSTextField>(ViewTag::makeIdentifier(
                                   static_cast<int64_t>(slot(1)), ViewTag::ViewType::title));
        return field && !field->isHidden() ? field->stringValue() : std::string();
    };
    const auto middleOf = [&](TrackingAreas area) {
        const platform::CGRect r = PanInfo::getPanInfo(slot(1)).getTrackingArea(area);
        return QPoint(static_cast<int>(r.midX()), static_cast<int>(r.midY()));
    };
    // The pointer onto the left column: the title shows.
    ASSERT_FALSE(PanInfo::getArrangementCGRect().contains(
        platform::CGPoint(kPointerStart.x(), kPointerStart.y())))
        << "the pointer starts on the panels";
    const QPoint column = middleOf(TrackingAreas::leftColumn);
    ASSERT_EQ(runCommand("xdotool",
                         {"mousemove", QString::number(column.x()), QString::number(column.y())})
                  .exitCode,
              0);
    ASSERT_TRUE(settle([&] { return shownTitle() == "Untitled"; })) << shownTitle();

    // The panel's Save button (in the same column: the pointer stays over it).
    // Pressed as a person presses it, while the program runs: the program takes the press.
    const QPoint save = middleOf(TrackingAreas::saveButton);
    probe.movePointer(save.x(), save.y());
    probe.pressLeftButton();
    probe.releaseLeftButton();
    ASSERT_TRUE(settle([&] { return model().workspaces().size() == 1; }));
    EXPECT_TRUE(settle([&] { return shownTitle() == "New Workspace"; }))
        << "after the save the title reads \"" << shownTitle() << "\"";

    // A copy under another name becomes the open workspace; the previous-workspace hotkey opens
    // the first one again.
    platform::startDetached(saveCopy("spaced name"), "test copy");
    ASSERT_TRUE(settle([&] { return model().workspaces().size() == 2; }));
    EXPECT_TRUE(settle([&] { return shownTitle() == "spaced name"; })) << shownTitle();
    ASSERT_EQ(runCommand("xdotool",
                         {"mousemove", QString::number(column.x()), QString::number(column.y())})
                  .exitCode,
              0);
    ASSERT_TRUE(pressKeys("ctrl+alt+Left"));
    ASSERT_TRUE(settle([&] { return model().nameTextField() == "New Workspace"; }))
        << model().nameTextField().toStdString();
    EXPECT_TRUE(settle([&] { return shownTitle() == "New Workspace"; }))
        << "after the open the title reads \"" << shownTitle() << "\"";
    saveScreenshot("x11-workspaces-panel-title-after-hotkey");

    // A new name typed in the Workspaces screen and confirmed with Return.
    const std::string id = model().currentWorkspaceId();
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    CurrentWorkspaceView* current = screen()->currentWorkspaceView();
    ASSERT_TRUE(click(current->nameField()));
    ASSERT_TRUE(waitFor([&] { return current->nameField()->hasFocus(); }));
    ASSERT_TRUE(pressKeys("ctrl+a"));
    ASSERT_EQ(runCommand("xdotool", {"type", "--delay", "0", "Renamed at Return"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return model().nameTextField() == "Renamed at Return"; }));
    ASSERT_TRUE(pressKeys("Return"));
    ASSERT_TRUE(settle([&] {
        const auto stored = qvncore::WorkspaceManager::getWorkspace(id);
        return stored && stored->name == "Renamed at Return";
    })) << "the name confirmed with Return is not saved";
    EXPECT_EQ(qvncore::WorkspaceManager::currentWorkspaceName(), "Renamed at Return");
    const auto listed = std::find_if(model().workspaces().begin(), model().workspaces().end(),
                                     [&](const WorkspaceData& w) { return w.id == id; });
    ASSERT_NE(listed, model().workspaces().end());
    EXPECT_EQ(listed->name, "Renamed at Return");
    // The title, once the Explorer has gone and the pointer is back on the column.
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(settle([&] { return !explorer().isVisible(); }));
    ASSERT_EQ(runCommand("xdotool",
                         {"mousemove", QString::number(column.x()), QString::number(column.y())})
                  .exitCode,
              0);
    EXPECT_TRUE(settle([&] { return shownTitle() == "Renamed at Return"; })) << shownTitle();
    // It lasts: the next run finds the workspace under its new name.
    restartCore();
    const auto reread = qvncore::WorkspaceManager::getWorkspace(id);
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->name, "Renamed at Return");
}

} // namespace
