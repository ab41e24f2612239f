/*
 * Checks a settings section and its rows: the header chosen by group type, the switch that dims
 * and disables the box, the column headings and the lock on beta rows. Groups come from makeGroup,
 * which keeps the core object in the fixture and hands the section a shared wrapper made from it,
 * so a toggle can be read on both. Tests that click first show a window and activate its layout,
 * since the click position is worked out from the laid-out geometry. Tests of beta rows set the
 * flag before building a row, because the row reads it then and again on refresh.
 */
#include "Components/SettingsSection.h"
#include "ComponentTest.h"
#include "Components/BetaSettingTag.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/SettingRow.h"
#include "Components/StyledLabel.h"
#include "Components/ToggleSwitch.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/NotificationCenter.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/SettingsGroup.h"

#include <QCheckBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

using quorvane::testing::ComponentTest;
using qvncore::SettingsGroupType;
using Role = SystemColor::Role;

namespace {

// gtest destroys the fixture after the test body has ended, so sections and group data that are
// local to a test never outlive the core group they were made from.
class SettingsSectionTest : public ComponentTest {
protected:
    // Core groups made for the test, outside the application's configuration tree.
    std::vector<std::unique_ptr<qvncore::SettingsGroup>> coreGroups;

    // Stores the core group first and then wraps it. The vector holds pointers, so growing it for
    // another group leaves the earlier groups at their addresses. The list of settings is empty:
    // rows come only from the builder that a test passes to the section.
    std::shared_ptr<SettingsGroupData> makeGroup(int type, bool togglable, bool on = true,
                                                 std::string description = "") {
        qvncore::GroupDefinition definition;
        // Taking a plain int lets a test loop over numbers and also pass one such as -1.
        definition.type = static_cast<SettingsGroupType>(type);
        // The count is read before the push, so groups of one test are named testGroup0,
        // testGroup1 and so on. The label depends on the type alone: type 5 gives "Group 5".
        definition.name = "testGroup" + std::to_string(coreGroups.size());
        definition.label = "Group " + std::to_string(type);
        definition.description = std::move(description);
        definition.togglable = togglable;
        definition.toggledOnByDefault = on;
        coreGroups.push_back(std::make_unique<qvncore::SettingsGroup>(nullptr, definition));
        return std::make_shared<SettingsGroupData>(definition.type, *coreGroups.back(),
                                                   std::vector<std::shared_ptr<SettingData>>{});
    }

    // Searches the whole subtree, not just direct children, and keeps the order in which Qt lists
    // them, so the lists expected by the tests fix the order of the labels too.
    static std::vector<QString> labelTexts(QWidget* widget) {
        std::vector<QString> texts;
        for (auto* label : widget->findChildren<QLabel*>()) {
            texts.push_back(label->text());
        }
        return texts;
    }

    // Sends the click to the native window and not to the target, so Qt finds the receiver by
    // position and a disabled widget gets no click. The window must have been shown before, as
    // windowHandle() is null until a native window exists.
    static void clickAt(QWidget& window, QWidget* target) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          target->mapTo(&window, target->rect().center()));
    }
};

TEST_F(SettingsSectionTest, HeaderIsChosenByGroupType) {
    const struct {
        int type;
        QString icon;
        Role color;
    } cases[] = {
        {0, "speaker.wave.2.fill", Role::systemPink},
        {1, "speaker.wave.3.fill", Role::systemPurple},
        {2, "rectangle.on.rectangle.angled", Role::systemBlue},
        {3, "square.stack.3d.up.fill", Role::systemYellow},
        {4, "square.grid.2x2.fill", Role::systemCyan},
        {5, "info.bubble.fill", Role::systemOrange},
        {6, "power.circle.fill", Role::systemGreen},
        {7, "command.circle.fill", Role::systemIndigo},
        {8, "scope", Role::systemTeal},
        {9, "hand.raised.fill", Role::systemMint},
        {10, "person.circle.fill", Role::systemBrown},
        {11, "sun.max.fill", Role::systemYellow},
        {12, "gearshape.fill", Role::systemGray},
        {-1, "gearshape.fill", Role::systemGray},
    };
    // Types 0 to 11 have a tooltip of their own. The values 12 and -1 lie outside that range and
    // both fall back to the gear, gray and an empty tooltip.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto type = static_cast<SettingsGroupType>(c.type);
        EXPECT_EQ(SettingsSection::sectionIcon(type), c.icon);
        EXPECT_EQ(SettingsSection::sectionColor(type).role(), c.color);
        // Every section symbol comes from the icon theme, not from the drawn stand-in.
        EXPECT_TRUE(SymbolImage::isThemed(c.icon));

        SettingsSection section(makeGroup(c.type, false), nullptr);
        const QString tooltip = SettingsSection::sectionTooltipText(type);
        EXPECT_EQ(section.header()->toolTip(), tooltip);
        EXPECT_EQ(tooltip.isEmpty(), c.type < 0 || c.type > 11);
    }
}

