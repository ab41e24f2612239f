// The X11 desktop against real clients under openbox (and, where said, no window manager):
// what it lists, what it reports, and how it moves windows.

#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "platform/AXConstants.h"
#include "platform/AXObserver.h"
#include "platform/Desktop.h"
#include "platform/NSEvent.h"
#include "platform/NSScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplication.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Desktop.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <map>

using namespace quorvane::testing::x11;
using platform::AXError;
using platform::AXUIElement;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::x11::X11Desktop;

namespace {

Rect toRect(const CGRect& rect) {
    return Rect{static_cast<int>(rect.origin.x), static_cast<int>(rect.origin.y),
                static_cast<int>(rect.size.width), static_cast<int>(rect.size.height)};
}

class X11DesktopTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        openDesktop();
    }
    void TearDown() override {
        platform::Desktop::setBackend(nullptr);
        desktop_.reset();
        QuorvaneTest::TearDown();
    }

    void openDesktop(const std::string& display = {}) {
        platform::Desktop::setBackend(nullptr);
        desktop_ = X11Desktop::open(display);
        ASSERT_TRUE(desktop_);
        platform::Desktop::setBackend(desktop_.get());
    }

    // Waits for X events and runs the main queue (where notifications are delivered) until the
    // condition holds.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
        return waitForDesktop(*desktop_, condition, probe_.get(), timeout);
    }

    AXUIElement elementOf(const TestClient& client, size_t index = 0) {
        return AXUIElement::window(static_cast<int32_t>(client.pid()), client.window(index));
    }

    bool isListed(uint32_t window) {
        const auto ids = desktop_->clientWindows();
        return std::find(ids.begin(), ids.end(), window) != ids.end();
    }

    std::optional<CGRect> frameOf(const AXUIElement& element) {
        auto position = platform::valueAs<CGPoint>(
            platform::AXUIElementCopyAttributeValue(element, platform::kAXPositionAttribute));
        auto size = platform::valueAs<CGSize>(
            platform::AXUIElementCopyAttributeValue(element, platform::kAXSizeAttribute));
        if (!position || !size) {
            return std::nullopt;
        }
        return CGRect(*position, *size);
    }

    // Starts a client and waits until the desktop lists its windows.
    void start(TestClient& client) {
        ASSERT_TRUE(client.start());
        for (uint32_t window : client.windows()) {
            ASSERT_TRUE(waitFor([&] { return isListed(window); })) << window;
        }
    }

    std::unique_ptr<X11Probe> probe_ = std::make_unique<X11Probe>();
    std::unique_ptr<X11Desktop> desktop_;
};

TEST_F(X11DesktopTest, ListsAStartedClientWithItsPidTitleAndFrame) {
    TestClient client({"--title", "Listed client", "--geometry", "360x240+200+150"});
    start(client);
    const int32_t pid = static_cast<int32_t>(client.pid());

    const auto app = platform::RunningApplication::withProcessIdentifier(pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), "quorvane-test-client");
    EXPECT_EQ(app->localizedName(), "quorvane-test-client");

    const auto windows =
        platform::valueAs<std::vector<AXUIElement>>(platform::AXUIElementCopyAttributeValue(
            AXUIElement::application(pid), platform::kAXWindowsAttribute));
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1u);
    const AXUIElement element = windows->front();
    EXPECT_EQ(platform::AXUIElementGetWindow(element).value, client.window());
    EXPECT_EQ(platform::valueAs<std::string>(
                  platform::AXUIElementCopyAttributeValue(element, platform::kAXTitleAttribute)),
              "Listed client");
    EXPECT_EQ(platform::valueAs<std::string>(
                  platform::AXUIElementCopyAttributeValue(element, platform::kAXSubroleAttribute)),
              platform::kAXStandardWindowSubrole);

    // The frame is the outer frame a person sees, decorations included.
    const auto frame = frameOf(element);
    const auto seen = probe_->frameRect(client.window());
    ASSERT_TRUE(frame && seen);
    EXPECT_EQ(toRect(*frame), *seen);
    EXPECT_GT(frame->size.height, 240);

    const auto list = platform::CGWindowListCopyWindowInfo(platform::CGWindowListOption::all,
                                                           platform::kCGNullWindowID);
    ASSERT_TRUE(list);
    auto info = std::find_if(list->begin(), list->end(),
                             [&](const auto& entry) { return entry.number == client.window(); });
    ASSERT_NE(info, list->end());
    EXPECT_EQ(info->ownerPID, pid);
    EXPECT_EQ(info->name, "Listed client");
    EXPECT_TRUE(info->isOnscreen);
    EXPECT_EQ(toRect(info->bounds), *seen);
}

