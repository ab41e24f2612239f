// The program with the keyboard alone, on a real X server with real keys (xdotool): the
// start-up choice shows its focus, moves it with the arrows among the cards that can be chosen
// and chooses with Return; Escape puts the Explorer away; every Tab stop of the Explorer shows
// where the focus is; and in each dialog of the program Return presses the default button and
// Escape the cancelling one.

#include "x11/ExplorerX11Fixture.h"

#include "ExplorerTabs/ExplorerViewModel.h"
#include "ExplorerTabs/SidebarItem.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Utilities/LogCollector.h"
#include "Windows/BrowserExtensionDialog.h"
#include "Windows/BrowserExtensionDialogWindow.h"
#include "Windows/FirstSaveDialog.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "Windows/StartupDialogWindow.h"
#include "Windows/StartupSession.h"
#include "Windows/SystemErrorDialogWindow.h"
#include "Windows/WallpaperGallery/DesktopToggleButton.h"
#include "Windows/WallpaperGallery/GalleryTabView.h"
#include "Windows/WallpaperGallery/WallpaperCard.h"
#include "platform/DetachedTask.h"
#include "platform/NSApplication.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"
#include "support/InstalledWallpapers.h"
#include "support/X11ScreenCapture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using quorvane::testing::installWallpapers;

// Two earlier workspaces: the auto-saved session is gone, the last saved one is there.
class KeysSession : public StartupSession {
public:
    std::vector<std::string> calls;

    std::optional<QByteArray> autoSavedWorkspace() override { return std::nullopt; }
    std::string lastOpenedWorkspaceId() override { return "w1"; }
    std::optional<QByteArray> savedWorkspace(const std::string& id) override {
        return id == "w1" ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    }
    QByteArray grabDesktop() override { return {}; }
    void pickUpWhereYouLeftOff() override { calls.push_back("pickUp"); }
    QCoro::Task<void> open(std::string id) override {
        calls.push_back("open " + id);
        co_return;
    }
    QCoro::Task<void> newSession() override {
        calls.push_back("newSession");
        co_return;
    }
};

// What a focused widget is, for a failure message.
std::string describe(const QWidget* widget) {
    if (!widget) {
        return "nothing";
    }
    std::string out = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        out += " '" + widget->objectName().toStdString() + "'";
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        out += " \"" + button->text().toStdString() + "\"";
    }
    if (!widget->accessibleName().isEmpty()) {
        out += " (" + widget->accessibleName().toStdString() + ")";
    }
    if (widget->parentWidget()) {
        out += std::string(" in ") + widget->parentWidget()->metaObject()->className();
    }
    return out;
}

class KeyboardOnlyX11Test : public ExplorerX11Fixture {
protected:
    void SetUp() override {
        ExplorerX11Fixture::SetUp();
        platform::NSApplication::setTerminateHandler([] {});
        // A text cursor that blinks would show or hide the focus by the moment of the picture.
        flashTime_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
    }
    void TearDown() override {
        QApplication::setCursorFlashTime(flashTime_);
        StartupSession::setCurrent(nullptr);
        ExplorerX11Fixture::TearDown();
    }

    // Tab once; answers the widget the focus went to (none when it stayed).
    QWidget* tab() {
        QWidget* before = QApplication::focusWidget();
        if (!pressKeys("Tab")) {
            return nullptr;
        }
        waitFor([&] { return QApplication::focusWidget() != before; }, 2s);
        return QApplication::focusWidget() != before ? QApplication::focusWidget() : nullptr;
    }

    bool shownAndActive(Window& window) {
        const auto id = static_cast<uint32_t>(window.window()->winId());
        if (!waitFor([&] { return probe.isViewable(id); })) {
            return false;
        }
        advance(1.0);
        const bool active =
            waitFor([&] { return probe.opacity(id) == 1.0 && probe.activeWindow() == id; });
        if (!active) {
            std::cerr << "not active: opacity " << probe.opacity(id) << ", active window "
                      << probe.activeWindow() << " (the dialog is " << id << "), Qt active "
                      << window.window()->isActiveWindow() << "\n";
        }
        return active;
    }

