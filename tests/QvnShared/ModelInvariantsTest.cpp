// Long seeded random sequences of registry and window operations, checking after every step
// the rules that the rest of the program relies on.
#include "ModelTest.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/ModelState.h"
#include "platform/SharedInstances.h"

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qvnshared {
namespace {

using testing::ModelTest;

// Adds a checker that walks the shared registries and returns text instead of asserting, so the
// caller can attach the seed, step and history to a failure.
class ModelInvariantsTest : public ModelTest {
protected:
    // Returns a description of the first broken rule, or an empty string.
    static std::string brokenInvariant() {
        const auto& state = detail::modelState();
        std::map<unsigned int, int> trayCount;
        for (const auto& [key, panel] : state.panInfoMap) {
            // A slot's key must be the one derived from its three IDs. Panels without an
            // arrangement ID are left to the window check below.
            if (key != PanInfo::getPanelID(panel.windowID, panel.iconID, panel.arrangementID) &&
                panel.arrangementID != 0) {
                return "arrangement panel stored under a foreign key";
            }
            // Holds for slots and window panels alike: forgetting a window must also clear it from
            // any slot that shows it.
            if (panel.windowID != 0 && !WinInfo::doesExist(panel.windowID)) {
                return "panel names forgotten window " + std::to_string(panel.windowID);
            }
            if (panel.arrangementID == 0 && panel.windowID != 0 &&
                key != PanInfo::panelIDFromWindowID(panel.windowID)) {
                return "window panel keyed by another window";
            }
            // Starts afresh for each panel, so a repeat inside one tray is reported here, and a
            // count above 1 later means that two different trays hold the window.
            std::set<unsigned int> seen;
            for (unsigned int window : panel.tray) {
                if (!WinInfo::doesExist(window)) {
                    return "tray names forgotten window " + std::to_string(window);
                }
                if (!seen.insert(window).second) {
                    return "window twice in one tray";
                }
                ++trayCount[window];
            }
            // Only arrangement slots may collect windows in a tray.
            if (panel.arrangementID == 0 && !panel.tray.empty()) {
                return "window panel with a tray";
            }
        }
        for (const auto& [window, count] : trayCount) {
            if (count > 1) {
                return "window " + std::to_string(window) + " in " + std::to_string(count) +
                       " trays";
            }
        }
        for (const auto& [key, window] : state.winInfoMap) {
            if (!AppInfo::doesExist(window.processID)) {
                return "window " + std::to_string(key) + " of a forgotten application";
            }
            // Panel ID 0 means that the window has no panel, which is allowed; any other value
            // must lead to a registered one.
            if (window.panelID != 0 && !PanInfo::doesExist(window.panelID)) {
                return "window " + std::to_string(key) + " claims a forgotten panel";
            }
            if (window.trayID != 0) {
                // The link is kept on both sides, so a window naming a tray must also be listed in
                // it. An operation that changes one side has to change the other.
                const auto tray = PanInfo::getTray(window.trayID);
                if (std::find(tray.begin(), tray.end(), key) == tray.end()) {
                    return "window " + std::to_string(key) + " claims a tray that lacks it";
                }
            }
        }
        return {};
    }
};

TEST_F(ModelInvariantsTest, RandomSequencesKeepTheModelConsistent) {
    // Twelve seeds of 600 steps give 7200 checked states. With just five slots, the operations
    // keep meeting the same panels.
    constexpr int kSeeds = 12;
    constexpr int kSteps = 600;
    constexpr int kMaxSlots = 5;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    for (int seed = 1; seed <= kSeeds; ++seed) {
        // Every seed starts from empty registries. The reset has to come before the plan is built,
        // because that constructor writes shared measures.
        platform::SharedInstances::resetAll();
        std::mt19937 random(static_cast<unsigned>(seed));
        auto pick = [&](int n) {
            // The generator's output is fixed by the standard, but the distribution's mapping is
            // not, so a seed may give another sequence with a different standard library.
            return std::uniform_int_distribution<int>(0, n - 1)(random);
        };
        auto coordinate = [&]() -> double {
            // One draw in eight is NaN and one is plus or minus 1e12, far outside the 32-bit
            // integer range. The other six give -200 to 1799.5 in half-point steps, so negative
            // and fractional values occur too.
            switch (pick(8)) {
            case 0:
                return nan;
            case 1:
                return 1e12 * (pick(2) ? 1 : -1);
            default:
                return pick(2000) - 200 + 0.5 * pick(2);
            }
        };
        // These lists mirror which applications and windows the model should still know. The steps
        // that close or terminate something must prune them, or later picks would name dead
        // entries.
        std::vector<int> apps;
        std::vector<uint32_t> windows;
        int nextPid = 100;
        ArrangementRects plan(Rect(0, 0, 1920, 1080));
        std::ostringstream history;

        for (int step = 0; step < kSteps; ++step) {
            // The bound must match the cases 0 to 15 below; a new case stays unreachable until it
            // is raised. Operations with two case labels are drawn twice as often.
            const int operation = pick(16);
            history << operation << " ";
            // Answers 0 while nothing is tracked, so the operations are also tried with no window.
            const auto anyWindow = [&]() -> uint32_t {
                return windows.empty()
                           ? 0
                           : windows[static_cast<size_t>(pick(static_cast<int>(windows.size())))];
            };
            // Slot numbers start at 1. The slot may not be registered, so the calls below also
            // meet missing panels.
            const uint64_t anySlot = static_cast<uint64_t>(pick(kMaxSlots) + 1);
            switch (operation) {
            case 0: { // launch an application
                const int pid = nextPid++;
                startApp(pid);
                apps.push_back(pid);
                break;
            }
            case 1:
            case 2: { // a new window, tracked with its own panel
                if (apps.empty()) {
                    break;
                }
                const int pid = apps[static_cast<size_t>(pick(static_cast<int>(apps.size())))];
                const uint32_t window = trackWindow(
                    pid, CGRect(pick(1500), pick(800), 100 + pick(600), 100 + pick(400)));
                if (window != 0) {
                    windows.push_back(window);
                }
                break;
            }
            case 3: { // a window closes
                const uint32_t window = anyWindow();
                // The registry forgets the window first, then the desktop closes it, and the list
                // entry goes last.
                WinInfo::eraseContainerEntry(window);
                desktop().closeWindow(window);
                std::erase(windows, window);
                break;
            }
            case 4: { // an application terminates
                if (apps.empty()) {
                    break;
                }
                const size_t index = static_cast<size_t>(pick(static_cast<int>(apps.size())));
                const int pid = apps[index];
                AppInfo::eraseContainerEntry(pid);
                desktop().terminateApplication(pid);
                apps.erase(apps.begin() + static_cast<long>(index));
                // Erasing the application has already erased its windows, so the registry tells
                // which entries are gone. This must therefore follow eraseContainerEntry().
                std::erase_if(windows, [](uint32_t w) { return !WinInfo::doesExist(w); });
                break;
            }
            case 5:
                PanInfo::setWindowID(PanInfo::panelIDFromArrangementID(anySlot), anyWindow());
                break;
            case 6:
            case 7:
                PanInfo::addWindowID(PanInfo::panelIDFromArrangementID(anySlot), anyWindow());
                break;
            case 8:
                PanInfo::delWindowID(PanInfo::panelIDFromArrangementID(anySlot), anyWindow());
                break;
            case 9: // erase any slot, not only the highest
                // Makes holes in the numbering, which later fill() and add() calls have to cope
                // with.
                PanInfo::eraseContainerEntry(PanInfo::panelIDFromArrangementID(anySlot));
                break;
            case 10: // (re)create a slot
                // The slot may already exist with a window and a tray, so this also tests
                // constructing over a live record.
                PanInfo(0, 0, anySlot, true, true,
                        Rect(pick(1500), pick(800), 100 + pick(600), 100 + pick(400)));
                break;
            case 11:
                // Drawn from 0 to 5 regardless of which slots are registered, so the count and the
                // registry may disagree.
                PanInfo::setArrangementCount(pick(kMaxSlots + 1));
                break;
            case 12:
                // Keeps the slot made by add() within kMaxSlots, where anySlot can still pick it.
                if (PanInfo::getArrangementCount() < kMaxSlots) {
                    plan.fill();
                    plan.add();
                }
                break;
            case 13: { // the window moves or resizes, maybe to nonsense
                const uint32_t window = anyWindow();
                if (pick(2)) {
                    WinInfo::setPosition(window, CGPoint(coordinate(), coordinate()));
                } else {
                    WinInfo::setSize(window, CGSize(coordinate(), coordinate()));
                }
                break;
            }
            case 14: { // tracking re-registers a window, or the panel's areas are recomputed
                const uint32_t window = anyWindow();
                if (window != 0 && pick(2)) {
                    // Passing the stored process ID keeps the owner unchanged, while the frame may
                    // hold NaN or huge values.
                    WinInfo(window, "again", 0, WinInfo::getProcessID(window), "b", "n",
                            CGRect(coordinate(), coordinate(), coordinate(), coordinate()));
                } else {
                    PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(anySlot))
                        .calcTrackingAreas();
                }
                break;
            }
            case 15:
                WinInfo::bringToFront(anyWindow());
                break;
            }
            const std::string broken = brokenInvariant();
            // Stops at the first broken rule, since later steps would only report its
            // consequences. The history lists operation numbers without their arguments; those
            // come from replaying the seed.
            ASSERT_EQ(broken, "") << "seed " << seed << " step " << step
                                  << " operations: " << history.str();
        }
    }
}

} // namespace
} // namespace qvnshared
