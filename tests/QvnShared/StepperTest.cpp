/*
 * Checks the stepper, which keeps one position per type and brings input outside its range back
 * inside. Positions are set by index or directly, and belong to the model state that a reset
 * restores.
 */
#include "QvnShared/Stepper.h"

#include "ModelTest.h"
#include "platform/SharedInstances.h"

namespace qvnshared {
namespace {

class StepperTest : public testing::ModelTest {};

TEST_F(StepperTest, StartsAtTheInitialPositions) {
    EXPECT_EQ(Stepper::getPosition(StepperType::standard), 60);
    EXPECT_EQ(Stepper::getPosition(StepperType::blur), 100);
}

TEST_F(StepperTest, SetIndexAndSetPosition) {
    struct Case {
        StepperType type;
        bool byIndex;
        int input;
        int expected;
    };
    // Blur runs from 80 to 100 in steps of 4, so index 3 gives 80 + 3 * 4 = 92. A position set
    // directly wraps to the opposite end, 79 to 100 and 101 to 80, and is not aligned to a step,
    // so 90 stays.
    const Case cases[] = {
        {StepperType::blur, true, 0, 80},
        {StepperType::blur, true, 3, 92},
        {StepperType::blur, true, 5, 100},
        // Indexes up to max / step are accepted; their positions wrap to the minimum.
        {StepperType::blur, true, 6, 80},
        {StepperType::blur, true, 25, 80},
        {StepperType::blur, true, 1000, 80},
        {StepperType::blur, true, -2, 80},
        {StepperType::standard, true, 3, 60},
        {StepperType::standard, true, 9, 100},
        {StepperType::standard, true, -1, 0},
        {StepperType::blur, false, 79, 100},
        {StepperType::blur, false, 101, 80},
        {StepperType::blur, false, 90, 90},
        {StepperType::standard, false, 100, 100},
        {StepperType::standard, false, -1, 100},
    };
    for (const Case& c : cases) {
        const int answered =
            c.byIndex ? Stepper::setIndex(c.type, c.input) : Stepper::setPosition(c.type, c.input);
        EXPECT_EQ(answered, c.expected) << static_cast<int>(c.type) << " " << c.input;
        // The stored position must agree with the returned one.
        EXPECT_EQ(Stepper::getPosition(c.type), c.expected);
    }
}

TEST_F(StepperTest, EntriesAreIndependentAndResetWithTheModel) {
    Stepper::setPosition(StepperType::blur, 84);
    EXPECT_EQ(Stepper::getPosition(StepperType::standard), 60);
    platform::SharedInstances::resetAll();
    EXPECT_EQ(Stepper::getPosition(StepperType::blur), 100);
}

} // namespace
} // namespace qvnshared