    // Where a person sees `widget` in its window: the part of it no parent clips, with room
    // around it for a frame its parent draws; none when none of it shows.
    static std::optional<QRect> placeOnScreen(const QWidget* widget) {
        const QRect visible = widget->visibleRegion().boundingRect();
        if (!widget->isVisible() || visible.isEmpty()) {
            return std::nullopt;
        }
        const QWidget* top = widget->window();
        constexpr int kRoom = 8;
        return QRect(widget->mapTo(top, visible.topLeft()), visible.size())
            .adjusted(-kRoom, -kRoom, kRoom, kRoom)
            .intersected(top->rect());
    }

    // What the window shows at `place`, the text cursor of `widget` left out: a caret alone,
    // off half the time it blinks, does not show a person where the focus is.
    static QImage windowLook(QWidget* widget, const QRect& place) {
        QWidget* top = widget->window();
        QImage look = top->grab(place).toImage();
        const QVariant caret = widget->inputMethodQuery(Qt::ImCursorRectangle);
        if (caret.isValid() && widget->testAttribute(Qt::WA_InputMethodEnabled)) {
            const QRect inWindow(widget->mapTo(top, caret.toRect().topLeft()),
                                 caret.toRect().size());
            // The painter works in the window's units, as the picture was taken.
            QPainter painter(&look);
            painter.fillRect(inWindow.translated(-place.topLeft()).adjusted(-2, -1, 2, 1),
                             Qt::magenta);
        }
        return look;
    }

    // Rounds the Tab chain of the window with the focus once. At each stop, what the window shows
    // around it with the focus there and with the focus taken away: a stop that looks the same
    // showed nothing and goes into `unseen`. Answers the stops in the order reached.
    std::vector<QWidget*> roundTabStops(std::vector<std::string>& unseen) {
        std::vector<QWidget*> stops;
        // The round starts with a Tab: a window opens with its focus shown only once the keyboard
        // moved it (Qt draws no focus frame for a focus given at the show), and it may open with
        // the focus on none of its views. The stop it opened on comes round again at the end.
        QWidget* stop = tab();
        for (int presses = 0; presses < 80 && stop; ++presses) {
            if (std::find(stops.begin(), stops.end(), stop) != stops.end()) {
                break;
            }
            stops.push_back(stop);
            const std::optional<QRect> place = placeOnScreen(stop);
            if (!place) {
                unseen.push_back(describe(stop) + ", not on screen");
            } else {
                const QImage focusedLook = windowLook(stop, *place);
                stop->clearFocus();
                runUntilIdle();
                const QImage restingLook = windowLook(stop, *place);
                stop->setFocus(Qt::TabFocusReason);
                runUntilIdle();
                if (focusedLook == restingLook) {
                    unseen.push_back(describe(stop));
                }
            }
            stop = tab();
            runUntilIdle();
        }
        return stops;
    }

    static std::string unseenMessage(const std::vector<QWidget*>& stops,
                                     const std::vector<std::string>& unseen) {
        std::string all = std::to_string(stops.size()) + " stops.";
        for (const std::string& s : unseen) {
            all += "\n  " + s;
        }
        return "Tab stops that do not show the focus:" + all;
    }

    static QCoro::Task<void> promptFirstSave() {
        co_await FirstSaveDialogWindow::shared().prompt();
    }

