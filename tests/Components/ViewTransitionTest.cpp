// The shared machinery of the view transitions, for each kind: entering shows the view and
// brings it to rest in place, leaving hides it at the end, a turn half-way goes on from where
// the view stands, and `done` runs once, only for the transition that ends.

#include "ComponentTest.h"
#include "Components/EdgeTransition.h"
#include "Components/ScaleFadeTransition.h"

#include <QGraphicsEffect>

#include <functional>

using quorvane::testing::ComponentTest;

namespace {

class ViewTransitionTest : public ComponentTest {};

struct TransitionKind {
    const char* name;
    std::function<ViewTransition*(QWidget& view)> make;
    // Whether the view looks as it does at rest (in place, full size, drawn as usual).
    std::function<bool(QWidget& view)> atRest;
};

TEST_F(ViewTransitionTest, EachKindEntersLeavesAndTurnsRoundWhereItStands) {
    const TransitionKind kinds[] = {
        {"edge",
         [](QWidget& view) {
             return new EdgeTransition(view, EdgeTransition::Edge::trailing,
                                       [] { return QPoint(0, 0); });
         },
         [](QWidget& view) {
             return view.pos() == QPoint(0, 0);
         }},
        {"scale and fade", [](QWidget& view) { return new ScaleFadeTransition(view, 0.5); },
         [](QWidget& view) {
             return view.graphicsEffect() != nullptr && !view.graphicsEffect()->isEnabled();
         }},
    };
    const auto curve = AnimationCurve::easeInOut(0.2);
    for (const TransitionKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget container;
        container.resize(300, 200);
        auto* view = new QWidget(&container);
        view->resize(300, 200);
        container.show();
        ViewTransition* transition = kind.make(*view);
        EXPECT_EQ(transition->presence(), 1.0) << "a new transition starts present";

        transition->setPresence(0.0);
        EXPECT_TRUE(view->isHidden());
        transition->setPresence(0.4);
        EXPECT_FALSE(view->isHidden()) << "a presence above 0 shows the view";
        transition->setPresence(0.0);

        int entered = 0;
        transition->enter(curve, [&] { ++entered; });
        EXPECT_FALSE(view->isHidden());
        EXPECT_TRUE(transition->isEntering());
        advance(0.1);
        const double halfWay = transition->presence();
        EXPECT_GT(halfWay, 0.0);
        EXPECT_LT(halfWay, 1.0);
        EXPECT_FALSE(kind.atRest(*view));

        // Turned round half-way: `done` of the entry never runs, the leave starts where the
        // entry stood.
        int left = 0;
        transition->leave(curve, [&] { ++left; });
        EXPECT_EQ(transition->presence(), halfWay);
        EXPECT_FALSE(transition->isEntering());
        advance(0.02);
        EXPECT_LT(transition->presence(), halfWay);
        EXPECT_GT(transition->presence(), 0.0);
        advance(0.3);
        EXPECT_EQ(entered, 0);
        EXPECT_EQ(left, 1);
        EXPECT_EQ(transition->presence(), 0.0);
        EXPECT_TRUE(view->isHidden());

        transition->enter(curve, [&] { ++entered; });
        advance(0.3);
        EXPECT_EQ(entered, 1);
        EXPECT_FALSE(transition->isTransitioning());
        EXPECT_TRUE(view->isVisible());
        EXPECT_TRUE(kind.atRest(*view));
        // Entering a view at rest in place has nothing to wait for.
        transition->enter(curve, [&] { ++entered; });
        EXPECT_EQ(entered, 2);
    }
}

} // namespace