TEST_F(SettingsSectionTest, TooltipTexts) {
    EXPECT_EQ(SettingsSection::sectionTooltipText(SettingsGroupType::tooltips),
              "Controls whether interface tooltips appear. Enable or disable tooltips.");
    EXPECT_EQ(SettingsSection::sectionTooltipText(SettingsGroupType::voiceCommands),
              "Controls audio levels for focal and contextual regions.");
    // Only the opening of this text is fixed. The rest may vary, but it must not end in a space or
    // hold two in a row, which is how badly joined sentences would show.
    const QString about = SettingsSection::sectionTooltipText(SettingsGroupType::about);
    EXPECT_TRUE(about.startsWith("Shows whether a new version is available. Provides product "
                                 "walkthroughs and tutorials. Open release details to update. "))
        << about.toStdString();
    EXPECT_FALSE(about.endsWith(' '));
    EXPECT_FALSE(about.contains("  "));
}

// An empty description must add no label at all: an empty label would show up as a second entry in
// the first list.
TEST_F(SettingsSectionTest, TitleAndOptionalDescription) {
    SettingsSection plain(makeGroup(5, false), nullptr);
    EXPECT_EQ(labelTexts(plain.header()), std::vector<QString>{"Group 5"});
    SettingsSection described(makeGroup(5, false, true, "Hover help"), nullptr);
    EXPECT_EQ(labelTexts(described.header()), (std::vector<QString>{"Group 5", "Hover help"}));
}

// The group is made switched off, yet its box stays at full opacity and enabled, so the off state
// counts only where there is a switch to turn it on again.
TEST_F(SettingsSectionTest, GroupWithoutSwitchIsNeverDimmed) {
    SettingsSection section(makeGroup(4, false, false), [] { return new QCheckBox("Row"); });
    EXPECT_EQ(section.toggleSwitch(), nullptr);
    EXPECT_DOUBLE_EQ(section.boxOpacity(), 1.0);
    EXPECT_TRUE(section.box()->isEnabled());
}