    // The dialogs of the program that are not Qt's own, shown, with the button drawn as the
    // default and the cancelling one (none: Escape leaves the dialog alone).
    struct ProgramDialog {
        const char* name;
        std::function<Window&()> show;
        QString defaultButton;
        QString cancelButton; // empty: Escape leaves the dialog alone
    };
    static std::vector<ProgramDialog> programDialogs() {
        return {
            {"first-save",
             [] {
                 platform::startDetached(promptFirstSave(), "first save prompt");
                 return std::ref<Window>(FirstSaveDialogWindow::shared());
             },
             "Continue to Save", "Cancel"},
            {"browser-adapters",
             [] {
                 BrowserExtensionDialogWindow::shared().show([] {});
                 return std::ref<Window>(BrowserExtensionDialogWindow::shared());
             },
             "Continue", "Skip for Now"},
            {"crash-report",
             [] {
                 SystemErrorDialogWindow::shared().show("Application Crash",
                                                        "Quorvane did not shut down properly.",
                                                        LogCollector::getLogDirectoryPath(), [] {});
                 return std::ref<Window>(SystemErrorDialogWindow::shared());
             },
             "Continue", ""},
        };
    }

    int flashTime_ = 0;
};

TEST_F(KeyboardOnlyX11Test, TheStartUpChoiceShowsItsFocusMovesWithTheArrowsAndChoosesWithReturn) {
    auto session = std::make_shared<KeysSession>();
    StartupSession::setCurrent(session);
    StartupDialogWindow& dialog = StartupDialogWindow::shared();
    int dismissed = 0;
    dialog.onDismiss = [&dismissed] {
        ++dismissed;
    };
    dialog.show();
    advance(1.2);
    ASSERT_TRUE(shownAndActive(dialog));
    StartupWorkspaceCard* continueCard = dialog.card(StartupOption::autoSaved);
    StartupWorkspaceCard* reopen = dialog.card(StartupOption::lastSaved);
    StartupWorkspaceCard* desktop = dialog.card(StartupOption::createNew);
    ASSERT_FALSE(continueCard->isEnabled());
    ASSERT_TRUE(reopen->isEnabled());
    const auto focused = [] {
        return qobject_cast<StartupWorkspaceCard*>(QApplication::focusWidget());
    };

    // Tab: the focus is on a card a person can choose, and the card shows it.
    ASSERT_TRUE(pressKeys("Tab"));
    ASSERT_TRUE(waitFor([&] { return focused() != nullptr; }));
    StartupWorkspaceCard* first = focused();
    EXPECT_TRUE(first->isEnabled());
    const QImage withFocus = first->grab().toImage();
    EXPECT_FALSE(saveScreenshot("x11-startup-choice-keyboard-focus").isNull());

    // The arrows go from card to card, past the one that cannot be chosen.
    std::set<StartupWorkspaceCard*> reached{first};
    for (const char* key : {"Down", "Down", "Up", "Right", "Left"}) {
        StartupWorkspaceCard* before = focused();
        ASSERT_TRUE(pressKeys(key));
        ASSERT_TRUE(waitFor([&] { return focused() != nullptr && focused() != before; }))
            << key << " left the focus on " << describe(before);
        reached.insert(focused());
    }
    EXPECT_EQ(reached, (std::set<StartupWorkspaceCard*>{reopen, desktop}));
    if (focused() == first) {
        ASSERT_TRUE(pressKeys("Down"));
        ASSERT_TRUE(waitFor([&] { return focused() != first; }));
    }
    EXPECT_NE(first->grab().toImage(), withFocus) << "the focus did not show on the card";

    // Return chooses the card with the focus, and only that one.
    while (focused() != desktop) {
        StartupWorkspaceCard* before = focused();
        ASSERT_TRUE(pressKeys("Down"));
        ASSERT_TRUE(waitFor([&] { return focused() != before; }));
    }
    ASSERT_TRUE(pressKeys("Return"));
    ASSERT_TRUE(waitFor([&] { return dismissed == 1; }));
    EXPECT_EQ(session->calls, std::vector<std::string>{"newSession"});
}