TEST_F(X11DesktopTest, OnlyNormalWindowsWithoutOwnerOrTransientAreStandard) {
    TestClient parent({"--title", "Parent"});
    start(parent);
    const QString parentId = QString::number(parent.window());
    struct Case {
        QStringList options;
        std::optional<std::string> subrole;
    };
    const Case cases[] = {
        {{"--type", "normal"}, platform::kAXStandardWindowSubrole},
        {{"--type", "none"}, platform::kAXStandardWindowSubrole},
        {{"--type", "dialog"}, platform::kAXDialogSubrole},
        {{"--type", "none", "--transient-for", parentId}, platform::kAXDialogSubrole},
        {{"--type", "utility"}, "AXUnknown"},
        {{"--type", "splash"}, "AXUnknown"},
        {{"--type", "normal", "--transient-for", parentId}, platform::kAXStandardWindowSubrole},
    };
    for (const Case& c : cases) {
        TestClient client(c.options);
        start(client);
        EXPECT_EQ(platform::valueAs<std::string>(platform::AXUIElementCopyAttributeValue(
                      elementOf(client), platform::kAXSubroleAttribute)),
                  c.subrole)
            << c.options.join(' ').toStdString();
    }
}

TEST_F(X11DesktopTest, OverrideRedirectAndInputOnlyWindowsAreNeverListed) {
    TestClient menu({"--override-redirect"});
    TestClient input({"--input-only"});
    TestClient normal({"--title", "Normal"});
    ASSERT_TRUE(menu.start());
    ASSERT_TRUE(input.start());
    start(normal);
    EXPECT_FALSE(isListed(menu.window()));
    EXPECT_FALSE(isListed(input.window()));
    EXPECT_FALSE(
        platform::RunningApplication::withProcessIdentifier(static_cast<int32_t>(menu.pid())));
}

TEST_F(X11DesktopTest, OutsideChangesArriveAsTheSevenNotifications) {
    TestClient client({"--title", "Observed", "--geometry", "300x200+100+100"});
    start(client);
    const int32_t pid = static_cast<int32_t>(client.pid());
    std::vector<std::pair<uint32_t, std::string>> heard;
    auto observer =
        platform::AXObserverCreate(pid, [&](const platform::AXObserver&, const AXUIElement& element,
                                            const std::string& notification) {
            heard.emplace_back(static_cast<uint32_t>(element.token()), notification);
        });
    ASSERT_TRUE(observer.ok());
    for (const char* name :
         {platform::kAXWindowCreatedNotification, platform::kAXWindowMovedNotification,
          platform::kAXWindowResizedNotification, platform::kAXTitleChangedNotification,
          platform::kAXWindowMiniaturizedNotification,
          platform::kAXWindowDeminiaturizedNotification,
          platform::kAXUIElementDestroyedNotification}) {
        ASSERT_EQ(platform::AXObserverAddNotification(observer.value, AXUIElement::application(pid),
                                                      name),
                  AXError::success);
    }
    const uint32_t window = client.window();
    auto heardFor = [&](uint32_t id, const std::string& notification) {
        return std::find(heard.begin(), heard.end(), std::make_pair(id, notification)) !=
               heard.end();
    };
    const QString id = QString::number(window);

    ASSERT_EQ(runCommand("xdotool", {"windowmove", id, "400", "300"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return heardFor(window, platform::kAXWindowMovedNotification); }));
    ASSERT_EQ(runCommand("xdotool", {"windowsize", id, "500", "350"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return heardFor(window, platform::kAXWindowResizedNotification); }));
    client.send("title 0 Retitled");
    EXPECT_TRUE(waitFor([&] { return heardFor(window, platform::kAXTitleChangedNotification); }));
    client.send("iconify 0");
    EXPECT_TRUE(
        waitFor([&] { return heardFor(window, platform::kAXWindowMiniaturizedNotification); }));
    EXPECT_EQ(platform::AXUIElementSetAttributeValue(elementOf(client),
                                                     platform::kAXMinimizedAttribute, false),
              AXError::success);
    EXPECT_TRUE(
        waitFor([&] { return heardFor(window, platform::kAXWindowDeminiaturizedNotification); }));
    client.send("destroy 0");
    EXPECT_TRUE(
        waitFor([&] { return heardFor(window, platform::kAXUIElementDestroyedNotification); }));
}

