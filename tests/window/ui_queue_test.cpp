/*
 * UiQueue receives a wake callback. post() may be called from any thread, and the tests expect one
 * wake for each batch of tasks posted while nothing has drained them. drain() runs queued tasks on
 * the calling thread, including tasks posted during the drain, and discard() drops whatever is
 * queued. Each thread's tasks keep the order that thread posted them in.
 */
#include "window/ui_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zt::window {
namespace {

TEST(UiQueue, TasksFromSeveralThreadsRunInTheOrderEachThreadPostedThem) {
    // The counter is atomic because the wake callback runs on whichever thread posts, and here
    // four threads post.
    std::atomic<int> wakes{0};
    UiQueue queue([&] { ++wakes; });
    // ran needs no lock: tasks only run inside drain(), on this thread, after every poster has
    // joined.
    std::vector<std::pair<int, int>> ran;  // (thread, sequence)
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                queue.post([&ran, t, i] { ran.emplace_back(t, i); });
        });
    for (auto& thread : threads)
        thread.join();
    queue.drain();

    ASSERT_EQ(ran.size(), 800u);
    // next[t] is the sequence number expected next from thread t. Tasks from different threads may
    // interleave in any way, but each thread's own sequence must count up 0, 1, 2 and so on
    // without gaps.
    std::vector<int> next(4, 0);
    for (auto [t, i] : ran) {
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]) << "thread " << t;
        next[static_cast<std::size_t>(t)] = i + 1;
    }
    // One wake for the whole batch: nothing drained it in between.
    EXPECT_EQ(wakes.load(), 1);
}

TEST(UiQueue, ATaskPostedWhileDrainingRunsInTheSameDrainAfterTheOthers) {
    int wakes = 0;
    UiQueue queue([&] { ++wakes; });
    std::vector<std::string> ran;
    queue.post([&] {
        ran.push_back("first");
        queue.post([&] { ran.push_back("posted by first"); });
    });
    queue.post([&] { ran.push_back("second"); });
    queue.drain();
    // The task posted by "first" runs after "second" within the same drain, and it causes no
    // second wake, since the queue was not empty when it was posted.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by first"}));
    EXPECT_EQ(wakes, 1);

    // Once emptied, the next post wakes the UI thread again.
    queue.post([&] { ran.push_back("later"); });
    EXPECT_EQ(wakes, 2);
}

TEST(UiQueue, DiscardDropsQueuedTasksAndLetsTheNextPostWakeAgain) {
    int wakes = 0;
    UiQueue queue([&] { ++wakes; });
    bool ran = false;
    queue.post([&] { ran = true; });
    // After discard() the drain finds nothing to run. The next post counts as a new batch and
    // wakes again, making two wakes in all.
    queue.discard();
    queue.drain();
    EXPECT_FALSE(ran);
    queue.post([&] { ran = true; });
    EXPECT_EQ(wakes, 2);
    queue.drain();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace zt::window