TEST_F(KeyboardOnlyX11Test, EscapePutsTheExplorerAway) {
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(pressKeys("Escape"));
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); }))
        << "the focus was on " << describe(QApplication::focusWidget());
    EXPECT_TRUE(waitFor([&] { return !probe.isViewable(explorerWindow()); }));
}

TEST_F(KeyboardOnlyX11Test, EveryTabStopOfTheExplorerShowsWhereTheFocusIs) {
    qvncore::Settings::settings().write<bool>(
        WorkspacesTabViewModel::shared().firstSaveCompletedKey(), true);
    // The gallery with cards, a category folded behind "Show All" and one that is not, on every
    // machine: its own wallpapers, none of the machine's.
    installWallpapers(homePath() + "/installed", {{"Abstract", 10}, {"Lakes", 3}});
    // The pointer away from the Explorer: no hover mixes with the focus.
    probe.movePointer(2, 2);
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    advance(1.0);

    const auto expectEveryStopShowsTheFocus = [&](size_t fewestStops) {
        std::vector<std::string> unseen;
        const std::vector<QWidget*> stops = roundTabStops(unseen);
        EXPECT_GT(stops.size(), fewestStops) << "the Explorer shown " << explorer().isVisible();
        EXPECT_TRUE(unseen.empty()) << unseenMessage(stops, unseen);
        return stops;
    };

    // Fresh, with nothing saved (the list shows its empty state), then with two saved.
    for (const std::vector<const char*>& saved :
         {std::vector<const char*>{}, std::vector<const char*>{"Morning", "Evening"}}) {
        SCOPED_TRACE(std::to_string(saved.size()) + " saved workspaces");
        for (const char* name : saved) {
            ASSERT_TRUE(qvncore::WorkspaceManager::saveAs(name, true));
        }
        WorkspacesTabViewModel::shared().syncWorkspaceData(false, true);
        runUntilIdle();
        expectEveryStopShowsTheFocus(5);
    }

    // Every other tab of the sidebar, chosen as a click on its row chooses it.
    for (const SidebarItem& item : SidebarItem::allCases()) {
        if (item.isAction() || item == SidebarItem::workspaces()) {
            continue;
        }
        SCOPED_TRACE("the tab " + item.id());
        if (QWidget* focus = QApplication::focusWidget()) {
            focus->clearFocus();
        }
        ExplorerViewModel::shared().setSelectedTab(item);
        advance(1.0);
        runUntilIdle();
        const bool gallery = item == SidebarItem::wallpaperGallery();
        if (gallery) {
            ASSERT_TRUE(waitFor(
                [&] {
                    runUntilIdle();
                    auto* screen = detailScreen<GalleryTabView>();
                    return screen && !screen->isShowingLoadingView() && !screen->sections().empty();
                },
                20s))
                << "the gallery shows its sections";
        }
        // The sidebar's stop and at least one of the tab's own.
        const std::vector<QWidget*> stops = expectEveryStopShowsTheFocus(1);
        if (gallery) {
            // The round went past the gallery's own kinds of stops, not around them.
            const auto reached = [&](auto isKind) {
                return std::any_of(stops.begin(), stops.end(), isKind);
            };
            EXPECT_TRUE(reached([](QWidget* w) { return qobject_cast<WallpaperCard*>(w); }));
            EXPECT_TRUE(reached([](QWidget* w) { return qobject_cast<DesktopToggleButton*>(w); }));
            EXPECT_TRUE(reached([](QWidget* w) {
                const auto* button = qobject_cast<QAbstractButton*>(w);
                return button && button->text() == "Show All (10)";
            }));
        }
        // The round ends where it began, on the toolbar: past the sidebar is the tab's own first
        // stop.
        tab();
        QWidget* first = tab();
        runUntilIdle();
        // Reached from outside its scroll area, which the round left scrolled to its end.
        ASSERT_TRUE(first);
        EXPECT_TRUE(placeOnScreen(first)) << describe(first) << " has the focus out of view";
        saveScreenshot("explorer-focus-" + item.id());
    }
}

