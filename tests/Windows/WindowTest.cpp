/*
 * Follows a window controller through showing, hiding, closing, minimising and preloading, and
 * checks the window's frame and alpha, and the blur backdrop laid below it. Two sources of time
 * are at work: Qt's event loop brings the first paint, which letShownWindowsPaint lets happen, and
 * the manual clock drives the wait for that paint and the fade. A test that wants the backdrop
 * after a show therefore either lets the windows paint or advances past the wait. The backdrop
 * belongs to one shared controller, so windows with and without blur meet there.
 */
#include "Windows/Window.h"

#include "Managers/AppearanceManager.h"
#include "Managers/AppearanceSettingsSource.h"
#include "Managers/SettingsGroupData.h"
#include "Managers/SettingsManager.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "Utilities/WindowFrame.h"
#include "platform/WindowLevels.h"
#include "support/QuorvaneTest.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::CGRect;
using platform::CGSize;

constexpr int kLevel = 26;

// A controller with a plain window of the given size at level 26.
class TestWindow : public Window {
public:
    // With create false the controller has no window, for tests that bring their own or want none.
    // Preloading is called for every window made here and comes last, because it works on the
    // window set before it; the preload flag decides whether that window is moved off screen.
    TestWindow(bool usesBlur, bool preload, CGSize size = CGSize(600, 400), bool create = true)
        : Window(usesBlur, preload) {
        if (!create) {
            return;
        }
        auto* widget = new QWidget(nullptr, Qt::Window);
        widget->resize(static_cast<int>(size.width), static_cast<int>(size.height));
        WindowFrame::setLevel(*widget, kLevel);
        setWindow(widget);
        preloadViewHierarchy();
    }
};

class WindowTest : public quorvane::testing::QuorvaneTest {
protected:
    // Counts the reads of the icon appearance.
    class CountingSource : public AppearanceSettingsSource {
    public:
        // The count lives in the fixture, as the source itself is handed over to
        // AppearanceManager.
        explicit CountingSource(int& reads)
            : reads_(reads) {}
        std::optional<std::string> stringForKey(const std::string& key) override {
            if (key == kIconAppearanceThemeKey) {
                ++reads_;
                return "ClearDark";
            }
            return std::nullopt;
        }

    private:
        int& reads_;
    };

    void SetUp() override {
        QuorvaneTest::SetUp();
        AppearanceManager::shared().setSettingsSource(
            std::make_shared<CountingSource>(appearanceRefreshes));
    }

    static std::vector<QWidget*> backdrop() { return BlurWindowController::shared().windows(); }

    // What the event loop does after a show: the window system exposes the shown windows and
    // they paint themselves; then what waited for that paint runs.
    static void letShownWindowsPaint() {
        QCoreApplication::processEvents();
        runUntilIdle();
    }

    // Switches the blur group the way the settings screen does.
    static void switchBlurGroup(bool on) {
        // The group starts from the manager's present state, and the queue is run so that the
        // change has reached the windows on return.
        SettingsGroupData group(
            qvncore::SettingsGroupType::explorerFocus,
            SettingsManager::shared().getGroup(qvncore::CategoryType::personalization,
                                               qvncore::SettingsGroupType::explorerFocus),
            {});
        group.setIsToggledOn(on);
        runUntilIdle();
    }

    int appearanceRefreshes = 0;
};

TEST_F(WindowTest, CentresOnTheMainScreenShrinkingOnlyWhatDoesNotFit) {
    struct Case {
        CGSize size;
        CGRect frame; // on the 1440 x 900 main screen, bottom-left based
    };
    // A side that fits is kept and centred: 1200 gives (1440 - 1200) / 2 = 120. A side larger than
    // the screen shrinks to nine tenths of it, 1296 of 1440 or 810 of 900, leaving 72 or 45 at
    // either end. Each side is judged alone, so 1500 x 700 loses only width and sits at (900 -
    // 700) / 2 = 100. A side equal to the screen still fits.
    const std::vector<Case> cases = {
        {CGSize(1200, 800), CGRect(120, 50, 1200, 800)},
        {CGSize(1440, 900), CGRect(0, 0, 1440, 900)},
        {CGSize(1600, 1000), CGRect(72, 45, 1296, 810)},
        {CGSize(1500, 700), CGRect(72, 100, 1296, 700)},
        {CGSize(300, 1200), CGRect(570, 45, 300, 810)},
    };
    for (const Case& c : cases) {
        TestWindow controller(false, false, c.size);
        controller.centerWindow();
        EXPECT_EQ(WindowFrame::frame(*controller.window()), c.frame) << c.size;
    }
}

