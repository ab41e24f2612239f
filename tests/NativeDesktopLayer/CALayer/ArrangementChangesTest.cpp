#include "DesktopLayerTest.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "QvnShared/QvnNotifications.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"
#include "support/BusRecorder.h"

#include <QPainter>

#include <optional>
#include <set>

namespace quorvane::layer {
namespace {

namespace bus = qvnshared::notifications;
using qvncore::SystemSound;
using qvnshared::TrackingAreas;

// The standard layouts of the 1440 x 900 screen.
const Rect kOne(288, 135, 864, 540);
const std::vector<Rect> kTwo = {Rect(277, 135, 432, 540), Rect(731, 135, 432, 540)};
const std::vector<Rect> kThree = {Rect(158, 135, 360, 540), Rect(540, 135, 360, 540),
                                  Rect(922, 135, 360, 540)};

class ArrangementChangesTest : public DesktopLayerTest {
protected:
    void SetUp() override {
        DesktopLayerTest::SetUp();
        recorder_.emplace();
        qvncore::AudioPlayer::clearPlayedSounds();
    }

    void post(const char* name, QVariantMap userInfo = {}) {
        platform::NotificationCenter::workspaceCenter().post(name, {}, std::move(userInfo));
        // No clock advance: the handlers redraw at once, not through the debouncer.
        runUntilIdle();
    }
    void arrange(QVariant panels) { post(bus::panelArrangementNotification, {{"panels", panels}}); }

    int changes() const { return recorder_->count(bus::panelChangedNotification); }
    static int sounds(SystemSound sound) {
        int count = 0;
        for (const auto& request : qvncore::AudioPlayer::playedSounds()) {
            count += request.sound == qvncore::toInt(sound) ? 1 : 0;
        }
        return count;
    }
    static std::vector<Rect> row() {
        std::vector<Rect> rects;
        for (int n = 1; n <= PanInfo::getArrangementCount(); ++n) {
            rects.push_back(PanInfo::getWindowRect(slot(static_cast<uint64_t>(n))));
        }
        return rects;
    }
    static std::set<int64_t> containers() {
        std::set<int64_t> ids;
        for (const auto& [id, container] : window().panelContainers) {
            ids.insert(id);
        }
        return ids;
    }
    // A window that sat at `loose` before it was placed into the panel.
    uint32_t placedWindow(uint64_t panel, int32_t pid, CGRect loose) {
        const uint32_t number = windowInPanel(panel, pid, "Placed " + std::to_string(pid));
        desktop().moveWindow(number, loose.origin);
        desktop().resizeWindow(number, loose.size);
        WinInfo(number, "Placed", 0, pid, AppInfo::getBundle(pid), "App", loose);
        WinInfo::moveToRect(number, PanInfo::getWindowRect(panel), true, true);
        return number;
    }
    // Alpha of the dimming bitmap at a point of the model's top-left space.
    static int dimAlpha(double x, double y) {
        const QImage& bitmap = window().backgroundLayer->contents;
        return qAlpha(bitmap.pixel(static_cast<int>(x), static_cast<int>(y)));
    }

