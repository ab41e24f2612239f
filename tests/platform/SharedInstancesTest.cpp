/*
 * Checks the lifetime rules of a registry that holds one instance per type: get() creates on first
 * use, and resetAll() destroys in reverse order of creation and then runs the hooks. The helper
 * types write to a shared event log or reach for each other in their destructors, which makes the
 * order visible.
 */
#include "platform/SharedInstances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::SharedInstances;

namespace {

// The log lives outside the registry, so entries written by destructors during a reset can still
// be read afterwards.
std::vector<std::string>& events() {
    static std::vector<std::string> all;
    return all;
}

struct Leaf {
    Leaf() { events().push_back("+leaf"); }
    ~Leaf() { events().push_back("-leaf"); }
    int value = 0;
};

// Asks for Leaf while it is built, so Leaf must outlive it.
struct Root {
    Root()
        : leaf(SharedInstances::get<Leaf>()) {
        events().push_back("+root");
    }
    ~Root() {
        leaf.value = -1; // would be a use after free if Leaf were destroyed first
        events().push_back("-root");
    }
    Leaf& leaf;
};

// Asks in its destructor for an instance that the same reset already destroyed.
struct LateUser {
    LateUser() = default;
    ~LateUser() { SharedInstances::get<Leaf>().value = 5; }
};

class SharedInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the clear because the destructors of leftover instances write to
        // the log.
        SharedInstances::resetAll();
        events().clear();
    }
    void TearDown() override { SharedInstances::resetAll(); }
};

TEST_F(SharedInstancesTest, CreatedOnFirstUseAndThenTheSame) {
    EXPECT_FALSE(SharedInstances::exists<Leaf>());
    Leaf& first = SharedInstances::get<Leaf>();
    first.value = 3;
    EXPECT_TRUE(SharedInstances::exists<Leaf>());
    EXPECT_EQ(&SharedInstances::get<Leaf>(), &first);
    EXPECT_EQ(events(), std::vector<std::string>{"+leaf"});
}

TEST_F(SharedInstancesTest, ResetDestroysInReverseOrderOfCreation) {
    SharedInstances::get<Root>();
    SharedInstances::resetAll();
    // Root is requested first, but its constructor asks for Leaf, so Leaf is finished first and
    // must be destroyed last.
    EXPECT_EQ(events(), (std::vector<std::string>{"+leaf", "+root", "-root", "-leaf"}));
    EXPECT_FALSE(SharedInstances::exists<Root>());
    EXPECT_FALSE(SharedInstances::exists<Leaf>());
    EXPECT_EQ(SharedInstances::get<Leaf>().value, 0); // a fresh one after the reset
}

TEST_F(SharedInstancesTest, DestructorAskingForADestroyedInstanceGetsAFreshOne) {
    SharedInstances::get<LateUser>();
    SharedInstances::get<Leaf>();
    SharedInstances::resetAll();
    // LateUser is older than Leaf and so is destroyed after it. Its destructor then creates a
    // second Leaf in the middle of the reset, and resetAll() has to destroy that one too before it
    // returns.
    EXPECT_EQ(events(), (std::vector<std::string>{"+leaf", "-leaf", "+leaf", "-leaf"}));
    EXPECT_FALSE(SharedInstances::exists<Leaf>());
}

TEST_F(SharedInstancesTest, ResetHooksRunAfterTheInstancesAreGone) {
    // Static, so the flag is still valid when a reset such as the one in TearDown runs after this
    // body has returned. It starts as true, so a hook that does not run fails the first run of the
    // test.
    static bool leafExistedDuringHook = true;
    static bool hookInstalled = false;
    // Keeps a repeated run in the same process from adding the hook twice.
    if (!hookInstalled) {
        SharedInstances::addResetHook(
            [] { leafExistedDuringHook = SharedInstances::exists<Leaf>(); });
        hookInstalled = true;
    }
    SharedInstances::get<Leaf>();
    SharedInstances::resetAll();
    EXPECT_FALSE(leafExistedDuringHook);
}

} // namespace