TEST_F(WindowTest, ShowPresentsFadesInAndLaysTheBackdropOneLevelBelow) {
    TestWindow controller(true, true);
    controller.show();

    QWidget* window = controller.window();
    EXPECT_EQ(appearanceRefreshes, 1);
    EXPECT_TRUE(controller.isVisible());
    // Preloading left the window far off screen, so the show must also bring it back: (1440 - 600)
    // / 2 = 420 and (900 - 400) / 2 = 250.
    EXPECT_EQ(WindowFrame::frame(*window), CGRect(420, 250, 600, 400));
    letShownWindowsPaint();
    ASSERT_EQ(backdrop().size(), 1u);
    EXPECT_EQ(WindowFrame::level(*backdrop()[0]), kLevel - 1);
    // The order runs from the back to the front, so the backdrop has to come first.
    EXPECT_EQ(platform::WindowLevels::shared().orderedWindows(),
              (std::vector<QWindow*>{backdrop()[0]->windowHandle(), window->windowHandle()}));

    // A second show after a hide fades in from the 0 the hide left.
    controller.hide();
    EXPECT_DOUBLE_EQ(WindowFrame::alpha(*window), 0.0);
    controller.show();
    advance(Window::kFadeDuration / 2);
    const double halfway = WindowFrame::alpha(*window);
    EXPECT_GT(halfway, 0.0);
    EXPECT_LT(halfway, 1.0);
    advance(Window::kFadeDuration);
    EXPECT_DOUBLE_EQ(WindowFrame::alpha(*window), 1.0);
}

// The window manager maps a shown window and the window paints itself before the compositor has
// a fading window and a full-screen backdrop to draw as well.
TEST_F(WindowTest, TheFadeAndTheBackdropWaitForTheWindowsFirstPaint) {
    {
        TestWindow controller(true, true);
        controller.hide(); // so the show fades in from 0
        controller.show();
        // The manual clock moves but Qt's events are not processed, so the window has neither
        // painted nor waited long enough.
        advance(Window::kFirstPaintWait / 2);
        EXPECT_TRUE(backdrop().empty()) << "laid before the window painted";
        EXPECT_DOUBLE_EQ(WindowFrame::alpha(*controller.window()), 0.0);

        letShownWindowsPaint();
        EXPECT_EQ(backdrop().size(), 1u);
        advance(Window::kFadeDuration / 2);
        EXPECT_GT(WindowFrame::alpha(*controller.window()), 0.0);
        controller.hide();
    }
    {
        // A window that never paints (no window manager maps it) still gets both, a moment on.
        TestWindow controller(true, true);
        controller.hide();
        controller.show();
        // No events are processed here, so the wait itself runs out: the backdrop is laid and the
        // fade begins, which is why the alpha is still 0.
        advance(Window::kFirstPaintWait);
        EXPECT_DOUBLE_EQ(WindowFrame::alpha(*controller.window()), 0.0);
        EXPECT_EQ(backdrop().size(), 1u);
        advance(1.0);
        EXPECT_DOUBLE_EQ(WindowFrame::alpha(*controller.window()), 1.0);
        controller.hide();
    }
    {
        // Hidden again before its first paint: nothing comes afterwards.
        TestWindow controller(true, true);
        controller.show();
        controller.hide();
        letShownWindowsPaint();
        advance(1.0);
        EXPECT_TRUE(backdrop().empty());
        EXPECT_DOUBLE_EQ(WindowFrame::alpha(*controller.window()), 0.0);
    }
}

TEST_F(WindowTest, HideOrdersOutAtOnceAndTakesTheBackdropAway) {
    TestWindow controller(true, true);
    controller.show();
    advance(Window::kFadeDuration / 2);
    controller.hide();
    EXPECT_FALSE(controller.isVisible());
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_DOUBLE_EQ(WindowFrame::alpha(*controller.window()), 0.0);
    EXPECT_TRUE(backdrop().empty());
    // The interrupted fade does not bring the alpha back.
    advance(1.0);
    EXPECT_DOUBLE_EQ(WindowFrame::alpha(*controller.window()), 0.0);
}

TEST_F(WindowTest, TheBlurGroupDecidesTheBackdrop) {
    TestWindow controller(true, true);
    switchBlurGroup(false);
    controller.show();
    letShownWindowsPaint();
    EXPECT_TRUE(backdrop().empty());

    // The window is up and has painted, so the switch lays the backdrop without another paint to
    // wait for.
    switchBlurGroup(true);
    ASSERT_EQ(backdrop().size(), 1u);
    EXPECT_EQ(WindowFrame::level(*backdrop()[0]), kLevel - 1);

    switchBlurGroup(false);
    EXPECT_TRUE(backdrop().empty());

    // Switching while hidden waits for the next show.
    controller.hide();
    switchBlurGroup(true);
    EXPECT_TRUE(backdrop().empty());
    controller.show();
    letShownWindowsPaint();
    EXPECT_EQ(backdrop().size(), 1u);
}