    std::optional<testing::BusRecorder> recorder_;
};

TEST_F(ArrangementChangesTest, EachCountTakesItsStandardLayoutAndFitsTheWindows) {
    struct Case {
        int from;
        int to;
        std::vector<Rect> layout;
    };
    const std::vector<Case> cases = {
        {0, 1, {kOne}}, {1, 2, kTwo}, {2, 3, kThree}, {3, 2, kTwo}, {1, 3, kThree}, {2, 1, {kOne}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        for (uint64_t n = 1; n <= 3; ++n) {
            PanInfo::eraseContainerEntry(slot(n));
        }
        PanInfo::setArrangementCount(0);
        if (c.from > 0) {
            standardArrangement(c.from);
        }
        std::vector<uint32_t> windows;
        for (int n = 1; n <= c.from; ++n) {
            windows.push_back(windowInPanel(slot(static_cast<uint64_t>(n)), 100 + n, "W"));
        }
        qvncore::AudioPlayer::clearPlayedSounds();
        recorder_->clear();

        arrange(c.to);

        EXPECT_EQ(PanInfo::getArrangementCount(), c.to);
        EXPECT_EQ(row(), c.layout);
        EXPECT_EQ(sounds(SystemSound::arrangementChanged), 1);
        EXPECT_EQ(changes(), 1);
        std::set<int64_t> expected;
        for (int n = 1; n <= c.to; ++n) {
            expected.insert(static_cast<int64_t>(slot(static_cast<uint64_t>(n))));
        }
        EXPECT_EQ(containers(), expected) << "the chrome follows at once";
        for (int n = c.to + 1; n <= 3; ++n) {
            EXPECT_FALSE(PanInfo::doesExist(slot(static_cast<uint64_t>(n))));
        }
        // Every window sits in the window area of the panel whose tray holds it.
        for (const uint32_t w : windows) {
            const uint64_t panel = WinInfo::getPanelID(w);
            ASSERT_TRUE(PanInfo::isArrangement(panel)) << w;
            EXPECT_EQ(liveFrame(w), CGRect(PanInfo::getWindowRect(panel))) << w;
        }
        for (const uint32_t w : windows) {
            WinInfo::eraseContainerEntry(w);
        }
    }
}

TEST_F(ArrangementChangesTest, ThreeToOneGathersEveryWindowInTheFirstPanel) {
    standardArrangement(3);
    const uint32_t a = windowInPanel(slot(1), 101, "A");
    const uint32_t b = windowInPanel(slot(2), 102, "B");
    const uint32_t c = windowInPanel(slot(3), 103, "C");

    arrange(1);

    const std::vector<unsigned int> tray = PanInfo::getTray(slot(1));
    EXPECT_EQ(std::set<unsigned int>(tray.begin(), tray.end()), (std::set<unsigned int>{a, b, c}));
    for (const uint32_t w : {a, b, c}) {
        EXPECT_EQ(liveFrame(w), CGRect(kOne)) << w;
    }
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), c) << "the last window handed on is the main one";
}

TEST_F(ArrangementChangesTest, NoPanelsSendsWindowsBackAndDimsTheWholeScreen) {
    standardArrangement(2);
    const CGRect loose(40, 60, 500, 300);
    const uint32_t w = placedWindow(slot(2), 101, loose);
    ASSERT_EQ(liveFrame(w), CGRect(kTwo[1]));

    arrange(0);

    EXPECT_EQ(PanInfo::getArrangementCount(), 0);
    EXPECT_FALSE(PanInfo::doesExist(slot(1)));
    EXPECT_FALSE(PanInfo::doesExist(slot(2)));
    EXPECT_EQ(liveFrame(w), loose) << "back where it was before it entered a panel";
    EXPECT_EQ(sounds(SystemSound::arrangementChanged), 1);
    EXPECT_EQ(changes(), 1);
    EXPECT_TRUE(containers().empty());
    for (const Rect& r : kTwo) {
        EXPECT_EQ(dimAlpha(r.x + r.width / 2, r.y + r.height / 2), 255) << "no cut-out left";
    }
}

TEST_F(ArrangementChangesTest, CountsOutsideTheStandardLayoutsAreIgnored) {
    standardArrangement(2);
    const std::vector<QVariant> refused = {QVariant(4),
                                           QVariant(-1),
                                           QVariant(1000),
                                           QVariant(qint64(1) << 40),
                                           QVariant(QString("2")),
                                           QVariant(2.0)};
    for (const QVariant& value : refused) {
        arrange(value);
    }
    post(bus::panelArrangementNotification);

    EXPECT_EQ(PanInfo::getArrangementCount(), 2);
    EXPECT_EQ(row(), kTwo);
    EXPECT_EQ(changes(), 0);
    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty());
    EXPECT_TRUE(log().contains(
        "BackgroundWindow: ignored an arrangement of 4 panels; 0 to 3 are possible"));
}

TEST_F(ArrangementChangesTest, ALayoutTheScreenCannotHoldChangesNothing) {
    standardArrangement(1);
    const uint32_t w = windowInPanel(slot(1), 101, "A");
    // A screen too narrow for three standard panels side by side.
    PanelResizeMonitor::arrangement().display(Rect(0, 0, 150, 900));

    arrange(3);

    EXPECT_EQ(PanInfo::getArrangementCount(), 1) << "the count stays with the row";
    EXPECT_EQ(row(), std::vector<Rect>{kOne});
    EXPECT_FALSE(PanInfo::doesExist(slot(2)));
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), w);
    EXPECT_EQ(changes(), 0);
    EXPECT_EQ(sounds(SystemSound::arrangementChanged), 0);
}