// A window manager lists a new client before it has placed and mapped it. On a bare server
// the test plays that window manager: it lists a mapped and a still unmapped window together.
TEST_F(X11DesktopTest, AWindowListedBeforeItIsMappedIsAnnouncedOnceMapped) {
    PrivateXServer server;
    ASSERT_TRUE(server.start());
    probe_ = std::make_unique<X11Probe>(server.display());
    probe_->setRootWindows("_NET_SUPPORTING_WM_CHECK", {probe_->root()});
    openDesktop(server.display());
    ASSERT_TRUE(desktop_->hasWindowManager());

    TestClient client({"--title", "Placed later", "--windows", "2", "--unmapped"},
                      server.display());
    ASSERT_TRUE(client.start());
    const int32_t pid = static_cast<int32_t>(client.pid());
    client.send("map 0");
    ASSERT_TRUE(waitUntil([&] { return probe_->isViewable(client.window(0)); }, 5s, probe_.get()));

    // The application appears with its first listed window.
    probe_->setRootWindows("_NET_CLIENT_LIST", {client.window(0)});
    ASSERT_TRUE(waitFor([&] { return isListed(client.window(0)); }));
    std::vector<std::pair<uint32_t, bool>> created; // window, viewable when announced
    auto observer = platform::AXObserverCreate(
        pid, [&](const platform::AXObserver&, const AXUIElement& element, const std::string&) {
            const auto window = static_cast<uint32_t>(element.token());
            created.emplace_back(window, probe_->isViewable(window));
        });
    ASSERT_TRUE(observer.ok());
    ASSERT_EQ(platform::AXObserverAddNotification(observer.value, AXUIElement::application(pid),
                                                  platform::kAXWindowCreatedNotification),
              AXError::success);
    // The first window was announced with the application, before anyone could observe it:
    // the first observer hears it.
    ASSERT_TRUE(waitFor([&] { return !created.empty(); }));
    EXPECT_EQ(created, (std::vector<std::pair<uint32_t, bool>>{{client.window(0), true}}));
    created.clear();

    probe_->setRootWindows("_NET_CLIENT_LIST", {client.window(0), client.window(1)});
    // Taken in together with a title change of the listed window, which is heard.
    client.send("title 0 Renamed");
    ASSERT_TRUE(waitFor([&] {
        return platform::valueAs<std::string>(platform::AXUIElementCopyAttributeValue(
                   elementOf(client, 0), platform::kAXTitleAttribute)) == "Renamed";
    }));
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(isListed(client.window(1)));
    EXPECT_EQ(
        platform::AXUIElementCopyAttributeValue(elementOf(client, 1), platform::kAXTitleAttribute)
            .error,
        AXError::invalidUIElement);

    client.send("map 1");
    ASSERT_TRUE(waitFor([&] { return !created.empty(); }));
    EXPECT_EQ(created, (std::vector<std::pair<uint32_t, bool>>{{client.window(1), true}}));
    EXPECT_TRUE(isListed(client.window(1)));
    EXPECT_EQ(platform::valueAs<std::string>(platform::AXUIElementCopyAttributeValue(
                  elementOf(client, 1), platform::kAXTitleAttribute)),
              probe_->title(client.window(1)));
}

// A window manager that is replaced or restarts hands the windows over: for a moment the client
// list lacks them. They stay the same windows throughout, never gone and new again, so what the
// program knows of them (a panel's window, the rectangle it had before) stays theirs. On a bare
// server the test plays both window managers.
TEST_F(X11DesktopTest, AWindowManagerHandoverKeepsTheWindows) {
    PrivateXServer server;
    ASSERT_TRUE(server.start());
    probe_ = std::make_unique<X11Probe>(server.display());
    probe_->setRootWindows("_NET_SUPPORTING_WM_CHECK", {probe_->root()});
    openDesktop(server.display());
    TestClient client({"--title", "Handed over"}, server.display());
    ASSERT_TRUE(client.start());
    const uint32_t window = client.window();
    ASSERT_TRUE(waitUntil([&] { return probe_->isViewable(window); }, 5s, probe_.get()));
    probe_->setRootWindows("_NET_CLIENT_LIST", {window});
    ASSERT_TRUE(waitFor([&] { return isListed(window); }));

    const int32_t pid = static_cast<int32_t>(client.pid());
    std::vector<std::string> heard;
    auto observer =
        platform::AXObserverCreate(pid, [&](const platform::AXObserver&, const AXUIElement&,
                                            const std::string& name) { heard.push_back(name); });
    ASSERT_TRUE(observer.ok());
    for (const char* name :
         {platform::kAXWindowCreatedNotification, platform::kAXUIElementDestroyedNotification}) {
        ASSERT_EQ(platform::AXObserverAddNotification(observer.value, AXUIElement::application(pid),
                                                      name),
                  AXError::success);
    }
    // The window was there before the observer: the first observer hears of its creation.
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{platform::kAXWindowCreatedNotification});
    heard.clear();
    // A title change taken in after each list change shows the list was read.
    const auto titleBecomes = [&](const std::string& title) {
        client.send("title 0 " + title);
        return waitFor([&] {
            return platform::valueAs<std::string>(platform::AXUIElementCopyAttributeValue(
                       elementOf(client), platform::kAXTitleAttribute)) == title;
        });
    };

    probe_->setRootWindows("_NET_CLIENT_LIST", {});
    EXPECT_TRUE(titleBecomes("During the handover"));
    EXPECT_TRUE(isListed(window));
    probe_->setRootWindows("_NET_CLIENT_LIST", {window});
    EXPECT_TRUE(titleBecomes("Handed over again"));
    EXPECT_TRUE(isListed(window));
    EXPECT_TRUE(heard.empty()) << heard.front();

    // A window that then goes away for real is gone.
    client.send("unmap 0");
    ASSERT_TRUE(waitUntil([&] { return !probe_->isViewable(window); }, 5s, probe_.get()));
    probe_->setRootWindows("_NET_CLIENT_LIST", {});
    EXPECT_TRUE(waitFor([&] { return !isListed(window); }));
    EXPECT_TRUE(waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{platform::kAXUIElementDestroyedNotification});
}

