/*
 * Tests the sidebar entries and the model that holds the selected one. The entries are plain
 * values, compared by id, texts, symbol, colours and equality. Selecting a tab goes through
 * `setSelectedTab`, which plays a click, stores the tab and posts a notification with the new and
 * the previous tab; the two action entries go through `performAction` and open a page instead. The
 * fixture records all three effects, the posts, the opened URLs and the sounds, so that tests can
 * also show that nothing happened.
 */
#include "ExplorerTabs/ExplorerViewModel.h"

#include "QvnShared/QvnNotifications.h"
#include "Utilities/ProductLinks.h"
#include "platform/NotificationCenter.h"
#include "platform/URLOpener.h"
#include "qvncore/AudioPlayer.h"
#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"

#include <QSignalSpy>
#include <QUrl>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using qvncore::AudioPlayer;
using qvncore::CategoryType;
namespace notifications = qvnshared::notifications;

// The sound request a selection must leave, compared as a whole with the recorded ones.
constexpr AudioPlayer::Request kClick{AudioPlayer::Kind::explorer, 17};

// The model is a shared object, so the tests rely on it standing at workspaces when each begins;
// two of them check this.
class ExplorerViewModelTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        uiBus.emplace(platform::NotificationCenter::defaultCenter(), "explorer");
        // Opened URLs end up in `opened` and are compared there, in the order of the calls.
        platform::URLOpener::setHandler([this](const QUrl& url) { opened.push_back(url); });
        // Cleared last, so a test counts only the sounds it causes itself.
        AudioPlayer::clearPlayedSounds();
    }
    static ExplorerViewModel& model() { return ExplorerViewModel::shared(); }

    // Optional because the recorder can be made only in SetUp, once the base class has prepared
    // the test.
    std::optional<quorvane::testing::BusRecorder> uiBus;
    std::vector<QUrl> opened;
};

TEST_F(ExplorerViewModelTest, TheEntriesTheirIdsTitlesSymbolsAndTooltips) {
    // One row for each entry, with `stops` as the number of gradient colours. The row with
    // category -7 is a value outside the enum: it must get an empty title, a question mark, no
    // tooltip and the blue of workspaces rather than fail. Its id still carries the number, as
    // "category_-7".
    struct Case {
        SidebarItem item;
        std::string id;
        QString title;
        std::string icon;
        bool hasTooltip;
        SystemColor::Role accent;
        size_t stops;
    };
    using Role = SystemColor::Role;
    const Case cases[] = {
        {SidebarItem::workspaces(), "workspaces", "Workspaces", "square.stack.3d.up", true,
         Role::systemBlue, 5},
        {SidebarItem::notifications(), "notifications", "Notifications", "bell.fill", false,
         Role::systemRed, 3},
        {SidebarItem::wallpaperGallery(), "wallpaperGallery", "Wallpaper Gallery",
         "photo.on.rectangle.angled", true, Role::systemPurple, 3},
        {SidebarItem::configCategory(CategoryType::audio), "category_0", "Audio", "speaker.wave.2",
         true, Role::systemPink, 3},
        {SidebarItem::configCategory(CategoryType::visual), "category_1", "Visual", "eye", true,
         Role::systemOrange, 3},
        {SidebarItem::configCategory(CategoryType::personalization), "category_2",
         "Personalization", "gearshape.2", true, Role::systemGray, 5},
        {SidebarItem::configCategory(CategoryType::previewFeatures), "category_3",
         "Preview Features", "flask", true, Role::systemGreen, 3},
        {SidebarItem::configCategory(static_cast<CategoryType>(-7)), "category_-7", "",
         "questionmark.circle", false, Role::systemBlue, 5},
        {SidebarItem::permissions(), "permissions", "Permissions", "hand.raised", false,
         Role::systemYellow, 3},
        {SidebarItem::browserAdapters(), "browserAdapters", "Browser Adapters",
         "puzzlepiece.extension.fill", true, Role::systemTeal, 3},
        {SidebarItem::contactSupport(), "contactSupport", "Support & Feedback", "person.3.fill",
         true, Role::systemCyan, 3},
        {SidebarItem::quickStart(), "quickStart", "Quick Start", "book.closed.fill", true,
         Role::systemBlue, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.item.id(), c.id);
        EXPECT_EQ(c.item.displayTitle(), c.title);
        EXPECT_EQ(c.item.icon(), c.icon);
        EXPECT_EQ(!c.item.tooltipText().isEmpty(), c.hasTooltip);
        EXPECT_EQ(c.item.accentColor().role(), c.accent);
        EXPECT_EQ(c.item.gradientColors().size(), c.stops);
        // Exactly two entries are actions; the expected value comes from the id, so the table
        // needs no column for it.
        EXPECT_EQ(c.item.isAction(), c.id == "contactSupport" || c.id == "quickStart");
    }
    EXPECT_EQ(SidebarItem::workspaces().gradientColors().front(), QColor(55, 83, 120));
    EXPECT_EQ(SidebarItem::quickStart().tooltipText(), "Open the Quick Start guide.");
    // An unknown category differs from workspaces' blue in its third stop only.
    EXPECT_EQ(SidebarItem::configCategory(static_cast<CategoryType>(9)).gradientColors()[2],
              QColor(24, 87, 168));
    // Two separately made entries of one category are equal, and the category takes part in the
    // comparison, not just the kind of entry.
    EXPECT_EQ(SidebarItem::configCategory(CategoryType::audio),
              SidebarItem::configCategory(CategoryType::audio));
    EXPECT_FALSE(SidebarItem::configCategory(CategoryType::audio) ==
                 SidebarItem::configCategory(CategoryType::visual));
}