TEST_F(ArrangementChangesTest, AddPutsAPanelAtTheRightOnlyWhenItFits) {
    makeArrangement({Rect(100, 135, 432, 540)});
    EXPECT_TRUE(window().isButtonEnabled(PanInfo::getPanInfo(slot(1)), TrackingAreas::splitButton));
    post(bus::addArrangementPanelNotification);
    post(bus::addArrangementPanelNotification);

    EXPECT_EQ(PanInfo::getArrangementCount(), 3);
    // A fifth of the screen wide, one gap right of the last panel.
    EXPECT_EQ(row(), (std::vector<Rect>{Rect(100, 135, 432, 540), Rect(554, 135, 288, 540),
                                        Rect(864, 135, 288, 540)}));
    EXPECT_EQ(changes(), 2);
    EXPECT_EQ(containers().size(), 3u);
    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty()) << "only a new count plays";

    // The last panel's superset ends at 1202; a gap and a new panel would pass the edge. The
    // add button says so before anyone presses it.
    EXPECT_FALSE(
        window().isButtonEnabled(PanInfo::getPanInfo(slot(3)), TrackingAreas::splitButton));
    post(bus::addArrangementPanelNotification);
    EXPECT_EQ(PanInfo::getArrangementCount(), 3);
    EXPECT_FALSE(PanInfo::doesExist(slot(4)));
    EXPECT_EQ(changes(), 2);
    EXPECT_TRUE(
        log().contains("BackgroundWindow: no room at the right of the row for another panel"));
}

TEST_F(ArrangementChangesTest, AddWithoutPanelsMakesTheFirstOne) {
    post(bus::addArrangementPanelNotification);
    EXPECT_EQ(PanInfo::getArrangementCount(), 1);
    EXPECT_EQ(row(), std::vector<Rect>{Rect(22, 0, 288, 540)});
    EXPECT_EQ(changes(), 1);
}

TEST_F(ArrangementChangesTest, AddToARowThatCannotBeMadeValidLeavesNoStrayPanel) {
    // Below the minimum width: no re-packing makes the row valid.
    makeArrangement({Rect(200, 135, 100, 540)});

    post(bus::addArrangementPanelNotification);

    EXPECT_EQ(PanInfo::getArrangementCount(), 1);
    EXPECT_FALSE(PanInfo::doesExist(slot(2)));
    EXPECT_EQ(row(), std::vector<Rect>{Rect(200, 135, 100, 540)});
    EXPECT_EQ(changes(), 0);
}

TEST_F(ArrangementChangesTest, RemoveTakesTheRightmostPanelAndItsWindowsMoveLeft) {
    standardArrangement(2);
    const uint32_t right = windowInPanel(slot(2), 102, "B");

    post(bus::delArrangementPanelNotification);
    EXPECT_EQ(PanInfo::getArrangementCount(), 1);
    EXPECT_FALSE(PanInfo::doesExist(slot(2)));
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), right);
    EXPECT_EQ(liveFrame(right), CGRect(kTwo[0]));
    EXPECT_EQ(row(), std::vector<Rect>{kTwo[0]}) << "a valid row keeps its place";
    EXPECT_EQ(changes(), 1);

    // The last panel: its window goes back to where it was before.
    const CGRect loose(30, 40, 400, 300);
    WinInfo(right, "B", 0, 102, AppInfo::getBundle(102), "App", loose);
    WinInfo::moveToRect(right, PanInfo::getWindowRect(slot(1)), true, true);
    post(bus::delArrangementPanelNotification);
    EXPECT_EQ(PanInfo::getArrangementCount(), 0);
    EXPECT_FALSE(PanInfo::doesExist(slot(1)));
    EXPECT_EQ(liveFrame(right), loose);
    EXPECT_EQ(changes(), 2);

    post(bus::delArrangementPanelNotification);
    EXPECT_EQ(changes(), 2) << "nothing to remove";
    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty());
}