TEST_F(X11DesktopTest, LaunchAndTerminateFollowTheClientsWindows) {
    quorvane::testing::BusRecorder bus(platform::NotificationCenter::workspaceCenter(),
                                       "NSWorkspaceDid");
    auto posts = [&] {
        return bus.names();
    };
    TestClient client({"--title", "Comes and goes"});
    start(client);
    EXPECT_EQ(bus.count(platform::NSWorkspaceDidLaunchApplicationNotification), 1);
    client.quit();
    EXPECT_TRUE(waitFor(
        [&] { return bus.count(platform::NSWorkspaceDidTerminateApplicationNotification) == 1; }));
    EXPECT_EQ(posts().back(), platform::NSWorkspaceDidTerminateApplicationNotification);
    EXPECT_FALSE(
        platform::RunningApplication::withProcessIdentifier(static_cast<int32_t>(client.pid())));
}

TEST_F(X11DesktopTest, MovesAWindowsFrameOntoARectangleAndReadsItBack) {
    TestClient client({"--title", "Placed", "--geometry", "300x200+50+50"});
    start(client);
    const AXUIElement element = elementOf(client);
    const CGRect target(640, 120, 700, 500);
    ASSERT_EQ(platform::AXUIElementSetAttributeValue(element, platform::kAXPositionAttribute,
                                                     target.origin),
              AXError::success);
    ASSERT_EQ(
        platform::AXUIElementSetAttributeValue(element, platform::kAXSizeAttribute, target.size),
        AXError::success);
    // Read back at once: the change waited for the window manager's answer.
    const auto frame = frameOf(element);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(nearlyEqual(toRect(*frame), toRect(target))) << toRect(*frame);
    const auto seen = probe_->frameRect(client.window());
    ASSERT_TRUE(seen);
    EXPECT_TRUE(nearlyEqual(*seen, toRect(target))) << *seen;
    saveScreenshot("x11-desktop-placed-window");
}

// A new arrangement moves every window of the panels in a row. Each move used to wait for the
// window manager's answer before the next was sent, so the row took as many waits as windows,
// each behind the server's work for the moves before it; now the moves go out together and the
// first read of a moved window waits once for the whole row. A move to where a window already
// stands, or is on its way to, asks nothing.
TEST_F(X11DesktopTest, ARowOfMovesWaitsOnceForTheWindowManager) {
    constexpr int kWindows = 12;
    TestClient client(
        {"--title", "Row", "--windows", QString::number(kWindows), "--geometry", "300x200+40+40"});
    start(client);
    std::vector<CGRect> targets;
    for (int index = 0; index < kWindows; ++index) {
        targets.emplace_back(100 + 20 * index, 80 + 10 * index, 640 - 10 * index, 480);
    }
    const uint64_t before = desktop_->moveAnswerWaits();
    for (int index = 0; index < kWindows; ++index) {
        ASSERT_EQ(platform::AXUIElementSetFrame(elementOf(client, index), targets[index]),
                  AXError::success);
    }
    // Moved again to where they are going: nothing more to send or to wait for.
    for (int index = 0; index < kWindows; ++index) {
        ASSERT_EQ(platform::AXUIElementSetFrame(elementOf(client, index), targets[index]),
                  AXError::success);
    }
    for (int index = 0; index < kWindows; ++index) {
        const auto frame = frameOf(elementOf(client, index));
        ASSERT_TRUE(frame) << index;
        EXPECT_TRUE(nearlyEqual(toRect(*frame), toRect(targets[index])))
            << index << " " << toRect(*frame);
        const auto seen = probe_->frameRect(client.window(index));
        ASSERT_TRUE(seen) << index;
        EXPECT_TRUE(nearlyEqual(*seen, toRect(targets[index]))) << index << " " << *seen;
    }
    EXPECT_LE(desktop_->moveAnswerWaits() - before, 1u);
}

