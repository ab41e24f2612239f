// Long seeded sequences of application and window events on the simulated desktop, with the
// window puller placing new windows and the window model's invariants checked after every step. A
// failure names the seed and the step, and the same seed replays the same sequence.
#include "WindowTrackingTest.h"

#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "Utilities/ApplicationIdentity.h"
#include "platform/AXConstants.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace quorvane::testing {
namespace {

namespace names = qvnshared::notifications;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::sim::SimApplication;
using platform::sim::SimWindow;
using qvnshared::Rect;

// The parameter is the seed. The fixture adds it to the plain tracking fixture through
// WithParamInterface, so the helpers of that base serve here unchanged.
class WindowTrackingRandomTest : public WindowTrackingTest,
                                 public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        WindowTrackingTest::SetUp();
        rng_.seed(GetParam());
        // Three slots of 440 by 700 with gaps of 20. The events below draw slot numbers as 1 +
        // pick(3), so that range has to change along with this list.
        makeArrangement({Rect(40, 60, 440, 700), Rect(500, 60, 440, 700), Rect(960, 60, 440, 700)});
        accessibility();
        // New windows are pulled into the slot they overlap most, as in the program.
        WindowSuckManager::shared();
    }

    // Answers 0 to n - 1; n must not be 0. All random choices come through here and take one
    // generator value each, so adding, dropping or moving a draw changes every later event of
    // every seed.
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    bool chance(uint32_t percent) { return pick(100) < percent; }
    // Whole numbers only, from 0 to limit - 1, which keeps frames exact when they are compared for
    // equality.
    double coordinate(double limit) {
        return static_cast<double>(pick(static_cast<uint32_t>(limit)));
    }

    std::vector<int32_t> runningPids() const {
        std::vector<int32_t> pids;
        for (const auto& app : desktop().runningApplications()) {
            pids.push_back(app.processIdentifier());
        }
        return pids;
    }

    std::vector<uint32_t> liveWindows() const { return desktop().windowNumbers(); }

    // The model's view, as opposed to liveWindows. The two may differ while deliveries are
    // pending, so events drawn from this list can name a window the desktop has already closed.
    std::vector<uint32_t> registeredWindows() const {
        std::vector<uint32_t> out;
        for (uint64_t key : WinInfo::getAllKeys()) {
            out.push_back(static_cast<uint32_t>(key));
        }
        return out;
    }

    // An empty list gives nullopt and uses up no draw. The item is returned by value, so it stays
    // usable after the event has changed the list's source.
    template <class T> std::optional<T> any(const std::vector<T>& items) {
        if (items.empty()) {
            return std::nullopt;
        }
        return items[pick(static_cast<uint32_t>(items.size()))];
    }

    uint64_t anyPanel() {
        // Mostly real panels; now and then one that does not exist.
        if (chance(10)) {
            return 987654321;
        }
        // The slots made in SetUp keep this list from being empty, which the dereference at the
        // end needs. Windows' own panels are added only while they exist, since placing a window
        // in a slot removes its own panel.
        std::vector<uint64_t> panels = PanInfo::getAllArrangementKeys();
        for (uint32_t window : registeredWindows()) {
            if (PanInfo::doesExist(ownPanel(window))) {
                panels.push_back(ownPanel(window));
            }
        }
        return *any(panels);
    }

    CGRect anyFrame() {
        const double width = chance(5) ? 0 : 50 + coordinate(600);
        const double height = chance(5) ? 0 : 50 + coordinate(500);
        // x runs from -100 to 1299 and y from 0 to 849, so frames may hang over the left border.
        // Sides are 0 or at least 50; with 5 percent for each, about one frame in ten has no area
        // and must stay out of the model.
        return CGRect(coordinate(1400) - 100, coordinate(850), width, height);
    }

    // One random event; answers what it did, for the failure message.
    std::string step() {
        std::ostringstream what;
        const auto pids = runningPids();
        const auto windows = liveWindows();
        // Sixteen equal chances, two of them for opening a window; the default is number 15. An
        // event that finds nothing to act on does nothing and leaves its message empty.
        switch (pick(16)) {
        case 0: {
            // A small pool of pids, so that terminated pids come back.
            const int32_t pid = 3000 + static_cast<int32_t>(pick(8));
            // Kinds 0 to 2 make applications without a bundle identifier, with the program's own,
            // or without a name. The scan check expects none of their windows in the model; the
            // other seven in ten are ordinary.
            const uint32_t kind = pick(10);
            std::optional<std::string> bundle = "com.example.app" + std::to_string(pick(4));
            std::optional<std::string> name = "App";
            if (kind == 0) {
                bundle = std::nullopt;
            } else if (kind == 1) {
                bundle = kBundleIdentifier;
            } else if (kind == 2) {
                name = std::nullopt;
            }
            what << "launch " << pid;
            desktop().launchApplication(SimApplication{pid, bundle, name});
            break;
        }
        case 1:
            // The extra even chance makes terminations half as likely as launches. With nothing
            // running it is not drawn at all.
            if (auto pid = any(pids); pid && chance(50)) {
                what << "terminate " << *pid;
                desktop().terminateApplication(*pid);
            }
            break;
        case 2:
        case 3: {
            if (auto pid = any(pids)) {
                SimWindow window(0, "Window", anyFrame());
                // A dialog subrole or a layer other than 0 makes a window the model must not hold,
                // whatever its frame. The two are drawn separately, so a window can have both.
                if (chance(10)) {
                    window.subrole = "AXDialog";
                }
                if (chance(5)) {
                    window.layer = 8;
                }
                what << "open window of " << *pid << " at " << window.frame;
                desktop().addWindow(*pid, window);
            }
            break;
        }
        case 4:
            if (auto window = any(windows)) {
                const int moves = 1 + static_cast<int>(pick(6));
                what << "move burst of " << *window;
                // One to six moves, about half of them followed by 0 to 59 ms. Moves thus arrive
                // both back to back and spread out, and one burst may take up to 354 ms.
                for (int i = 0; i < moves; ++i) {
                    desktop().moveWindow(*window, CGPoint(coordinate(1300), coordinate(800)));
                    if (chance(50)) {
                        advance(0.001 * pick(60));
                    }
                }
            }
            break;
        case 5:
            if (auto window = any(windows)) {
                what << "resize " << *window;
                // Sides from 1 to 700, never 0, so a window opened without area gains one here and
                // becomes a window the next scan must find.
                desktop().resizeWindow(*window, CGSize(1 + coordinate(700), 1 + coordinate(700)));
            }
            break;
        case 6:
            if (auto window = any(windows)) {
                what << "retitle " << *window;
                desktop().setTitle(*window, "Title " + std::to_string(pick(1000)));
            }
            break;
        case 7:
            if (auto window = any(windows)) {
                what << "minimize or restore " << *window;
                // The number comes from the list taken at the start of this step and nothing has
                // closed a window since, so the lookup can be dereferenced.
                desktop().setMinimized(*window, !desktop().window(*window)->minimized);
            }
            break;
        case 8:
            if (auto window = any(windows)) {
                what << "close " << *window;
                desktop().closeWindow(*window);
            }
            break;
        case 9:
            if (auto pid = any(pids)) {
                what << "activate, hide or unhide " << *pid;
                switch (pick(3)) {
                case 0:
                    desktop().activateApplication(*pid);
                    break;
                case 1:
                    desktop().hideApplication(*pid);
                    break;
                default:
                    desktop().unhideApplication(*pid);
                    break;
                }
            }
            break;
        case 10:
            if (auto window = any(registeredWindows())) {
                const uint64_t dest = slot(1 + pick(3));
                what << "move " << *window << " into slot panel " << dest;
                // The window's own panel is passed without asking whether it still exists; a
                // window already pulled into a slot has none, and the move must cope with that.
                accessibility().movePanel(ownPanel(*window), dest, std::nullopt, true, true,
                                          chance(20));
            }
            break;
        case 11: {
            // Source and destination are drawn independently, so a request may name the same panel
            // twice or one that does not exist, and must leave the invariants intact either way.
            const uint64_t src = anyPanel();
            const uint64_t dest = anyPanel();
            what << "request move of panel " << src << " to panel " << dest;
            platform::NotificationCenter::workspaceCenter().post(
                names::movePanelToPanelNotification, {},
                {{"srcPanelID", QVariant::fromValue<qulonglong>(src)},
                 {"destPanelID", QVariant::fromValue<qulonglong>(dest)},
                 {"kickRect", QVariant::fromValue(chance(50) ? CGRect() : anyFrame())},
                 {"doPosition", chance(80)},
                 {"doSize", chance(80)},
                 {"doRebuild", chance(20)}});
            break;
        }
        case 12: {
            const uint64_t src = anyPanel();
            what << "request turn-out of panel " << src;
            platform::NotificationCenter::workspaceCenter().post(
                names::movePanelToRectNotification, {},
                {{"srcPanelID", QVariant::fromValue<qulonglong>(src)},
                 {"toRect", QVariant::fromValue(chance(30) ? CGRect() : anyFrame())},
                 {"isVisible", chance(50)},
                 {"isResizable", chance(50)},
                 {"doPosition", chance(80)},
                 {"doSize", chance(80)},
                 {"doRebuild", false}});
            break;
        }
        case 13:
            if (auto window = any(registeredWindows())) {
                // The slot is drawn without regard to where the window is. A removal may name a
                // tray that does not list it, and an addition may name a second slot, after which
                // the window must still be in one slot only.
                const uint64_t panel = slot(1 + pick(3));
                const bool add = chance(60);
                what << (add ? "tray add " : "tray remove ") << *window;
                platform::NotificationCenter::workspaceCenter().post(
                    add ? names::addWindowToTrayNotification : names::delWindowFromTrayNotification,
                    {},
                    {{"panelID", QVariant::fromValue<qulonglong>(panel)},
                     {"windowID", QVariant::fromValue<uint32_t>(*window)}});
            }
            break;
        case 14:
            what << "wait";
            advance(0.001 * pick(80));
            // Returns before the draw that settles the queue, so work not yet due after 0 to 79 ms
            // is still pending when the panels are checked.
            return what.str();
        default:
            what << "scan";
            scanAndCheck();
            return what.str();
        }
        // Most steps let everything settle; some leave deliveries for the next step.
        if (chance(80)) {
            runUntilIdle();
        }
        return what.str();
    }

    // No window sits in two arrangement panels, and what the panels name is registered.
    void checkPanels() {
        // For each window, the slots that name it. A slot naming it both as its window and in its
        // tray counts once, because the places are a set; a tray listing it twice is caught apart,
        // as {7, 7} has two entries but one distinct value.
        std::map<uint32_t, std::set<uint64_t>> places;
        for (uint64_t panel : PanInfo::getAllArrangementKeys()) {
            // 0 means the slot has no window and is skipped.
            if (const uint32_t main = PanInfo::getWindowID(panel)) {
                places[main].insert(panel);
                EXPECT_TRUE(WinInfo::doesExist(main)) << "slot names a forgotten window " << main;
            }
            const auto tray = PanInfo::getTray(panel);
            std::set<uint32_t> distinct(tray.begin(), tray.end());
            EXPECT_EQ(distinct.size(), tray.size()) << "tray lists a window twice";
            for (uint32_t window : tray) {
                places[window].insert(panel);
                EXPECT_TRUE(WinInfo::doesExist(window))
                    << "tray lists a forgotten window " << window;
            }
        }
        for (const auto& [window, panels] : places) {
            EXPECT_EQ(panels.size(), 1u) << "window " << window << " is in several panels";
        }
        for (uint32_t window : registeredWindows()) {
            EXPECT_TRUE(AppInfo::doesExist(WinInfo::getProcessID(window)))
                << "window " << window << " outlived its application";
            // A window in a slot has lost its own panel, so a missing one is fine; one that exists
            // must still name this window.
            if (PanInfo::doesExist(ownPanel(window))) {
                EXPECT_EQ(PanInfo::getWindowID(ownPanel(window)), window);
            }
        }
    }

    // After a scan the model holds exactly the ordinary windows of other applications, at the
    // frames the desktop reports.
    void scanAndCheck() {
        // Settles the queue first, so that no late delivery changes the model between the scan and
        // the comparison.
        runUntilIdle();
        ASSERT_EQ(scan(), "");
        std::set<uint32_t> expected;
        for (uint32_t number : liveWindows()) {
            const SimWindow window = *desktop().window(number);
            const auto app = platform::RunningApplication::withProcessIdentifier(window.ownerPID);
            // The missing application is tested first because the later terms dereference it.
            // Minimized and hidden windows are not skipped, so the model is expected to keep them.
            if (!app || !app->bundleIdentifier() || !app->localizedName() ||
                *app->bundleIdentifier() == kBundleIdentifier || window.layer != 0 ||
                window.subrole != platform::kAXStandardWindowSubrole || window.frame.width() == 0 ||
                window.frame.height() == 0) {
                continue;
            }
            expected.insert(number);
        }
        const auto registered = registeredWindows();
        // Compared as sets, so the registry's order is free, while a missing window and a surplus
        // one both fail.
        EXPECT_EQ(std::set<uint32_t>(registered.begin(), registered.end()), expected);
        for (uint32_t window : registered) {
            EXPECT_EQ(WinInfo::getRect(window), liveFrame(window)) << "window " << window;
        }
    }

    std::mt19937 rng_;
};

TEST_P(WindowTrackingRandomTest, ModelStaysConsistentWithTheDesktop) {
    constexpr int kSteps = 600;
    for (int i = 0; i < kSteps; ++i) {
        const std::string what = step();
        SCOPED_TRACE("seed " + std::to_string(GetParam()) + ", step " + std::to_string(i) + ": " +
                     what);
        // Runs after every step, also those that leave deliveries pending, so these rules have to
        // hold in between and not only once everything is quiet. Agreement with the desktop is
        // left to the scan.
        checkPanels();
        // Stops at the first failing step, as later steps would go on from a model that is already
        // wrong.
        if (HasFailure()) {
            return;
        }
    }
    // The last step may have left work pending or the model behind the desktop, so each sequence
    // ends with a full comparison.
    scanAndCheck();
}

// Each seed becomes a test of its own with a fresh fixture, eight runs of 600 steps in all, and
// can be run alone to replay a failure.
INSTANTIATE_TEST_SUITE_P(Seeds, WindowTrackingRandomTest,
                         ::testing::Values(1u, 2u, 3u, 42u, 44u, 71u, 170u, 2024u));

} // namespace
} // namespace quorvane::testing