TEST_F(ArrangementChangesTest, RebuildRepacksARowOnlyWhenThatMakesItValid) {
    struct Case {
        const char* name;
        std::vector<Rect> before;
        std::vector<Rect> after;
    };
    const std::vector<Case> cases = {
        {"valid row stays", kTwo, kTwo},
        {"overlapping panels are packed and centred",
         {Rect(100, 135, 432, 540), Rect(400, 135, 432, 540)},
         kTwo},
        {"a panel off the right edge comes back",
         {Rect(900, 135, 432, 540), Rect(1100, 135, 432, 540)},
         kTwo},
        {"a panel below the minimum keeps the row as it was",
         {Rect(100, 135, 200, 540), Rect(400, 135, 432, 540)},
         {Rect(100, 135, 200, 540), Rect(400, 135, 432, 540)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeArrangement(c.before);
        recorder_->clear();
        post(bus::rebuildPanelsNotification);
        EXPECT_EQ(row(), c.after);
        EXPECT_EQ(changes(), 1);
    }
    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty());

    PanInfo::setArrangementCount(0);
    recorder_->clear();
    post(bus::rebuildPanelsNotification);
    EXPECT_EQ(changes(), 0) << "nothing to rebuild";
}

// --- Drop-target feedback ---

class DropTargetFeedbackTest : public ArrangementChangesTest {
protected:
    void SetUp() override {
        ArrangementChangesTest::SetUp();
        standardArrangement(3);
        for (uint64_t n = 1; n <= 3; ++n) {
            windowInPanel(slot(n), static_cast<int32_t>(200 + n), "Window " + std::to_string(n));
        }
        startApp(300, "com.example.loose");
        loosePanel_ = PanInfo::panelIDFromWindowID(trackWindow(300, CGRect(20, 40, 200, 100)));
        window().requestFullRedraw(true);
        advance(0.05);
        post(bus::showBGFeedbackNotification, {{"on", true}});
        qvncore::AudioPlayer::clearPlayedSounds();
    }
    void highlight(uint64_t panelID) {
        post(bus::redrawBGFeedbackNotification,
             {{"highlightPanelID", QVariant::fromValue(panelID)}});
    }

    // The panel of a window outside the arrangement.
    uint64_t loosePanel_ = 0;
};

TEST_F(DropTargetFeedbackTest, OutlinesThePanelsWindowRectangle) {
    highlight(slot(2));

    ASSERT_EQ(window().feedbackSubLayers.size(), 1u);
    const auto& shape = window().feedbackSubLayers.front();
    EXPECT_EQ(shape->superlayer(), window().feedbackLayer.get());
    EXPECT_EQ(window().feedbackLayer->superlayer(), window().contentView().layer());
    EXPECT_EQ(shape->zPosition, 1);
    EXPECT_EQ(shape->frame, CGRect(0, 0, 1440, 900));
    // The window rectangle (540, 135, 360, 540) in the bottom-left space.
    EXPECT_EQ(shape->path.boundingRect(), QRectF(540, 225, 360, 540));
    EXPECT_EQ(shape->lineWidth, 3);
    EXPECT_EQ(shape->fillColor, DesignSystem::Colors::Panel::dropTargetFill().resolve());
    EXPECT_EQ(shape->strokeColor, DesignSystem::Colors::Panel::dropTargetStroke().resolve());
    EXPECT_EQ(shape->shadowRadius, 12);
    EXPECT_FLOAT_EQ(shape->shadowOpacity, 0.35f);

    const QImage screen = composedScreen();
    saveScreenshot(screen, "drop-target-feedback");
    // The outline sits where the panel's cut-out is: its stroke tints the window's edge.
    const QColor edge = screen.pixelColor(540, 400);
    const QColor inside = screen.pixelColor(720, 400);
    EXPECT_NE(edge, QColor(245, 245, 247));
    EXPECT_GT(inside.blue(), inside.red()) << "the accent fill tints the panel";
}

TEST_F(DropTargetFeedbackTest, TheSoundPlaysWhenTheOutlineMovesToAPanel) {
    struct Step {
        std::optional<uint64_t> panel;
        bool outlined;
        int soundsSoFar;
    };
    const std::vector<Step> steps = {
        {slot(1), true, 1},       {slot(1), true, 1},      // the card moves within the same panel
        {std::nullopt, false, 1}, {slot(1), true, 2},      // back onto it
        {slot(3), true, 3},       {loosePanel_, false, 3}, // not an arrangement panel
        {987654, false, 3},                                // no such panel
        {slot(3), true, 4},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        highlight(steps[i].panel.value_or(0));
        EXPECT_EQ(window().feedbackSubLayers.size(), steps[i].outlined ? 1u : 0u);
        EXPECT_EQ(window().feedbackLayer->sublayers().size(), steps[i].outlined ? 1u : 0u);
        EXPECT_EQ(sounds(SystemSound::feedbackShown), steps[i].soundsSoFar);
    }

    // A new drag over the same panel is news again.
    post(bus::showBGFeedbackNotification, {{"on", false}});
    EXPECT_FALSE(window().feedbackLayer);
    highlight(slot(3));
    EXPECT_EQ(sounds(SystemSound::feedbackShown), 4) << "no feedback layer, nothing drawn";
    post(bus::showBGFeedbackNotification, {{"on", true}});
    highlight(slot(3));
    EXPECT_EQ(sounds(SystemSound::feedbackShown), 5);
}

TEST_F(DropTargetFeedbackTest, AValueThatIsNotAnIntegerIsIgnored) {
    highlight(slot(2));
    post(bus::redrawBGFeedbackNotification, {{"highlightPanelID", QString("3")}});
    EXPECT_EQ(window().feedbackSubLayers.size(), 1u) << "the outline stays";
}

} // namespace
} // namespace quorvane::layer