// A terminal takes sizes of whole character cells only: the window manager gives it the step
// below the size asked. A move to the rectangle it already fills that way changes nothing, and
// some window managers (openbox) then answer nothing: a read waited out its whole timeout for
// each such window, and a panel tray of terminals stalled the program for seconds at every fit.
TEST_F(X11DesktopTest, AWindowThatTakesSizesInStepsIsNotAskedAgainForTheSizeItCannotTake) {
    constexpr int kWindows = 8;
    TestClient client({"--title", "Cells", "--windows", QString::number(kWindows), "--geometry",
                       "300x200+40+40", "--increment", "7x11"});
    start(client);
    const CGRect target(100, 80, 503, 407);
    for (int index = 0; index < kWindows; ++index) {
        ASSERT_EQ(platform::AXUIElementSetFrame(elementOf(client, index), target),
                  AXError::success);
    }
    std::vector<CGRect> kept;
    for (int index = 0; index < kWindows; ++index) {
        const auto frame = frameOf(elementOf(client, index));
        ASSERT_TRUE(frame) << index;
        EXPECT_EQ(frame->origin, target.origin) << index;
        EXPECT_LE(frame->width(), target.width()) << index;
        EXPECT_GT(frame->width(), target.width() - 7) << index;
        EXPECT_LE(frame->height(), target.height()) << index;
        EXPECT_GT(frame->height(), target.height() - 11) << index;
        kept.push_back(*frame);
    }
    const uint64_t before = desktop_->moveAnswerWaits();
    for (int index = 0; index < kWindows; ++index) {
        ASSERT_EQ(platform::AXUIElementSetFrame(elementOf(client, index), target),
                  AXError::success);
        const auto frame = frameOf(elementOf(client, index));
        ASSERT_TRUE(frame) << index;
        EXPECT_EQ(*frame, kept[index]) << index;
    }
    EXPECT_EQ(desktop_->moveAnswerWaits() - before, 0u);
}

// The window manager places a frame by a reference point that depends on the client's gravity
// and X border width; a frame set from what was read must land where it was, or windows with a
// border (xterm's is 2) land off by it and creep at each round trip. Position and size go in one
// request.
TEST_F(X11DesktopTest, FramesLandExactlyWhateverTheBorderWidthAndGravity) {
    struct Case {
        const char* borderWidth;
        const char* gravity; // WM_NORMAL_HINTS win_gravity; empty: none given
    };
    const Case cases[] = {{"0", ""}, {"1", ""}, {"2", ""}, {"2", "10"}, {"1", "9"}, {"0", "5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("border ") + c.borderWidth + ", gravity " + c.gravity);
        QStringList options = {"--geometry", "300x200+60+60", "--border-width", c.borderWidth};
        if (*c.gravity != '\0') {
            options << "--gravity" << c.gravity;
        }
        TestClient client(options);
        start(client);
        const AXUIElement element = elementOf(client);
        const CGRect target(512, 144, 640, 480);
        ASSERT_EQ(platform::AXUIElementSetFrame(element, target), AXError::success);
        EXPECT_EQ(frameOf(element), target);
        const auto seen = probe_->frameRect(client.window());
        ASSERT_TRUE(seen);
        EXPECT_EQ(*seen, toRect(target));
        // Written back as read, three times: nothing moves.
        for (int round = 0; round < 3; ++round) {
            const auto read = frameOf(element);
            ASSERT_TRUE(read);
            ASSERT_EQ(platform::AXUIElementSetFrame(element, *read), AXError::success);
        }
        EXPECT_EQ(frameOf(element), target);
        EXPECT_EQ(probe_->frameRect(client.window()), toRect(target));
        client.quit();
        ASSERT_TRUE(waitFor([&] { return !isListed(client.window()); }));
    }
}

TEST_F(X11DesktopTest, AWindowThatRefusesASizeReportsTheSizeItKept) {
    TestClient client(
        {"--geometry", "500x400+100+100", "--min-size", "400x300", "--increment", "10x10"});
    start(client);
    const AXUIElement element = elementOf(client);
    const auto before = frameOf(element);
    ASSERT_TRUE(before);
    const double decorationWidth = before->size.width - 500;
    const double decorationHeight = before->size.height - 400;

    ASSERT_EQ(platform::AXUIElementSetAttributeValue(element, platform::kAXSizeAttribute,
                                                     CGSize(200, 150)),
              AXError::success);
    auto frame = frameOf(element);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size, CGSize(400 + decorationWidth, 300 + decorationHeight));
    EXPECT_EQ(frame->origin, before->origin);

    // Off the increments: rounded down to them.
    ASSERT_EQ(platform::AXUIElementSetAttributeValue(
                  element, platform::kAXSizeAttribute,
                  CGSize(455 + decorationWidth, 337 + decorationHeight)),
              AXError::success);
    frame = frameOf(element);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size, CGSize(450 + decorationWidth, 330 + decorationHeight));
}

