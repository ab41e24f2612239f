// The Browser Adapters tab: its card and list or empty state, and how it starts and stops its
// model with the tab.

#include "Windows/BrowserAdaptersTabView.h"
#include "Components/BrowserExtensionWidget.h"
#include "Components/ComponentTest.h"
#include "ExplorerTabs/BrowserExtensionsTabViewModel.h"
#include "ExplorerTabs/SidebarItem.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/ExplorerDetailScreens.h"
#include "platform/NotificationCenter.h"
#include "support/FakeBrowsers.h"

#include <QVariant>

namespace quorvane::testing {
namespace {

class BrowserAdaptersTabViewTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        browsers_ = std::make_unique<FakeBrowsers>(homePath().toStdString());
    }
    void TearDown() override {
        browsers_.reset();
        ComponentTest::TearDown();
    }

    static void tabChanged(QVariantMap userInfo) {
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::explorerTabChanged, {}, std::move(userInfo));
    }

    FakeBrowsers& browsers() { return *browsers_; }
    static BrowserExtensionsTabViewModel& model() {
        return BrowserExtensionsTabViewModel::shared();
    }

private:
    std::unique_ptr<FakeBrowsers> browsers_;
};

TEST_F(BrowserAdaptersTabViewTest, WithoutBrowsersItShowsTheEmptyState) {
    std::unique_ptr<QWidget> screen(
        ExplorerDetailScreens::currentDetailView(SidebarItem::browserAdapters(), nullptr));
    auto* view = qobject_cast<BrowserAdaptersTabView*>(screen.get());
    ASSERT_NE(view, nullptr);
    render(*view, QSize(680, 560));
    EXPECT_TRUE(view->isShowingEmptyState());
    EXPECT_FALSE(view->statusList()->isVisibleTo(view));
    saveScreenshot(*view, "BrowserAdaptersTabView-empty", QSize(680, 560));
}

TEST_F(BrowserAdaptersTabViewTest, TheListFollowsThePollAndTheTabStartsAndStopsIt) {
    browsers().report({browsers().installed("chrome", true, true, true),
                       browsers().installed("firefox", true),
                       browsers().installed("edge", true, true, false, true),
                       browsers().installed("opera", false, true)});
    BrowserAdaptersTabView view(model());
    render(view, QSize(680, 640));
    EXPECT_TRUE(model().isPolling()) << "appearing starts the model";
    EXPECT_FALSE(view.isShowingEmptyState());
    std::vector<std::string> shown;
    for (auto* row : view.statusList()->rows()) {
        shown.push_back(row->browser().id());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"firefox", "edge", "chrome", "opera"}));
    saveScreenshot(view, "BrowserAdaptersTabView", QSize(680, 640));

    browsers().report({browsers().installed("chrome", true, true, true)});
    advance(3.0);
    runUntilIdle();
    EXPECT_EQ(view.statusList()->rows().size(), 1u);

    tabChanged({}); // no "tab": nothing changes
    EXPECT_TRUE(model().isPolling());
    tabChanged({{"tab", QVariant::fromValue(SidebarItem::workspaces())}});
    EXPECT_FALSE(model().isPolling());
    EXPECT_FALSE(model().connectionCallbackRegistered());
    tabChanged({{"tab", QVariant::fromValue(SidebarItem::browserAdapters())}});
    EXPECT_TRUE(model().isPolling());
    EXPECT_TRUE(model().connectionCallbackRegistered());
    tabChanged({{"tab", QString("browserAdapters")}}); // not a sidebar entry
    EXPECT_TRUE(model().isPolling());

    view.hide();
    EXPECT_FALSE(model().isPolling()) << "disappearing stops it";
}

TEST_F(BrowserAdaptersTabViewTest, DroppingTheScreenStopsTheModel) {
    {
        BrowserAdaptersTabView view(model());
        render(view, QSize(600, 400));
        EXPECT_TRUE(model().isPolling());
    }
    EXPECT_FALSE(model().isPolling());
    EXPECT_FALSE(model().connectionCallbackRegistered());
}

} // namespace
} // namespace quorvane::testing