// Return presses the default button and Escape the cancelling one, in each dialog of the
// program that is not one of Qt's own dialogs (those do it themselves).
TEST_F(KeyboardOnlyX11Test, ReturnAndEscapePressTheDefaultAndTheCancellingButtons) {
    const auto buttonNamed = [](Window& window, const QString& text) -> QAbstractButton* {
        for (QPushButton* button : window.window()->findChildren<QPushButton*>()) {
            if (button->text() == text && button->isVisibleTo(window.window())) {
                return button;
            }
        }
        return nullptr;
    };
    const std::vector<ProgramDialog> cases = programDialogs();
    for (const ProgramDialog& dialog : cases) {
        for (const char* key : {"Return", "Escape"}) {
            SCOPED_TRACE(std::string(dialog.name) + " " + key);
            Window& shown = dialog.show();
            runUntilIdle();
            ASSERT_TRUE(shownAndActive(shown));
            QAbstractButton* defaultButton = buttonNamed(shown, dialog.defaultButton);
            ASSERT_NE(defaultButton, nullptr);
            QAbstractButton* cancelButton =
                dialog.cancelButton.isEmpty() ? nullptr : buttonNamed(shown, dialog.cancelButton);
            ASSERT_EQ(cancelButton == nullptr, dialog.cancelButton.isEmpty());
            QSignalSpy defaultPressed(defaultButton, &QAbstractButton::clicked);
            std::optional<QSignalSpy> cancelPressed;
            if (cancelButton) {
                cancelPressed.emplace(cancelButton, &QAbstractButton::clicked);
            }
            ASSERT_TRUE(pressKeys(key));
            const bool escape = std::string(key) == "Escape";
            int defaultPresses = escape ? 0 : 1;
            if (!escape) {
                EXPECT_TRUE(waitFor([&] { return defaultPressed.count() == 1; }));
            } else if (cancelPressed) {
                EXPECT_TRUE(waitFor([&] { return cancelPressed->count() == 1; }));
            } else {
                // Escape leaves it alone: the Return after it still finds the dialog there.
                ASSERT_TRUE(pressKeys("Return"));
                EXPECT_TRUE(waitFor([&] { return defaultPressed.count() == 1; }));
                defaultPresses = 1;
            }
            EXPECT_EQ(defaultPressed.count(), defaultPresses);
            if (cancelPressed) {
                EXPECT_EQ(cancelPressed->count(), escape ? 1 : 0);
            }
            if (shown.isVisible()) {
                shown.hide();
            }
            runUntilIdle();
        }
    }
}

// Tab alone walks each dialog of the program: every stop it reaches shows where the focus is,
// and the dialog's buttons are among them.
TEST_F(KeyboardOnlyX11Test, EveryTabStopOfEachDialogShowsWhereTheFocusIs) {
    // The pointer away from the dialogs: no hover mixes with the focus.
    probe.movePointer(2, 2);
    for (const ProgramDialog& dialog : programDialogs()) {
        SCOPED_TRACE(dialog.name);
        Window& shown = dialog.show();
        runUntilIdle();
        ASSERT_TRUE(shownAndActive(shown));
        std::vector<std::string> unseen;
        const std::vector<QWidget*> stops = roundTabStops(unseen);
        EXPECT_TRUE(unseen.empty()) << unseenMessage(stops, unseen);
        for (const QString& text : {dialog.defaultButton, dialog.cancelButton}) {
            if (text.isEmpty()) {
                continue;
            }
            EXPECT_TRUE(std::any_of(stops.begin(), stops.end(),
                                    [&](QWidget* stop) {
                                        const auto* button = qobject_cast<QAbstractButton*>(stop);
                                        return button && button->text() == text;
                                    }))
                << "Tab never reached \"" << text.toStdString() << "\"";
        }
        shown.hide();
        runUntilIdle();
    }
}

} // namespace