TEST_F(X11DesktopTest, AbsurdGeometrySaturatesInsteadOfFailing) {
    TestClient client({"--geometry", "300x200+100+100"});
    start(client);
    const AXUIElement element = elementOf(client);
    for (const CGSize size : {CGSize(-50, -50), CGSize(0, 0), CGSize(1e12, 1e12)}) {
        EXPECT_EQ(platform::AXUIElementSetAttributeValue(element, platform::kAXSizeAttribute, size),
                  AXError::success);
        const auto frame = frameOf(element);
        ASSERT_TRUE(frame);
        EXPECT_GE(frame->size.width, 1);
        EXPECT_LE(frame->size.width, 32767 + 100);
    }
    EXPECT_EQ(platform::AXUIElementSetAttributeValue(element, platform::kAXPositionAttribute,
                                                     CGPoint(-1e15, 1e15)),
              AXError::success);
    EXPECT_TRUE(frameOf(element));
}

TEST_F(X11DesktopTest, AClientThatDiesIsAnInvalidElementNotAFailure) {
    TestClient survivor({"--title", "Survivor"});
    TestClient doomed({"--title", "Doomed", "--windows", "3"});
    start(survivor);
    start(doomed);
    const AXUIElement element = elementOf(doomed, 1);
    doomed.kill();
    ASSERT_TRUE(waitFor([&] { return !isListed(doomed.window(1)); }));
    EXPECT_EQ(platform::AXUIElementCopyAttributeValue(element, platform::kAXTitleAttribute).error,
              AXError::invalidUIElement);
    EXPECT_EQ(platform::AXUIElementSetAttributeValue(element, platform::kAXPositionAttribute,
                                                     CGPoint(10, 10)),
              AXError::invalidUIElement);
    const auto list = platform::CGWindowListCopyWindowInfo(platform::CGWindowListOption::all,
                                                           platform::kCGNullWindowID);
    ASSERT_TRUE(list);
    EXPECT_TRUE(std::any_of(list->begin(), list->end(),
                            [&](const auto& e) { return e.number == survivor.window(); }));
}

TEST_F(X11DesktopTest, ActivateHideAndUnhideActThroughTheWindowManager) {
    TestClient first({"--title", "First", "--windows", "2"});
    TestClient second({"--title", "Second"});
    start(first);
    start(second);
    const auto firstPid = static_cast<int32_t>(first.pid());
    const auto app = platform::RunningApplication::withProcessIdentifier(firstPid);
    ASSERT_TRUE(app);

    ASSERT_TRUE(app->activate());
    EXPECT_TRUE(waitFor([&] { return app->isActive(); }));

    ASSERT_TRUE(app->hide());
    EXPECT_TRUE(waitFor([&] { return app->isHidden(); }));
    // The window manager marks a window hidden (_NET_WM_STATE) before it sets its WM_STATE, so
    // the application may count as hidden while the last window's WM_STATE is not yet iconic.
    EXPECT_TRUE(waitFor([&] {
        return probe_->wmState(first.window(0)) == 3u && probe_->wmState(first.window(1)) == 3u;
    })) << "WM_STATE "
        << probe_->wmState(first.window(0)).value_or(0) << ", "
        << probe_->wmState(first.window(1)).value_or(0);

    ASSERT_TRUE(app->unhide());
    EXPECT_TRUE(waitFor([&] { return !app->isHidden(); }));
    // Every window comes back, not only the first.
    EXPECT_TRUE(waitFor([&] {
        return probe_->wmState(first.window(0)) == 1u && probe_->wmState(first.window(1)) == 1u;
    }));
}

TEST_F(X11DesktopTest, UnhideLeavesTheWindowsTheUserHadMinimisedBeforeTheHide) {
    TestClient client({"--title", "Several", "--windows", "3"});
    start(client);
    const auto app =
        platform::RunningApplication::withProcessIdentifier(static_cast<int32_t>(client.pid()));
    ASSERT_TRUE(app);
    auto states = [&] {
        std::vector<uint32_t> out;
        for (int i = 0; i < 3; ++i) {
            out.push_back(probe_->wmState(client.window(i)).value_or(0));
        }
        return out;
    };
    auto minimiseByHand = [&](int index) {
        ASSERT_EQ(runCommand("xdotool", {"windowminimize", QString::number(client.window(index))})
                      .exitCode,
                  0);
    };

    minimiseByHand(2);
    ASSERT_TRUE(waitFor([&] { return states() == std::vector<uint32_t>{1, 1, 3}; }));
    ASSERT_TRUE(app->hide());
    ASSERT_TRUE(waitFor([&] { return states() == std::vector<uint32_t>{3, 3, 3}; }));
    ASSERT_TRUE(app->unhide());
    EXPECT_TRUE(waitFor([&] {
        return states() == std::vector<uint32_t>{1, 1, 3};
    })) << states()[0]
        << states()[1] << states()[2];

    // Every window minimised by hand and no hide to undo: all of them come back.
    minimiseByHand(0);
    minimiseByHand(1);
    ASSERT_TRUE(waitFor([&] { return app->isHidden(); }));
    ASSERT_TRUE(app->unhide());
    EXPECT_TRUE(waitFor([&] {
        return states() == std::vector<uint32_t>{1, 1, 1};
    })) << states()[0]
        << states()[1] << states()[2];
}