TEST_F(WindowTest, WithoutBlurNoBackdropIsLaidOrTakenAway) {
    TestWindow blurred(true, true);
    // Both share the one backdrop; a plain window that cleared it on hiding would take it from
    // under the blurred one.
    TestWindow plain(false, true);
    blurred.show();
    plain.show();
    letShownWindowsPaint();
    EXPECT_EQ(backdrop().size(), 1u) << "still the blurred window's backdrop";
    plain.hide();
    EXPECT_EQ(backdrop().size(), 1u);
    blurred.hide();
    EXPECT_TRUE(backdrop().empty());
}

TEST_F(WindowTest, TheCloseButtonHidesAndTheNextShowFadesInAgain) {
    TestWindow controller(true, true);
    controller.show();
    advance(1.0);
    QWidget* window = controller.window();

    // close() returns false because the close event is refused; the controller hides the window
    // instead, so the same one can be shown again.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(controller.isVisible());
    EXPECT_DOUBLE_EQ(WindowFrame::alpha(*window), 0.0);
    EXPECT_TRUE(backdrop().empty());
    EXPECT_EQ(controller.window(), window) << "the window is kept";

    controller.show();
    EXPECT_TRUE(controller.isVisible());
    advance(1.0);
    EXPECT_DOUBLE_EQ(WindowFrame::alpha(*window), 1.0);
}

TEST_F(WindowTest, MinimisingTakesTheBackdropAwayAndRestoringLaysItAgain) {
    TestWindow controller(true, true);
    controller.show();
    letShownWindowsPaint();
    ASSERT_EQ(backdrop().size(), 1u);

    // Minimised on the widget, not through the controller, so the controller has to notice the
    // window's own change of state.
    controller.window()->showMinimized();
    EXPECT_FALSE(controller.isVisible());
    EXPECT_TRUE(backdrop().empty());

    controller.window()->showNormal();
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(backdrop().size(), 1u);

    // Restored with the group switched off: no backdrop.
    controller.window()->showMinimized();
    switchBlurGroup(false);
    controller.window()->showNormal();
    EXPECT_TRUE(backdrop().empty());
}

TEST_F(WindowTest, PreloadBuildsOffScreenWithoutShowing) {
    {
        TestWindow controller(true, false);
        // Without the preload flag the call must not move the window to the -10000 used off
        // screen.
        EXPECT_NE(WindowFrame::frame(*controller.window()).origin.x, -10000);
        EXPECT_FALSE(controller.window()->isVisible());
    }

    auto* widget = new QWidget(nullptr, Qt::Window);
    widget->resize(600, 400);
    WindowFrame::setLevel(*widget, kLevel);
    // The spy is attached before the controller gets the widget, so even a brief showing during
    // the preload would be counted.
    QSignalSpy mapped(widget->windowHandle(), &QWindow::visibleChanged);
    TestWindow controller(true, true, CGSize(), false);
    controller.setWindow(widget);
    controller.preloadViewHierarchy();

    EXPECT_EQ(WindowFrame::frame(*widget), CGRect(-10000, -10000, 600, 400));
    // Qt polishes a widget when it is first shown; here it is done already, so the first show is
    // spared that work.
    EXPECT_TRUE(widget->testAttribute(Qt::WA_WState_Polished));
    EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(mapped.count(), 0) << "never on any screen";
    EXPECT_TRUE(backdrop().empty());

    controller.show();
    EXPECT_EQ(WindowFrame::frame(*widget), CGRect(420, 250, 600, 400));
}

TEST_F(WindowTest, ShowWithoutAWindowOnlyRefreshesTheAppearance) {
    TestWindow controller(true, true, CGSize(), false);
    controller.show();
    EXPECT_EQ(appearanceRefreshes, 1);
    EXPECT_EQ(AppearanceManager::shared().iconStyle(), AppearanceManager::IconStyle::clearDark);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_TRUE(backdrop().empty());
    // None of these may touch a window that is not there, nor create one, as the last check
    // confirms.
    controller.hide();
    controller.preloadViewHierarchy();
    controller.centerWindow();
    EXPECT_EQ(controller.window(), nullptr);
}

} // namespace
