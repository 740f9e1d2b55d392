// Command ring hand-over between a poster thread and a draining thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "parser/command_ring.h"

namespace {

// Posts one record of the given kind, word and first two values.
int32_t Post(CommandRing& ring, uint8_t kind, const char* word, bool wait, float a0 = 0, float a1 = 0) {
    // Name and values are filled in before the kind is stored, so a kind stands beside a record
    // that is already complete; with `wait` set, the call returns the drainer's answer.
    ScriptCommand r;
    r.SetName(word);
    r.args[0] = a0;
    r.args[1] = a1;
    r.kind.store(kind, std::memory_order_relaxed);
    return ring.Post(r, wait);
}

// Drains like the render thread until `count` commands ran; answer = 2 * args[0].
std::vector<std::pair<std::string, float>> Drain(CommandRing& ring, int count) {
    // Each entry is the record's name with its args[1], which the tests use to check order, while
    // the answer is built from args[0].
    std::vector<std::pair<std::string, float>> seen;
    while (int(seen.size()) < count) {
        ScriptCommand* s = ring.Front();
        if (!s) {
            // An empty ring is polled again after a short pause rather than counted.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        seen.emplace_back(s->name, s->args[1]);
        ring.Complete(s->args[0] * 2);
    }
    return seen;
}

TEST(CommandRing, NamesAreCutToTheRecordsWord) {
    ScriptCommand r;
    r.SetName("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(std::strlen(r.name), 22u);
    EXPECT_EQ(std::string(r.name), "abcdefghijklmnopqrstuv");
    r.SetName("short");
    EXPECT_EQ(std::string(r.name), "short");
    EXPECT_EQ(r.name[21], 0);  // the rest of a longer earlier name is cleared
}

TEST(CommandRing, PreservesOrderAcrossWrapsAndAnswersRequests) {
    CommandRing ring;
    ring.Reset();
    // The ring holds 100 records, so 350 posts wrap it three times and end halfway round.
    const int n = 350;  // more than three trips round the ring
    std::vector<int32_t> answers;
    std::thread poster([&] {
        for (int i = 0; i < n; i++) {
            // Requests fall at i = 7, 57, …, 307, seven in all, each answered with 2 * i: 14, 114,
            // …, 614.
            bool request = i % 50 == 7;
            int32_t a = Post(ring, request ? kCmdNew : kCmdScene, "w", request, float(i), float(i));
            if (request) answers.push_back(a);
        }
    });
    auto seen = Drain(ring, n);
    poster.join();
    // args[1] carries the post's index, so seen[i] equal to i means records came out in posting
    // order.
    for (int i = 0; i < n; i++) EXPECT_EQ(seen[i].second, float(i)) << i;
    ASSERT_EQ(answers.size(), 7u);
    for (size_t k = 0; k < answers.size(); k++) EXPECT_EQ(answers[k], int32_t(2 * (7 + 50 * k)));
    EXPECT_TRUE(ring.Empty());
}

TEST(CommandRing, FullRingBlocksThePosterUntilASlotIsFreed) {
    CommandRing ring;
    ring.Reset();
    std::atomic<int> posted{0};
    std::thread poster([&] {
        // The 101st post finds all 100 slots busy and must wait for the drain below.
        for (int i = 0; i < 101; i++) {
            Post(ring, kCmdScene, "w", false, float(i));
            posted.store(i + 1);
        }
    });
    while (posted.load() < 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This pause gives the blocked poster time to move on if it wrongly could.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(posted.load(), 100);  // slot 0 is still busy
    EXPECT_EQ(ring.PendingCount(), 100);
    // Completing one record frees its slot, the waiting post fills it, and the count returns to
    // 100.
    Drain(ring, 1);
    poster.join();
    EXPECT_EQ(posted.load(), 101);
    EXPECT_EQ(ring.PendingCount(), 100);
}

TEST(CommandRing, StopWakesAPosterWaitingForAFreeSlotOrAnAnswer) {
    for (bool full : {true, false}) {
        CommandRing ring;
        ring.Reset();
        // The answer starts at -1, so reading 0 shows that Post returned 0 after being stopped.
        int32_t answer = -1;
        std::thread poster([&] {
            if (full)
                for (int i = 0; i < 100; i++) Post(ring, kCmdScene, "w", false);
            answer = Post(ring, kCmdStatus, "cGlow", true, 5);  // nobody answers
        });
        // Either all 100 slots are full, or the request itself is waiting for an answer.
        while (ring.PendingCount() < (full ? 100 : 1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ring.stop.Raise();
        poster.join();
        EXPECT_EQ(answer, 0) << full;
    }
}

TEST(StopSignal, SleepRunsToItsDeadlineUnlessStopped) {
    cStopSignal s;
    auto t0 = std::chrono::steady_clock::now();
    // Sleep returns true when it reaches its deadline and false when a raise cuts it short.
    EXPECT_TRUE(s.Sleep(15));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(15));
    EXPECT_TRUE(s.Sleep(0));
    EXPECT_TRUE(s.Sleep(-500));  // half a millisecond
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s.Raise();
    });
    EXPECT_FALSE(s.Sleep(600000));  // ten minutes, cut short
    stopper.join();
    EXPECT_FALSE(s.Sleep(10));  // stays raised until cleared
    s.Clear();
    EXPECT_TRUE(s.Sleep(1));
}

}  // namespace
