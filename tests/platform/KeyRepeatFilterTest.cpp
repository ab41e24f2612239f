#include "platform/KeyRepeatFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Key {
    bool down;
    uint32_t keycode;
    uint32_t time;
};

// How many presses of the sequence count as new ones.
int newPresses(const std::vector<Key>& keys) {
    platform::KeyRepeatFilter filter;
    int count = 0;
    for (const Key& key : keys) {
        if (key.down) {
            count += filter.press(key.keycode, key.time) ? 1 : 0;
        } else {
            filter.release(key.keycode, key.time);
        }
    }
    return count;
}

TEST(KeyRepeatFilterTest, AHeldKeyActsOncePerPress) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int expected;
    };
    const std::vector<Case> cases = {
        {"one press and release", {{true, 33, 100}, {false, 33, 180}}, 1},
        {"plain auto-repeat: release and press at one time",
         {{true, 33, 100},
          {false, 33, 760},
          {true, 33, 760},
          {false, 33, 800},
          {true, 33, 800},
          {false, 33, 830}},
         1},
        {"detectable auto-repeat: presses without releases",
         {{true, 33, 100}, {true, 33, 760}, {true, 33, 800}, {false, 33, 830}},
         1},
        {"two separate presses",
         {{true, 33, 100}, {false, 33, 180}, {true, 33, 400}, {false, 33, 480}},
         2},
        {"plain auto-repeat stamped a moment apart",
         {{true, 33, 100}, {false, 33, 760}, {true, 33, 762}, {false, 33, 800}, {true, 33, 800}},
         1},
        {"a quick second press after a release",
         {{true, 33, 100}, {false, 33, 180}, {true, 33, 230}},
         2},
        {"another key pressed while one is held",
         {{true, 33, 100}, {true, 40, 150}, {false, 40, 200}, {false, 33, 220}},
         2},
        {"a held key pressed again long after: its release was lost",
         {{true, 33, 100}, {true, 33, 5000}},
         2},
        {"a release and a press of different keys at one time",
         {{true, 33, 100}, {false, 33, 300}, {true, 40, 300}},
         2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(newPresses(c.keys), c.expected) << c.name;
    }
}

} // namespace
