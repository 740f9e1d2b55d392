// The script runner inside a headless engine: the drain's bound and the
// teardown of a task that posts without pause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "commands/script_runner.h"
#include "engine/engine.h"
#include "support/headless.h"

namespace {

int64_t fakeNow = 0;
int64_t FakeClock() { return fakeNow += 10; }  // every frame is a drain

TEST(ScriptRunner, OneDrainRunsAtMostWhatWasPendingWhenItBegan) {
    TestBundle bundle{{"script.txt", "while (1) object 3 position(1, 2, 3);"}};  // slot 3 is empty
    HeadlessEngine h(bundle, 16, 16);
    fakeNow = h.engine->now;
    h.engine->clockFn = FakeClock;
    cScriptRunner* r = h.engine->scriptRunner;
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->running);
    for (int i = 0; i < 20; i++) {
        h.Frames(1);  // returns although the script refills the ring all the time
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(r->running);
    EXPECT_FALSE(h.engine->ScriptDone());
}  // teardown stops the posting task

// A poster that refills every slot the moment it is freed, without the
// script task's 10 ms polling: one drain still ends after exactly the
// commands that were pending when it began.
TEST(ScriptRunner, ADrainIgnoresWhatIsPostedWhileItRuns) {
    TestBundle none;
    HeadlessEngine h(none, 16, 16);
    cScriptRunner* r = h.engine->scriptRunner;  // idle: no script, no task
    ASSERT_NE(r, nullptr);
    CommandRing& ring = r->ring;
    std::atomic<bool> quit{false};
    std::thread poster([&] {
        for (int i = 0; i < 100000; i++) {  // bounded: a drain without its limit still ends
            ScriptCommand& slot = ring.slots[ring.writeIndex];
            while (slot.kind.load(std::memory_order_acquire) != kCmdFree)
                if (quit.load()) return;
            slot.SetName("color");
            slot.args[0] = float(i);
            slot.args[1] = slot.args[2] = slot.args[3] = slot.args[4] = 0;
            slot.kind.store(kCmdScene, std::memory_order_release);
            ring.writeIndex = (ring.writeIndex + 1) % kCommandRingSize;
        }
    });
    while (ring.PendingCount() < kCommandRingSize) std::this_thread::yield();
    r->running = 1;
    r->nextTick = 0;
    EXPECT_TRUE(r->RunPendingCommands());
    quit.store(true);
    poster.join();
    EXPECT_FLOAT_EQ(h.engine->clearColor[0], kCommandRingSize - 1);  // commands 0..99, no more
    r->running = 0;
}

TEST(ScriptRunner, DoneOnceTheTaskEndedAndEveryCommandRan) {
    TestBundle bundle{{"script.txt", "scene color(0, 1, 0); x = new cGlow; scene color(x, 1, 0);"}};
    HeadlessEngine h(bundle, 16, 16);
    fakeNow = h.engine->now;
    h.engine->clockFn = FakeClock;
    HangGuard guard("the script's commands");
    while (!h.engine->scriptRunner->Done() && !guard.Passed()) {
        h.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the task polls every 10 ms
    }
    ASSERT_TRUE(h.engine->scriptRunner->Done());
    EXPECT_FLOAT_EQ(h.engine->clearColor[0], 1);  // the request's answer came back before the last command
    EXPECT_TRUE(h.engine->scriptRunner->ring.Empty());
}

TEST(ScriptRunner, ANewScriptStopsTheSpinningOne) {
    TestBundle bundle{{"script.txt", "while (1) x++;"}};
    HeadlessEngine h(bundle, 16, 16);
    fakeNow = h.engine->now;
    h.engine->clockFn = FakeClock;
    ASSERT_TRUE(h.engine->scriptRunner && h.engine->scriptRunner->running);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bundle.Write("script.txt", "scene color(0, 1, 0);");
    h.engine->StartScript("script.txt");  // returns once the spinning task has been joined
    cScriptRunner* r = h.engine->scriptRunner;
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->running);
    HangGuard guard("the new script's commands");
    while (!r->Done() && !guard.Passed()) {
        h.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FLOAT_EQ(h.engine->clearColor[1], 1);
}

TEST(ScriptRunner, IdleWithoutAScriptOrAfterAParseError) {
    {  // one headless engine at a time
        TestBundle none;
        HeadlessEngine a(none, 16, 16);
        ASSERT_NE(a.engine->scriptRunner, nullptr);
        EXPECT_FALSE(a.engine->scriptRunner->running);
        EXPECT_TRUE(a.engine->scriptRunner->Done());
        EXPECT_FALSE(a.engine->ScriptDone());  // one more pass draws the empty scene
        EXPECT_TRUE(a.engine->ScriptDone());
    }

    TestBundle bad{{"script.txt", "x = ;"}};
    testing::internal::CaptureStdout();
    HeadlessEngine b(bad, 16, 16);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Script error\nline 1: syntax error\n");
    EXPECT_FALSE(b.engine->scriptRunner->running);
    EXPECT_EQ(b.engine->scriptRunner->task, nullptr);
}

// The clock of a paced run: each pass moves it on 1 ms and each sleep of the
// limiter by its length, so frames are held back as on a real clock.
int64_t pacedNow = 0;
int64_t PacedClock() { return pacedNow; }
void PacedSleep(int32_t ms) { pacedNow += ms; }

// Under "wantfps" every request is answered in a pass that draws a frame, and
// the shell's --until-done loop ends only after a frame drawn once every
// command ran: the last colour is the one shown.
TEST(ScriptRunner, UnderWantfpsEachRequestIsAnsweredInAPassThatDraws) {
    TestBundle bundle{{"script.txt",
                       "scene wantfps(5);\n"
                       "for (k = 0; k < 150; k++) s = status keystate(0);\n"
                       "scene color(0, 1, 0);\n"}};
    HeadlessEngine h(bundle, 16, 16);
    cEngine* e = h.engine;
    cScriptRunner* r = e->scriptRunner;
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->running);
    pacedNow = e->now;
    e->clockFn = PacedClock;
    e->sleepFn = PacedSleep;
    int inHeldPasses = 0;  // commands executed in passes that drew no frame
    int executed = 0;
    HangGuard guard("the paced script");
    while (!e->ScriptDone() && !guard.Passed()) {
        pacedNow += 1;
        const int32_t before = r->ring.readIndex;
        h.Frames(1);
        const int ran = (r->ring.readIndex - before + kCommandRingSize) % kCommandRingSize;
        executed += ran;
        if (e->lastPassHeld) inHeldPasses += ran;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(e->ScriptDone()) << "the script did not end";
    EXPECT_EQ(executed, 152);
    // The colour alone, a scene statement, may be executed in a held pass.
    EXPECT_LE(inHeldPasses, 1);
    const auto shown = h.Read().At(8, 8);  // the clear colour's alpha is 0
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 3), std::vector<int>({0, 255, 0}));
}

}  // namespace
