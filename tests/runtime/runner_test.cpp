// The script runner inside a headless engine: the drain's bound and the
// teardown of a task that posts without pause.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "parser/script_runner.h"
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

TEST(ScriptRunner, DoneOnceTheTaskEndedAndEveryCommandRan) {
    TestBundle bundle{{"script.txt", "scene color(0, 1, 0); x = new cGlow; scene color(x, 1, 0);"}};
    HeadlessEngine h(bundle, 16, 16);
    fakeNow = h.engine->now;
    h.engine->clockFn = FakeClock;
    for (int i = 0; i < 5000 && !h.engine->scriptRunner->Done(); i++) {
        h.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the task polls every 10 ms
    }
    ASSERT_TRUE(h.engine->scriptRunner->Done());
    EXPECT_FLOAT_EQ(h.engine->clearColor[0], 1);  // the request's answer came back before the last command
    EXPECT_TRUE(h.engine->scriptRunner->ring.Empty());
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

}  // namespace
