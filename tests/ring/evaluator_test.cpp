// The evaluator on the script task, with this thread draining the ring in
// place of the render thread: values, order of evaluation, records posted.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commands/script_runner.h"
#include "parser/command_ring.h"
#include "parser/evaluator.h"
#include "parser/front_end.h"
#include "support/deep_scripts.h"
#include "support/headless.h"

namespace {

struct Posted {
    uint8_t kind;
    std::string name;
    float args[5];
};

// Parses a script, runs it on a script task and drains every command until the
// task ends; requests are answered by `answer` (default 0).
struct ScriptRun {
    ScriptFrontEnd front;
    CommandRing ring;
    std::vector<Posted> posted;
    std::function<float(const Posted&)> answer = [](const Posted&) { return 0.0f; };

    void Run(const std::string& text) {
        front.echo = false;
        front.ParseText(text);
        ASSERT_TRUE(front.Succeeded()) << text << "\n" << front.messages;
        ring.Reset();
        cScriptTask task;
        ASSERT_TRUE(task.Start(front.scriptProgram, &ring));
        while (!(task.Ended() && ring.Empty())) {
            if (ScriptCommand* s = ring.Front()) {
                Posted p{s->kind.load(std::memory_order_relaxed), s->name, {}};
                for (int i = 0; i < 5; i++) p.args[i] = s->args[i];
                posted.push_back(p);
                ring.Complete(answer(p));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        task.Stop();
    }
    float Var(const char* name) {
        Symbol* s = front.symbols.Find(name, nullptr);
        return s ? s->value : NAN;
    }
    float Element(const char* name, int i) {
        Symbol* s = front.symbols.Find(name, nullptr);
        return s && s->data && i < s->arrsize ? s->data[i] : NAN;
    }
};

// A script parsed for a run on a ring of its own.
struct ParsedScript {
    ScriptFrontEnd front;
    CommandRing ring;
    bool parsed = false;
    explicit ParsedScript(const char* text) {
        front.echo = false;
        front.ParseText(text);
        parsed = front.Succeeded();
        ring.Reset();
    }
};

struct ValueCase {
    const char* script;
    const char* variable;
    float expected;
};

TEST(Evaluator, ComputesTheValuesOfExpressionsAndStatements) {
    const ValueCase cases[] = {
        {"x = 0.5; if (x) y = 1;", "y", 1},
        {"x = 0.5; z = (x && 1);", "z", 0},  // "&&" tests integers
        {"x = 0.5; z = !x;", "z", 1},
        {"z = (0 || 2);", "z", 1},
        {"z = 0 || 2;", "z", 0},  // assignment binds tighter than "||"
        {"x = 7 % 3;", "x", 1},
        {"x = -7 % 3;", "x", -1},
        {"x = 7.9 % 3.9;", "x", 1},
        {"x = 17; x %= 5;", "x", 2},
        {"k = 5; y = k++;", "y", 6},
        {"k = 5; y = ++k;", "y", 6},
        {"k = 5; y = k--;", "y", 4},
        {"x = 3; x += 2; x *= 4; x -= 1; x /= 2;", "x", 9.5f},
        {"x = 1 + 2 * 3 - 8 / 4;", "x", 5},
        // chains of operations, run without recursion, in the same order
        {"x = 1 + 2 * 3 - 8 / 4 + 10 % 4 - 1;", "x", 6},
        {"x = 2 * 3 * 4 / 6 % 3;", "x", 1},
        {"x = 1 && 2 && 0 || 1;", "x", 1},
        {"x = 1 < 2 < 3 == 1;", "x", 1},
        {"i = 0; x = (i++ == 1) + (i++ == 2) + (i++ == 3) - i;", "x", 0},
        {"x = 5 - 1 - 1 - 1;", "x", 2},
        {"x = -(2 + 3);", "x", -5},
        {"x = int(2.9) + int(-2.9);", "x", 0},
        {"x = int(0 / 0);", "x", -2147483648.0f},        // NaN
        {"x = int(10000000000);", "x", -2147483648.0f},  // out of range
        {"n = 0 / 0; b = (n != n);", "b", 1},
        {"n = 0 / 0; c = (n < 1) + (n >= 1);", "c", 0},
        {"n = 0 / 0; a = (n == n);", "a", 0},
        {"n = 0 / 0; if (n) t = 1;", "t", 1},  // NaN is true for if
        {"x = (2 > 1) + (1 >= 1) + (1 <= 0);", "x", 2},
        {"x = (1 < 2 < 3);", "x", 1},
        {"i = 0; s = 0; while (i < 10) { s = s + i; i++; }", "s", 45},
        {"s = 0; for (i = 0; i < 5; i++) s += i;", "s", 10},
        {"s = 0; for (i = 0; i < 5; i++) if (i == 2) s = s + 10; else s = s + 1;", "s", 14},
        {"x = sqrt(16) + sin(0) + cos(0);", "x", 5},
        {"x = sqrt(-1); y = (x != x);", "y", 1},
        {"x = atan(1) * 4;", "x", 3.14159265f},
        {"function f(a) { y = a; } x = f(3) + 1;", "x", 1},    // a call's value is 0
        {"y = 2; function f(a) { y = a; } f(3);", "y", 2},     // bodies do not run
        {"array a[3]; a = 5; x = a + 1;", "x", 6},             // no index: the plain value
        {"array a[4]; i = 0; a[i] = i++; x = a[1];", "x", 1},  // right side first
        {"array a[4]; i = 0; a[i++] += 1; x = i;", "x", 2},    // index evaluated twice
        {"array a[3]; a[2.9] = 4; x = a[2];", "x", 4},
        {"array a[3]; x = a[0] + a[1] + a[2];", "x", 0},  // elements start at 0
        {"x = 1; print x; print \"hello\"; ;", "x", 1},
        {"x = 5; y = x = 3;", "y", 3},
        {"a = 1; b = 2; c = a = b == 2;", "c", 2},  // (c = a = b) == 2
    };
    for (const ValueCase& c : cases) {
        ScriptRun run;
        run.Run(c.script);
        float v = run.Var(c.variable);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(v)) << c.script;
        else
            EXPECT_FLOAT_EQ(v, c.expected) << c.script;
    }
}

TEST(Evaluator, ArrayStoreUsesTheIncrementedIndex) {
    ScriptRun run;
    run.Run("array a[4]; i = 0; a[i] = i++; array b[4]; j = 0; b[j++] += 1;");
    EXPECT_EQ(run.Element("a", 0), 0);
    EXPECT_EQ(run.Element("a", 1), 1);
    EXPECT_EQ(run.Element("b", 2), 1);  // read at b[1] (0), stored at b[2]
}

TEST(Evaluator, RandomStaysWithinItsBounds) {
    ScriptRun run;
    run.Run(
        "bad = 0; for (i = 0; i < 2000; i++) { n = random(1, 6); if (n < 1 || n > 6 || n != int(n)) bad++;"
        " f = random; if (f < 0 || f > 1) bad++; m = random(-3, -3); if (m != -3) bad++; }");
    EXPECT_EQ(run.Var("bad"), 0);

    // Bounds whose span passes 2^31 - 1: values in range, not all below low + 2^31.
    ScriptRun wide;
    wide.Run(
        "bad = 0; high = 0; for (i = 0; i < 400; i++) { n = random(-2000000000, 2000000000);"
        " if (n < -2000000000 || n > 2000000000) bad++; if (n > 147483647) high++; }");
    EXPECT_EQ(wide.Var("bad"), 0);
    EXPECT_GT(wide.Var("high"), 0);
}

TEST(Evaluator, PostsSceneStatementsAndRequestsAsRecords) {
    ScriptRun run;
    run.answer = [](const Posted& p) { return p.kind == kCmdNew ? 7.0f : 3.9f; };
    run.Run(
        "o = 4; object o position(1, 2, 3); s = new cLight(2); new cSkybox; new cShadow(1, 2);"
        " scene color(0.5, 0, 1); t = status cObjPX(o); bloom 0 settings(128, 4, 2.9);"
        " a = load(\"abcdefghijklmnopqrstuvwxyz\");");
    ASSERT_EQ(run.posted.size(), 8u);
    const Posted& p = run.posted[0];
    EXPECT_EQ(p.kind, kCmdObject);
    EXPECT_EQ(p.name, "position");
    EXPECT_EQ(std::vector<float>(p.args, p.args + 5), (std::vector<float>{4, 1, 2, 3, 0}));
    EXPECT_EQ(run.posted[1].kind, kCmdNew);
    EXPECT_EQ(run.posted[1].name, "cLight");
    EXPECT_EQ(std::vector<float>(run.posted[1].args, run.posted[1].args + 5),
              (std::vector<float>{2, 0, 0, 0, 0}));
    EXPECT_EQ(run.posted[2].args[0], -1);  // `new` without a value
    EXPECT_EQ(run.posted[3].args[1], 2);
    EXPECT_EQ(run.posted[4].kind, kCmdScene);
    EXPECT_EQ(run.posted[4].args[0], 0.5f);
    EXPECT_EQ(run.posted[5].kind, kCmdStatus);
    EXPECT_EQ(run.posted[6].kind, kCmdBloom);
    EXPECT_EQ(run.posted[6].args[3], 2.9f);
    EXPECT_EQ(run.posted[7].kind, kCmdLoad);
    EXPECT_EQ(run.posted[7].name, "abcdefghijklmnopqrstuv");  // cut to 22 characters
    EXPECT_EQ(run.posted[7].args[0], -1);
    EXPECT_EQ(run.posted[7].args[4], 1);  // and marked as a name that did not fit
    EXPECT_EQ(run.Var("s"), 7);
    EXPECT_EQ(run.Var("t"), 3);  // the answer's integer
}

TEST(Evaluator, SleepAndTimePaceTheScript) {
    ScriptRun run;
    run.Run("t0 = time; sleep 30; t1 = time; sleep 2.9; t2 = time;");
    EXPECT_GE(run.Var("t1") - run.Var("t0"), 30);
    EXPECT_GE(run.Var("t2") - run.Var("t1"), 2);
    EXPECT_GE(run.Var("t0"), 0);
    EXPECT_LT(run.Var("t0"), 3.6e6f);  // counted from the program's start, not the machine's

    // A negative count is that many microseconds: 40 sleeps of half a millisecond.
    ScriptRun micro;
    micro.Run("t0 = time; for (i = 0; i < 40; i++) sleep 0 - 500; t1 = time;");
    EXPECT_GE(micro.Var("t1") - micro.Var("t0"), 20);
}

// A sleep whose deadline has already passed (a count of 0, or one that
// truncates to 0) returns without blocking: the thread that runs it makes no
// voluntary context switch, as a loop of assignments makes none.
TEST(Evaluator, ASleepOfZeroDoesNotBlock) {
    for (const char* script : {"for (i = 0; i < 1000; i++) sleep 0;", "for (i = 0; i < 1000; i++) sleep 0.9;",
                               "for (i = 0; i < 1000; i++) sleep 0 - 0.5;"}) {
        ParsedScript p(script);
        ASSERT_TRUE(p.parsed) << script;
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        RunScript(p.front.scriptProgram, &p.ring);  // on this thread, with a ring as the script task has
        getrusage(RUSAGE_THREAD, &after);
        EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 10) << script;
        EXPECT_EQ(p.front.symbols.FindValue("i", nullptr), 1000) << script;
    }
}

// A count that is not a number returns at once, whatever made it; its
// integer would be -2147483648, a wait of 2147 s.
TEST(Evaluator, ASleepOfNaNReturnsAtOnce) {
    for (const char* script : {"sleep sqrt(-1); y = 1;", "sleep 0 / 0; y = 1;", "x = acos(2); sleep x; y = 1;",
                               "for (i = 0; i < 1000; i++) sleep sqrt(-1); y = 1;"}) {
        ParsedScript p(script);
        ASSERT_TRUE(p.parsed) << script;
        cScriptTask task;
        ASSERT_TRUE(task.Start(p.front.scriptProgram, &p.ring));
        HangGuard guard(std::string("the script ") + script);  // against the long wait
        while (!task.Ended() && !guard.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(task.Ended()) << script;
        task.Stop();
        EXPECT_EQ(p.front.symbols.FindValue("y", nullptr), 1) << script;
    }
}

TEST(Evaluator, LongListsAndDeepTreesRunWithoutExhaustingTheStack) {
    std::string list;
    for (int i = 0; i < 100000; i++) list += "x = x + 1;\n";
    ScriptRun a;
    a.Run(list);
    EXPECT_EQ(a.Var("x"), 100000);

    std::string chain = "y = 0";  // a left-deep tree as deep as the script is long
    for (int i = 0; i < 150000; i++) chain += "+1";
    ScriptRun b;
    b.Run(chain + ";");
    EXPECT_EQ(b.Var("y"), 150000);

    std::string nested = "z = ";  // nesting through brackets and unary minus
    for (int i = 0; i < 3000; i++) nested += "-(";
    nested += "1";
    for (int i = 0; i < 3000; i++) nested += ")";
    ScriptRun c;
    c.Run(nested + ";");
    EXPECT_EQ(c.Var("z"), 1);
}

// The deepest script of every kind of nesting that the parser accepts runs on
// the script task's stack (a stack too small would crash here): to its end,
// or, for the nested requests, until the first request, which is posted from
// the deepest level (answering each would take a drain's 10 ms).
TEST(ScriptTask, TheDeepestScriptsTheParserAcceptsFitItsStack) {
    for (const cNesting& n : kNestings) {
        SCOPED_TRACE(n.name);
        const int depth = DeepestDepth(n);
        EXPECT_GT(depth, kMaxParseDepth / 10);
        ScriptFrontEnd front;
        front.echo = false;
        front.ParseText(NestedScript(n, depth));
        ASSERT_TRUE(front.Succeeded()) << front.messages;
        CommandRing ring;
        ring.Reset();
        cScriptTask task;
        ASSERT_TRUE(task.Start(front.scriptProgram, &ring));
        while (!task.Ended() && !ring.Front()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        task.Stop();
    }
}

// A tree deeper than any the parser builds (made by hand) ends the process
// with the depth diagnostic, not a stack overflow.
TEST(ScriptTaskDeathTest, ATreeDeeperThanTheLimitEndsWithADiagnostic) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        std::vector<TreeNode> nodes(kMaxEvalDepth + 2);
        nodes.back().kind = kNodeNumber;
        for (size_t i = 0; i + 1 < nodes.size(); i++) {
            nodes[i].kind = kNodeNegate;
            nodes[i].child[0] = &nodes[i + 1];
        }
        CommandRing ring;
        ring.Reset();
        cScriptTask task;
        if (!task.Start(&nodes[0], &ring)) std::_Exit(9);
        while (!task.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "parser/tree: Execute: Assertion `nesting depth <= 10000'");
}

// Stop requests end the task promptly wherever it is blocked or busy.
TEST(ScriptTask, StopsWhileSleepingWaitingSpinningOrBlockedOnAFullRing) {
    const char* scripts[] = {
        "sleep 3600000; y = 1;",
        "sleep 0 - 2000000000; y = 1;",  // microseconds: 2000 s
        "sleep 1 / 0; y = 1;",           // infinity's integer, -2147483648: microseconds too
        "x = new cGlow; y = 1;",         // nobody answers
        "while (1) x++;",
        "for (;;) ;",                          // syntax error: skipped below
        "for (i = 0; 1; i++) object 1 a(i);",  // ring fills up, never drained
        "while (1) { while (1) { x++; } }",
    };
    for (const char* s : scripts) {
        ScriptFrontEnd front;
        front.echo = false;
        front.ParseText(s);
        if (!front.Succeeded()) continue;
        CommandRing ring;
        ring.Reset();
        cScriptTask task;
        ASSERT_TRUE(task.Start(front.scriptProgram, &ring));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(task.Ended()) << s;
        task.Stop();  // returns once the task has unwound and joined
        EXPECT_TRUE(task.Ended()) << s;
        Symbol* x = front.symbols.Find("y", nullptr);
        EXPECT_TRUE(!x || x->value == 0) << s;  // nothing after the blocked statement ran
    }
}

}  // namespace
