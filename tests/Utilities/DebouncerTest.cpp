/*
 * Checks that a burst of scheduled handlers shrinks to its last one, run one full delay after the
 * last call. Handlers made by the fixture append their names to one list, so the list shows which
 * of them ran and in what order. The tests step time with advance() and look at the list between
 * steps.
 */
#include "Utilities/Debouncer.h"
#include "support/QuorvaneTest.h"

#include <memory>

using quorvane::testing::QuorvaneTest;

namespace {

class DebouncerTest : public QuorvaneTest {
protected:
    Debouncer debouncer{0.05};
    std::vector<std::string> ran;
    std::function<void()> record(std::string name) {
        return [this, name] {
            ran.push_back(name);
        };
    }
};

TEST_F(DebouncerTest, OnlyTheLastOfABurstRunsOnceAfterTheDelay) {
    debouncer.schedule(record("first"));
    advance(0.01);
    debouncer.schedule(record("second"));
    advance(0.01);
    // Each call restarts the wait: this one comes at 0.02 s, so its handler is due at 0.07 s.
    debouncer.schedule(record("third"));
    advance(0.049);
    EXPECT_TRUE(ran.empty()) << "0.069 s after the first call";
    advance(0.001);
    EXPECT_EQ(ran, (std::vector<std::string>{"third"})) << "0.07 s after the first call";
    advance(1.0);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(DebouncerTest, CallsFurtherApartThanTheDelayEachRun) {
    debouncer.schedule(record("first"));
    advance(0.1);
    debouncer.schedule(record("second"));
    advance(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST_F(DebouncerTest, AHandlerMayScheduleTheNextRun) {
    int runs = 0;
    // The lambda schedules itself by reference, so it and runs must outlive the chain; the third
    // run schedules nothing and ends it.
    std::function<void()> again = [&] {
        if (++runs < 3) {
            debouncer.schedule(again);
        }
    };
    debouncer.schedule(again);
    advance(0.05);
    EXPECT_EQ(runs, 1);
    advance(0.049);
    EXPECT_EQ(runs, 1);
    advance(0.001);
    EXPECT_EQ(runs, 2);
    advance(0.05);
    EXPECT_EQ(runs, 3);
    advance(1.0);
    EXPECT_EQ(runs, 3);
}

TEST_F(DebouncerTest, WaitsItsOwnDelay) {
    Debouncer slow(0.2);
    slow.schedule(record("slow"));
    advance(0.199);
    EXPECT_TRUE(ran.empty());
    advance(0.001);
    EXPECT_EQ(ran, (std::vector<std::string>{"slow"}));
}

TEST_F(DebouncerTest, DroppingTheDebouncerStillRunsThePendingHandler) {
    auto owned = std::make_unique<Debouncer>(0.05);
    owned->schedule(record("pending"));
    owned.reset();
    advance(0.05);
    EXPECT_EQ(ran, (std::vector<std::string>{"pending"}));
}

} // namespace