TEST_F(X11DesktopTest, ScreensComeFromQtAndThePointerIsInTheBottomLeftSpace) {
    const auto main = platform::NSScreen::main();
    ASSERT_TRUE(main);
    // The screen as the X server has it.
    const auto root = probe_->clientRect(probe_->root());
    ASSERT_TRUE(root);
    EXPECT_EQ(main->frame, CGRect(0, 0, root->width, root->height));
    EXPECT_EQ(platform::CGDisplayBounds(main->displayID), CGRect(0, 0, root->width, root->height));
    ASSERT_EQ(runCommand("xdotool", {"mousemove", "300", "200"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] {
        return platform::NSEvent::mouseLocation() == CGPoint(300, root->height - 200);
    })) << platform::NSEvent::mouseLocation().x
        << ", " << platform::NSEvent::mouseLocation().y;
}

TEST_F(X11DesktopTest, ImagesOfACoveredWindowShowItsOwnPixels) {
    TestClient below({"--geometry", "300x300+100+100", "--color", "ff0000"});
    start(below);
    TestClient above({"--geometry", "300x300+100+100", "--color", "0000ff"});
    start(above);
    ASSERT_TRUE(waitUntil([&] { return probe_->hasCompositor(); }, 5s, probe_.get()));
    const auto image = desktop_->windowImage(below.window());
    ASSERT_TRUE(image);
    const QColor centre = image->pixelColor(image->width() / 2, image->height() / 2);
    EXPECT_EQ(centre, QColor(255, 0, 0)) << centre.name().toStdString();
    const auto screen = desktop_->desktopImage();
    ASSERT_TRUE(screen);
    const auto root = probe_->clientRect(probe_->root());
    ASSERT_TRUE(root);
    EXPECT_EQ(screen->size(), QSize(root->width, root->height));
}

TEST_F(X11DesktopTest, AScaledImageIsTheWholeWindowFittedIntoTheSize) {
    TestClient below({"--geometry", "600x300+100+100", "--color", "ff0000"});
    start(below);
    TestClient above({"--geometry", "300x300+200+100", "--color", "0000ff"});
    start(above);
    ASSERT_TRUE(waitUntil([&] { return probe_->hasCompositor(); }, 5s, probe_.get()));
    // Both pictures with the same (inactive) title bar.
    ASSERT_TRUE(
        waitUntil([&] { return probe_->activeWindow() == above.window(); }, 5s, probe_.get()));
    const auto full = desktop_->windowImage(below.window());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->devicePixelRatio(), 1.0);

    const auto scaled = desktop_->windowImage(below.window(), QSize(150, 150));
    ASSERT_TRUE(scaled);
    // The wider side fills the size; the other keeps the proportions to the pixel.
    EXPECT_EQ(scaled->width(), 150);
    EXPECT_NEAR(scaled->height(), 150.0 * full->height() / full->width(), 1.0);
    // The device-independent size is the window's own.
    EXPECT_NEAR(scaled->deviceIndependentSize().width(), full->width(), 0.5);
    EXPECT_NEAR(scaled->deviceIndependentSize().height(), full->height(), 3.0);
    // All of the window, covered part and title bar included, and nothing else: it matches the
    // full image scaled here, row by row (a picture of one corner or a shifted one would not).
    const QImage expected =
        full->scaled(scaled->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    const QImage actual = scaled->convertToFormat(QImage::Format_ARGB32);
    // Compared by each row's mean colour: the two filters draw the title's letters apart.
    auto rowMean = [](const QImage& image, int y) {
        long r = 0, g = 0, b = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
        }
        return std::array<long, 3>{r / image.width(), g / image.width(), b / image.width()};
    };
    int mismatchedRows = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto a = rowMean(actual, y);
        const auto e = rowMean(expected, y);
        if (std::abs(a[0] - e[0]) + std::abs(a[1] - e[1]) + std::abs(a[2] - e[2]) > 48) {
            ++mismatchedRows;
        }
    }
    // The filters differ where one row holds a hard edge (the frame's top and bottom borders,
    // the title bar's lower edge); a picture of a corner or a shifted one differs in many.
    EXPECT_LE(mismatchedRows, 4) << "rows differ from the full picture scaled";
    const QColor centre = actual.pixelColor(actual.width() / 2, actual.height() / 2);
    EXPECT_EQ(centre, QColor(255, 0, 0)) << centre.name().toStdString();

    // A window that already fits comes as it is.
    const auto same = desktop_->windowImage(below.window(), QSize(2000, 2000));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size(), full->size());
    EXPECT_EQ(same->devicePixelRatio(), 1.0);
}

