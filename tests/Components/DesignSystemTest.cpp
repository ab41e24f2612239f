#include "Components/DesignSystem/DesignSystem.h"
#include "ComponentTest.h"

#include <QFontInfo>

#include <cstdlib>

#include <string>

using quorvane::testing::ComponentTest;

namespace {

class DesignSystemTest : public ComponentTest {};

TEST_F(DesignSystemTest, TypographyHasTheSizeAndWeightOfEachTextStyle) {
    struct Case {
        std::string name;
        const QFont& font;
        int size;
        QFont::Weight weight;
    };
    using namespace DesignSystem::Typography;
    const Case cases[] = {
        {"title1", title1(), 22, QFont::DemiBold},
        {"title2", title2(), 17, QFont::DemiBold},
        {"title3", title3(), 15, QFont::DemiBold},
        {"body", body(), 13, QFont::Normal},
        {"bodyBold", bodyBold(), 13, QFont::DemiBold},
        {"caption", caption(), 11, QFont::Normal},
        {"captionBold", captionBold(), 11, QFont::DemiBold},
        {"subheadline", subheadline(), 12, QFont::Normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.font.pixelSize(), c.size);
        EXPECT_EQ(c.font.weight(), c.weight);
    }
}

TEST_F(DesignSystemTest, PanelBorderFollowsTheAppearanceOnEveryRead) {
    useAppearance(Appearance::darkAqua);
    const QColor dark = DesignSystem::Colors::Panel::border();
    useAppearance(Appearance::aqua);
    const QColor light = DesignSystem::Colors::Panel::border();

    EXPECT_EQ(dark, QColor::fromRgbF(1, 1, 1, 0.4f));
    EXPECT_EQ(light, QColor(255, 255, 255, 255));
}

TEST_F(DesignSystemTest, LabelColoursFollowTheAppearanceWhileFixedOnesDoNot) {
    using namespace DesignSystem::Colors;
    useAppearance(Appearance::aqua);
    const QColor lightLabel = primary().resolve();
    const QColor lightError = error().resolve();
    const QColor lightPinned = Panel::borderPinned().resolve();
    useAppearance(Appearance::darkAqua);

    EXPECT_LT(lightLabel.lightness(), 128);
    EXPECT_GT(primary().resolve().lightness(), 128);
    // The plain red and the pinned border are fixed values, not appearance-dependent ones.
    EXPECT_EQ(lightError, QColor(255, 0, 0));
    EXPECT_EQ(error().resolve(), QColor(255, 0, 0));
    EXPECT_EQ(lightPinned, QColor::fromRgbF(1.0f, 0.8f, 0.0f, 0.8f));
    EXPECT_EQ(Panel::borderPinned().resolve(), lightPinned);
}

// A pinned appearance is the same whichever palette the application had when it was made, and
// its placeholder text and frame lines stand apart from its backgrounds (a dark one once drew
// near-black hints and light dividers, taken over from a light application palette).
TEST_F(DesignSystemTest, EachAppearancesPaletteStandsOnItsOwn) {
    for (const Appearance appearance : {Appearance::aqua, Appearance::darkAqua}) {
        SCOPED_TRACE(appearance == Appearance::aqua ? "light" : "dark");
        useAppearance(Appearance::aqua);
        const QPalette underLight = paletteFor(appearance);
        useAppearance(Appearance::darkAqua);
        const QPalette underDark = paletteFor(appearance);
        EXPECT_TRUE(underLight == underDark);

        const int base = underLight.color(QPalette::Base).lightness();
        const int window = underLight.color(QPalette::Window).lightness();
        const int text = underLight.color(QPalette::Text).lightness();
        const QColor placeholder = underLight.color(QPalette::PlaceholderText);
        // On the same side of the background as the text, fainter than it.
        EXPECT_EQ(placeholder.lightness() > base, text > base);
        EXPECT_LT(placeholder.alphaF(), 1.0F);
        const int mid = underLight.color(QPalette::Mid).lightness();
        EXPECT_LT(std::abs(mid - window), std::abs(text - window)) << "a divider, not a text";
    }
}

TEST_F(DesignSystemTest, ControlBackgroundIsTheFaintFillNotTheControlColour) {
    using namespace DesignSystem::Colors;
    EXPECT_EQ(controlBackground().role(), SystemColor::Role::quinarySystemFill);
    const QPalette palette = paletteFor(Appearance::aqua);
    const QColor fill = controlBackground().resolve(palette);
    EXPECT_NE(fill, palette.color(QPalette::Base));
    EXPECT_LT(fill.alphaF(), 0.2f);
}

// An alpha component replaces the colour's own; an opacity scales it, so a faint separator
// stays faint.
TEST_F(DesignSystemTest, AnOpacityScalesTheAlphaWhereAnAlphaComponentReplacesIt) {
    const QPalette palette = paletteFor(Appearance::aqua);
    const SystemColor separator(SystemColor::Role::separator);
    const double own = separator.resolve(palette).alphaF();
    ASSERT_LT(own, 0.5);
    EXPECT_NEAR(separator.opacity(0.4).resolve(palette).alphaF(), own * 0.4, 0.01);
    EXPECT_NEAR(separator.withAlphaComponent(0.4).resolve(palette).alphaF(), 0.4, 0.01);
    EXPECT_NEAR(separator.withAlphaComponent(0.5).opacity(0.5).resolve(palette).alphaF(), 0.25,
                0.01);
    EXPECT_NE(separator.opacity(0.4), separator);
}

TEST_F(DesignSystemTest, AccentDerivedPanelColoursSetTheirAlpha) {
    using namespace DesignSystem::Colors::Panel;
    const QPalette palette = paletteFor(Appearance::aqua);
    const QColor accent = palette.color(QPalette::Highlight);
    struct Case {
        std::string name;
        const SystemColor& color;
        double alpha;
    };
    const Case cases[] = {
        {"dropTargetFill", dropTargetFill(), 0.2},
        {"dropTargetStroke", dropTargetStroke(), 0.8},
        {"shadow", DesignSystem::Shadow::panelDropTarget().color, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor resolved = c.color.resolve(palette);
        EXPECT_EQ(resolved.rgb(), accent.rgb());
        EXPECT_NEAR(resolved.alphaF(), c.alpha, 0.01);
    }
    EXPECT_NEAR(fillPinned().resolve(palette).alphaF(), 0.2, 0.01);
}

TEST_F(DesignSystemTest, DropTargetShadowValues) {
    const auto& shadow = DesignSystem::Shadow::panelDropTarget();
    EXPECT_EQ(shadow.offset, platform::CGSize(0, 3));
    EXPECT_DOUBLE_EQ(shadow.radius, 12.0);
    EXPECT_FLOAT_EQ(shadow.opacity, 0.35f);
}

TEST_F(DesignSystemTest, AnimationTokens) {
    using namespace DesignSystem::Animation;
    EXPECT_EQ(standard(), AnimationCurve::easeInOut(0.2));
    EXPECT_EQ(quick(), AnimationCurve::easeOut(0.15));
    EXPECT_EQ(springQuick(), AnimationCurve::spring(0.2, 0.8, 0));
}

TEST_F(DesignSystemTest, EasingCurvesRunFromZeroToOneWithoutOvershoot) {
    for (const auto& curve : {AnimationCurve::easeInOut(0.2), AnimationCurve::easeOut(0.15)}) {
        EXPECT_EQ(curve.progress(0), 0.0);
        EXPECT_EQ(curve.progress(curve.duration()), 1.0);
        double previous = 0;
        for (int i = 1; i <= 20; ++i) {
            const double value = curve.progress(curve.duration() * i / 20);
            EXPECT_GE(value, previous);
            EXPECT_LE(value, 1.0);
            previous = value;
        }
    }
    // Ease-out is fast at first, ease-in-out slow.
    EXPECT_GT(AnimationCurve::easeOut(1).progress(0.2), 0.3);
    EXPECT_LT(AnimationCurve::easeInOut(1).progress(0.2), 0.15);
    EXPECT_NEAR(AnimationCurve::easeInOut(1).progress(0.5), 0.5, 1e-6);
}

TEST_F(DesignSystemTest, UnderdampedSpringOvershootsThenComesToRest) {
    const AnimationCurve bouncy = AnimationCurve::spring(0.3, 0.7, 0);
    double peak = 0;
    for (int i = 0; i <= 300; ++i) {
        peak = std::max(peak, bouncy.progress(bouncy.duration() * i / 300));
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_EQ(bouncy.progress(bouncy.duration()), 1.0);
    EXPECT_NEAR(bouncy.progress(bouncy.duration() * 0.999), 1.0, 0.002);

    const AnimationCurve critical = AnimationCurve::spring(0.3, 1.0, 0);
    for (int i = 0; i <= 300; ++i) {
        EXPECT_LE(critical.progress(critical.duration() * i / 300), 1.0);
    }
}

} // namespace