TEST_F(SettingsSectionTest, SwitchedOffBoxIgnoresClicksWhileTheHeaderStaysUsable) {
    auto group = makeGroup(5, true, false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* section = new SettingsSection(group, [] { return new QCheckBox("Show tooltips"); });
    // Adding the section to the layout makes the window its parent, and the window deletes it.
    layout->addWidget(section);
    window.resize(420, 160);
    window.show();
    layout->activate();
    auto* row = section->content();

    ASSERT_NE(section->toggleSwitch(), nullptr);
    EXPECT_FALSE(section->toggleSwitch()->isChecked());
    EXPECT_DOUBLE_EQ(section->boxOpacity(), 0.5);
    // The row sits in the disabled box, so this click must leave it unchecked. The cast in the
    // next line holds because content() gives back the check box made by the builder above.
    clickAt(window, row);
    EXPECT_FALSE(static_cast<QCheckBox*>(row)->isChecked());
    saveScreenshot(window, "SettingsSection-switched-off");

    // The callback holds this counter by reference, so it is declared before the observer and
    // destroyed after it.
    int posts = 0;
    platform::ScopedObserver observer(platform::NotificationCenter::defaultCenter(),
                                      platform::NotificationCenter::defaultCenter().addObserver(
                                          qvnshared::notifications::settingsGroupToggled,
                                          platform::Delivery::inlineOnPostingThread,
                                          [&](const auto&) { ++posts; }));
    // One click has to reach the wrapper, the core group and the observer, play a sound and bring
    // the box back to full opacity. The click on the row that did nothing before then checks it.
    clickAt(window, section->toggleSwitch());
    EXPECT_TRUE(group->isToggledOn());
    EXPECT_TRUE(group->groupRef.toggledOn());
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(qvncore::AudioPlayer::playedSounds().empty());
    EXPECT_DOUBLE_EQ(section->boxOpacity(), 1.0);
    clickAt(window, row);
    EXPECT_TRUE(static_cast<QCheckBox*>(row)->isChecked());

    // Switched elsewhere: the section follows at once.
    group->setIsToggledOn(false);
    EXPECT_FALSE(section->toggleSwitch()->isChecked());
    EXPECT_DOUBLE_EQ(section->boxOpacity(), 0.5);
    EXPECT_FALSE(section->box()->isEnabled());
    // A change made from code posts as well: one post from the click and one from setIsToggledOn
    // make 2.
    EXPECT_EQ(posts, 2);
}

// Renders the same section switched on and then off and compares the pixel at the centre of the
// box. If the opacity of 0.5 applied to the whole box, its fill would change along with the rows.
TEST_F(SettingsSectionTest, SwitchingOffFadesTheRowsButNotTheBoxAroundThem) {
    useAppearance(Appearance::darkAqua); // where the box's fill stands out most
    auto group = makeGroup(5, true, true);
    SettingsSection section(group, [] {
        auto* row = new QWidget;
        // A plain widget paints nothing itself, so it gives the box some height and leaves the
        // fill visible through it.
        row->setFixedHeight(40);
        return row;
    });
    const QImage on = render(section, QSize(300, 120));
    group->setIsToggledOn(false);
    const QImage off = render(section, QSize(300, 120));

    const QRect box = section.box()->geometry();
    // A box at least 21 pixels high puts its centre 10 or more from the top and bottom edges.
    ASSERT_GT(box.height(), 20);
    // Inside the box, away from its rounded corners and outline: only the box's fill shows.
    const QPoint fill = box.center();
    // Compares the fill with a point 4 pixels above the box. Without this difference the next
    // check would also pass for a fill that cannot be seen.
    EXPECT_NE(on.pixelColor(fill), on.pixelColor(box.left() + 2, box.top() - 4));
    EXPECT_EQ(off.pixelColor(fill), on.pixelColor(fill));
    EXPECT_DOUBLE_EQ(section.boxOpacity(), 0.5);
}

TEST_F(SettingsSectionTest, OnlyVoiceCommandsHaveColumnHeadings) {
    for (int type = 0; type <= 12; ++type) {
        SCOPED_TRACE(type);
        SettingsSection section(makeGroup(type, false), nullptr);
        // Of the 13 types tried, 9 alone has headings. The others must return null, not an empty
        // widget.
        if (type == 9) {
            ASSERT_NE(section.columnHeadings(), nullptr);
            EXPECT_EQ(labelTexts(section.columnHeadings()),
                      (std::vector<QString>{"Function", "Command"}));
        } else {
            EXPECT_EQ(section.columnHeadings(), nullptr);
        }
    }
}

TEST_F(SettingsSectionTest, ScreenshotsInBothAppearances) {
    // With the flag off, the second row, which is marked as beta, is pictured locked below an
    // ordinary one.
    qvncore::FeatureFlags::setFeatureBeta(qvncore::Feature::desktopPanels, false);
    for (auto appearance : {Appearance::aqua, Appearance::darkAqua}) {
        useAppearance(appearance);
        SettingsSection section(makeGroup(9, true, true, "Speak to arrange panels."), [] {
            auto* rows = new QWidget;
            auto* column = new QVBoxLayout(rows);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(new SettingRow("Cycle panel count", std::nullopt, false,
                                             [] { return new QCheckBox; }));
            column->addWidget(new SettingRow("Focus desktop",
                                             QString("Say the phrase to bring the desktop "
                                                     "forward."),
                                             true, [] { return new QCheckBox; }));
            return rows;
        });
        saveScreenshot(section,
                       appearance == Appearance::aqua ? "SettingsSection-light"
                                                      : "SettingsSection-dark",
                       QSize(460, 220));
    }
}

// Inherits clickAt and the other helpers, while gtest reports the row tests under a suite name of
// their own.
class SettingRowTest : public SettingsSectionTest {};

// The table covers all four combinations of tag and tester. A row is locked only when it carries
// the tag and the user is no beta tester, so the flag makes no difference to an ordinary row.
TEST_F(SettingRowTest, BetaRowIsLockedForUsersWhoAreNotBetaTesters) {
    const struct {
        std::string name;
        bool betaTagVisible;
        bool betaTester;
        bool locked;
    } cases[] = {
        {"ordinary row", false, false, false},
        {"ordinary row, beta tester", false, true, false},
        {"beta row", true, false, true},
        {"beta row, beta tester", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvncore::FeatureFlags::setFeatureBeta(qvncore::Feature::desktopPanels, c.betaTester);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* row = new SettingRow("Cycle panel count", QString("Steps through 1 to 4 panels."),
                                   c.betaTagVisible, [] { return new QCheckBox; });
        layout->addWidget(row);
        window.resize(400, 80);
        window.show();
        layout->activate();

        EXPECT_EQ(row->isLocked(), c.locked);
        // The row and its tag have separate opacities: when locked, the row is at 0.6 and the tag
        // reports 0.75.
        EXPECT_DOUBLE_EQ(row->opacity(), c.locked ? 0.6 : 1.0);
        EXPECT_EQ(row->control()->isEnabled(), !c.locked);
        EXPECT_EQ(row->descriptionLabel()->isEnabled(), !c.locked);
        ASSERT_EQ(row->betaTag() != nullptr, c.betaTagVisible);
        if (row->betaTag()) {
            EXPECT_EQ(row->betaTag()->text(), "Beta");
            EXPECT_DOUBLE_EQ(row->betaTag()->opacity(), c.betaTester ? 1.0 : 0.75);
        }
        // Tries the lock with a real click as well as through isEnabled(): the box starts
        // unchecked, so it ends up checked exactly when the row is not locked.
        clickAt(window, row->control());
        EXPECT_EQ(static_cast<QCheckBox*>(row->control())->isChecked(), !c.locked);
        if (c.name == "beta row") {
            saveScreenshot(window, "SettingRow-locked-beta");
        }
    }
}

TEST_F(SettingRowTest, BetaFlagIsReadAgainWhenTheRowIsRefreshed) {
    qvncore::FeatureFlags::setFeatureBeta(qvncore::Feature::desktopPanels, false);
    SettingRow row("Desktop light", std::nullopt, true, [] { return new QCheckBox; });
    EXPECT_TRUE(row.isLocked());
    qvncore::FeatureFlags::setFeatureBeta(qvncore::Feature::desktopPanels, true);
    // The flag changes under an existing row, and the test looks only after refresh(). It makes no
    // claim that a row follows the flag by itself.
    row.refresh();
    EXPECT_FALSE(row.isLocked());
    EXPECT_TRUE(row.control()->isEnabled());
    EXPECT_DOUBLE_EQ(row.betaTag()->opacity(), 1.0);
}

TEST_F(SettingRowTest, RowWithoutDescriptionHasOnlyItsLabelLine) {
    SettingRow row("Play startup animation", std::nullopt, false, [] { return new QCheckBox; });
    EXPECT_EQ(row.descriptionLabel(), nullptr);
    // An empty description label would be counted here too, so a size of 1 shows that none was
    // created.
    EXPECT_EQ(row.labelColumn()->findChildren<StyledLabel*>().size(), 1);
    EXPECT_EQ(row.labelColumn()->findChildren<StyledLabel*>().front()->text(),
              "Play startup animation");

    SettingRow described("Play startup animation", QString("Shown once at login."), false,
                         [] { return new QCheckBox; });
    ASSERT_NE(described.descriptionLabel(), nullptr);
    // A description has to wrap, since it can be longer than the row is wide.
    EXPECT_TRUE(described.descriptionLabel()->wordWrap());
}

} // namespace