// The trays draw each window's application icon at every change of a panel: the icon is read
// once, and again only when the window names another one.
TEST_F(X11DesktopTest, AnApplicationsIconFollowsItsWindowsIcon) {
    TestClient client;
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(waitFor([&] { return isListed(client.window()); }));
    const auto pid = static_cast<int32_t>(client.pid());
    auto iconColour = [&] {
        const auto icon = desktop_->icon(pid);
        return icon && !icon->isNull() ? icon->pixelColor(8, 8) : QColor();
    };
    for (const char* colour : {"d02020", "2040d0"}) {
        client.send(std::string("icon 0 ") + colour);
        EXPECT_TRUE(waitFor([&] { return iconColour() == QColor("#" + QString(colour)); }))
            << colour << " was " << iconColour().name().toStdString();
    }
}

TEST_F(X11DesktopTest, ALostConnectionIsReportedOnceAndNothingIsChangedAnyMore) {
    auto server = std::make_unique<PrivateXServer>();
    ASSERT_TRUE(server->start());
    probe_ = std::make_unique<X11Probe>(server->display());
    TestClient client({"--title", "Stays"}, server->display());
    ASSERT_TRUE(client.start());
    openDesktop(server->display());
    int lost = 0;
    desktop_->setConnectionLostHandler([&lost] { ++lost; });
    const AXUIElement element = elementOf(client);
    ASSERT_TRUE(frameOf(element));

    probe_.reset();
    server.reset(); // the X server ends
    EXPECT_TRUE(waitUntil([&] {
        desktop_->processPendingEvents();
        runUntilIdle();
        return lost > 0;
    }));
    desktop_->processPendingEvents();
    runUntilIdle();
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(desktop_->isConnected());
    // Reads answer from what was known; changes fail.
    EXPECT_TRUE(platform::CGWindowListCopyWindowInfo(platform::CGWindowListOption::all,
                                                     platform::kCGNullWindowID));
    EXPECT_NE(platform::AXUIElementSetAttributeValue(element, platform::kAXPositionAttribute,
                                                     CGPoint(10, 10)),
              AXError::success);
    EXPECT_FALSE(desktop_->activate(static_cast<int32_t>(client.pid()),
                                    platform::RunningApplication::ActivationOption::none));
}

TEST_F(X11DesktopTest, WithoutAWindowManagerTopLevelWindowsAreTheClients) {
    PrivateXServer server;
    ASSERT_TRUE(server.start());
    openDesktop(server.display());
    probe_ = std::make_unique<X11Probe>(server.display());
    EXPECT_FALSE(desktop_->hasWindowManager());

    TestClient first({"--title", "Bare one", "--geometry", "200x100+10+20"}, server.display());
    TestClient second({"--title", "Bare two", "--geometry", "250x150+400+20", "--min-size",
                       "200x120", "--enforce-hints"},
                      server.display());
    TestClient menu({"--override-redirect"}, server.display());
    start(first);
    start(second);
    ASSERT_TRUE(menu.start());
    EXPECT_FALSE(isListed(menu.window()));
    // XQueryTree order, front first: the later window is on top.
    const auto ids = desktop_->clientWindows();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], second.window());

    // No decorations: the frame is the client area, and a move is a configure request.
    const AXUIElement element = elementOf(first);
    EXPECT_EQ(frameOf(element), CGRect(10, 20, 200, 100));
    ASSERT_EQ(platform::AXUIElementSetAttributeValue(element, platform::kAXPositionAttribute,
                                                     CGPoint(300, 400)),
              AXError::success);
    ASSERT_EQ(platform::AXUIElementSetAttributeValue(element, platform::kAXSizeAttribute,
                                                     CGSize(500, 300)),
              AXError::success);
    EXPECT_EQ(frameOf(element), CGRect(300, 400, 500, 300));

    // A client that enforces its own minimum answers with the size it keeps.
    ASSERT_EQ(platform::AXUIElementSetAttributeValue(elementOf(second), platform::kAXSizeAttribute,
                                                     CGSize(50, 50)),
              AXError::success);
    EXPECT_TRUE(waitFor([&] { return frameOf(elementOf(second)) == CGRect(400, 20, 200, 120); }));

    // Closing it removes it.
    first.quit();
    EXPECT_TRUE(waitFor([&] { return !isListed(first.window()); }));

    // A window's position is that of its border's outer corner, the model's frame the area
    // inside: set from what was read, a bordered window stays where it is.
    TestClient bordered({"--geometry", "200x100+40+40", "--border-width", "2"}, server.display());
    start(bordered);
    const AXUIElement framed = elementOf(bordered);
    ASSERT_EQ(platform::AXUIElementSetFrame(framed, CGRect(600, 300, 320, 240)), AXError::success);
    EXPECT_EQ(frameOf(framed), CGRect(600, 300, 320, 240));
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(platform::AXUIElementSetFrame(framed, *frameOf(framed)), AXError::success);
    }
    EXPECT_EQ(frameOf(framed), CGRect(600, 300, 320, 240));
}

} // namespace
