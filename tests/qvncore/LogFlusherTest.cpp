// The log's flusher on its own thread: lines written close together are written out together,
// once, after the interval; a line written later starts the next flush. (Real time, in
// milliseconds: the waits below are deadlines on a condition, never pauses.)

#include "qvncore/LogFlusher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

struct Flushes {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void flushed() {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
    bool reach(int wanted) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return count >= wanted; });
    }
    int now() {
        std::lock_guard lock(mutex);
        return count;
    }
};

TEST(LogFlusherTest, FlushesEachBurstOnceAfterItsFirstLine) {
    Flushes flushes;
    qvncore::LogFlusher flusher(20ms, [&] { flushes.flushed(); });
    EXPECT_EQ(flushes.now(), 0) << "nothing written, nothing flushed";

    for (int line = 0; line < 50; ++line) {
        flusher.written();
    }
    ASSERT_TRUE(flushes.reach(1));
    EXPECT_EQ(flushes.now(), 1) << "one flush for the whole burst";

    flusher.written();
    ASSERT_TRUE(flushes.reach(2)) << "a later line is flushed too";
}

TEST(LogFlusherTest, AWaitingFlushIsDroppedWhenTheFlusherGoes) {
    Flushes flushes;
    {
        qvncore::LogFlusher flusher(10s, [&] { flushes.flushed(); });
        flusher.written();
    }
    EXPECT_EQ(flushes.now(), 0);
}

} // namespace