TEST_F(ExplorerViewModelTest, AllCasesAndTheSections) {
    const std::vector<SidebarItem> all = SidebarItem::allCases();
    ASSERT_EQ(all.size(), 11U);
    // Positions 3 to 6 hold the categories 0 to 3 in the order of the enum. With three entries
    // before them and four after, that makes 11.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[3 + i], SidebarItem::configCategory(static_cast<CategoryType>(i)));
    }
    EXPECT_EQ(all.back(), SidebarItem::quickStart());

    const auto sections = model().regularSidebarItems();
    // The sections hold 2, 5, 2 and 2 entries, together the 11 of `allCases`. An entry added to
    // one list but not to the other breaks this sum.
    ASSERT_EQ(sections.size(), 4U);
    EXPECT_EQ(sections[0].first, "General");
    EXPECT_EQ(sections[0].second,
              (std::vector<SidebarItem>{SidebarItem::workspaces(), SidebarItem::notifications()}));
    EXPECT_EQ(sections[1].first, "Customization");
    ASSERT_EQ(sections[1].second.size(), 5U);
    EXPECT_EQ(sections[1].second.front(), SidebarItem::wallpaperGallery());
    EXPECT_EQ(sections[2].first, "Settings");
    EXPECT_EQ(sections[2].second, (std::vector<SidebarItem>{SidebarItem::permissions(),
                                                            SidebarItem::browserAdapters()}));
    EXPECT_EQ(sections[3].first, "Need Help?");
    EXPECT_EQ(sections[3].second,
              (std::vector<SidebarItem>{SidebarItem::contactSupport(), SidebarItem::quickStart()}));
}

TEST_F(ExplorerViewModelTest, EverySelectionClicksAndPostsOnlyAChangeTellsTheViews) {
    EXPECT_EQ(model().selectedTab(), SidebarItem::workspaces());
    QSignalSpy changes(&model(), &ExplorerViewModel::selectedTabChanged);
    // A receiver of the post already sees the new tab.
    std::optional<SidebarItem> seenDuringPost;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Delivered inline, the observer runs inside `setSelectedTab`, before that call returns. What
    // it reads from the model is thus the state at the moment of the post, and the order of click,
    // stored tab and post becomes visible.
    platform::ScopedObserver observer(
        center, center.addObserver(notifications::explorerTabChanged,
                                   platform::Delivery::inlineOnPostingThread,
                                   [&](const platform::Notification&) {
                                       seenDuringPost = model().selectedTab();
                                       // The click comes first.
                                       EXPECT_EQ(AudioPlayer::playedSounds().size(), 1U);
                                   }));
    model().setSelectedTab(SidebarItem::notifications());
    EXPECT_EQ(seenDuringPost, SidebarItem::notifications());
    EXPECT_EQ(changes.count(), 1);
    // The observer expects exactly one sound at each post, so the first click has to go before the
    // second selection.
    AudioPlayer::clearPlayedSounds();

    // Selecting the current tab again still clicks and posts; only the change signal stays away.
    model().setSelectedTab(SidebarItem::notifications());
    EXPECT_EQ(changes.count(), 1) << "the same tab tells no view";
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{kClick}));
    ASSERT_EQ(uiBus->posts.size(), 2U);
    // The second post carries the same tab as new and as previous, which is how a receiver can
    // tell a repeated selection from a change.
    for (const auto& [post, tab, previous] :
         {std::tuple{uiBus->posts[0], SidebarItem::notifications(), SidebarItem::workspaces()},
          std::tuple{uiBus->posts[1], SidebarItem::notifications(),
                     SidebarItem::notifications()}}) {
        EXPECT_EQ(post.name, notifications::explorerTabChanged);
        EXPECT_EQ(post.userInfo.value(notifications::keys::tab).value<SidebarItem>(), tab);
        EXPECT_EQ(post.userInfo.value(notifications::keys::previousTab).value<SidebarItem>(),
                  previous);
    }
}

TEST_F(ExplorerViewModelTest, TheTwoActionsOpenTheirPagesAndChangeNothingElse) {
    // An entry that is not an action opens nothing, and is not selected either.
    model().performAction(SidebarItem::workspaces());
    EXPECT_TRUE(opened.empty());
    model().performAction(SidebarItem::contactSupport());
    model().performAction(SidebarItem::quickStart());
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(ProductLinks::kSupportPage),
                                         QUrl(ProductLinks::kGettingStarted)}));
    // The actions leave the selection alone and run without click or post, unlike a tab.
    EXPECT_EQ(model().selectedTab(), SidebarItem::workspaces());
    EXPECT_TRUE(AudioPlayer::playedSounds().empty());
    EXPECT_TRUE(uiBus->posts.empty());
}

} // namespace
