// Scripts run end to end: build/morvane --headless --until-done --grab on a
// temporary bundle; values computed by the script come back as the clear
// colour of the grabbed frame.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "support/headless.h"

namespace {

struct Outcome {
    ProcessResult process;
    Frame frame;
    bool grabbed = false;
};

// Runs `script` as the bundle's script.txt (beside `files`) until it is done
// (or `frames` passes when given) and reads the grab.
Outcome RunScript(const std::string& script, int frames = -1,
                  std::initializer_list<std::pair<std::string, std::string>> files = {}) {
    TestBundle bundle{{"script.txt", script}};
    for (const auto& f : files) bundle.Write(f.first, f.second);
    std::string grab = bundle.root.path + "/grab.png";
    std::vector<std::string> args = {"--headless", "--size", "16x16", "--grab", grab};
    if (frames >= 0) {
        args.push_back("--frames");
        args.push_back(std::to_string(frames));
    } else {
        args.push_back("--until-done");
    }
    args.push_back(bundle.bundlePath);
    Outcome o;
    o.process = RunExecutable(args);
    o.grabbed = ReadImageFile(grab, &o.frame);
    return o;
}

struct ColourCase {
    const char* what;
    const char* script;
    std::array<uint8_t, 4> colour;
};

const std::array<uint8_t, 4> kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
                             kBlack = {0, 0, 0, 255};

TEST(ScriptRun, ValuesComputedByTheScriptReachTheScene) {
    const ColourCase cases[] = {
        {"arithmetic", "x = 2 + 3 * 4 - 10 / 5; r = 0; if (x == 12) r = 1; scene color(r, 0, 0);", kRed},
        {"remainder and int", "x = -7 % 3; y = int(-2.5); scene color(0, (x == -1) && (y == -2), 0);",
         kGreen},
        {"for loop", "s = 0; for (i = 0; i < 10; i++) s += i; scene color(0, 0, s == 45);", kBlue},
        {"while loop", "i = 0; while (i < 100) i++; scene color(i / 100, 0, 0);", kRed},
        {"nested if/else",
         "a = 3; if (a > 5) g = 0; else if (a > 2) g = 1; else g = 0; scene color(0, g, 0);", kGreen},
        {"arrays",
         "array v[5]; for (i = 0; i < 5; i++) v[i] = i * i; scene color(0, 0, v[4] == 16 && v[0] == 0);",
         kBlue},
        {"half values", "array v[2]; v[1] = 0.5; scene color(v[1], v[0], 0);", {128, 0, 0, 255}},
        {"two new cGlow answer 1 then 0",
         "first = new cGlow; second = new cGlow; scene color(first, second, 0);", kRed},
        {"delete answers 1",
         "new cGlow; d = delete cGlow; again = new cGlow; scene color(0, d, again);",
         {0, 255, 255, 255}},
        {"status", "k = status keystate(0); s = status cGlow(0); scene color(k, s, 0);", kRed},
        {"new cLight answers its slot", "a = new cLight; b = new cLight; scene color(0, 0, b - a);", kBlue},
        {"sleep and time", "t0 = time; sleep 60; t1 = time; scene color(0, t1 - t0 >= 60, 0);", kGreen},
        {"150 commands, all in order", "for (i = 0; i <= 150; i++) scene color(0, 0, i / 150);", kBlue},
        {"last command wins", "scene color(1, 0, 0); scene color(0, 1, 0);", kGreen},
        {"a stopped engine still drains", "scene stop; sleep 30; scene color(0, 1, 0); scene start;", kGreen},
        {"empty statements and prints", ";;{} print 1; print \"name\"; scene color(1, 0, 0);", kRed},
    };
    for (const ColourCase& c : cases) {
        Outcome o = RunScript(c.script);
        EXPECT_EQ(o.process.status, 0) << c.what << "\n" << o.process.out << o.process.err;
        EXPECT_EQ(o.process.out, "") << c.what;
        ASSERT_TRUE(o.grabbed) << c.what;
        EXPECT_TRUE(PixelNear(o.frame, 8, 8, c.colour, 1)) << c.what;
    }
}

TEST(ScriptRun, LoadAnswersTheNewObjectsSlot) {
    // Two loads of one model answer slots 0 and 1; the extra value is ignored.
    Outcome o = RunScript("a = load(\"tree\"); b = load(\"tree\", 5); scene color(a == 0, b == 1, 0);", -1,
                          {{"tree.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}});
    EXPECT_EQ(o.process.status, 0) << o.process.out << o.process.err;
    EXPECT_EQ(o.process.out, "");
    ASSERT_TRUE(o.grabbed);
    EXPECT_TRUE(PixelNear(o.frame, 8, 8, {255, 255, 0, 255}));
}

TEST(ScriptRun, ScriptFileFoundWithTheLetterCaseFallback) {
    TestBundle bundle{{"SCRIPT.TXT", "scene color(0, 1, 0);"}};
    std::string grab = bundle.root.path + "/grab.png";
    ProcessResult r =
        RunExecutable({"--headless", "--size", "16x16", "--until-done", "--grab", grab, bundle.bundlePath});
    EXPECT_EQ(r.status, 0) << r.err;
    Frame f;
    ASSERT_TRUE(ReadImageFile(grab, &f));
    EXPECT_TRUE(PixelNear(f, 8, 8, kGreen));
}

TEST(ScriptRun, LoadNameLongerThanTheRecordIsNotFound) {
    // The 22-character cut of the name is a file: it must not load in its place.
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    Outcome o =
        RunScript("scene color(0, 0, 1); x = load(\"abcdefghijklmnopqrstuvwxyz\"); scene color(0, 1, 0);", -1,
                  {{"abcdefghijklmnopqrstuv.obj", tri}});
    EXPECT_EQ(o.process.status, 3);
    EXPECT_EQ(o.process.out, "script error\nunrecognized command: <abcdefghijklmnopqrstuv>\n");
    ASSERT_TRUE(o.grabbed);
    EXPECT_TRUE(PixelNear(o.frame, 8, 8, kBlue));
    // A name of exactly 22 characters still loads.
    Outcome fits = RunScript("x = load(\"abcdefghijklmnopqrstuv\"); scene color(0, x == 0, 0);", -1,
                             {{"abcdefghijklmnopqrstuv.obj", tri}});
    EXPECT_EQ(fits.process.out, "");
    ASSERT_TRUE(fits.grabbed);
    EXPECT_TRUE(PixelNear(fits.frame, 8, 8, kGreen));
}

TEST(ScriptRun, SyntaxErrorPrintsTheMessageAndDrawsTheEmptyScene) {
    Outcome o = RunScript("scene color(1, 0, 0);\nx = = 3;\nscene color(0, 1, 0);\n");
    EXPECT_EQ(o.process.status, 3);
    EXPECT_EQ(o.process.out, "Script error\nline 2: syntax error\n");
    ASSERT_TRUE(o.grabbed);
    EXPECT_TRUE(PixelNear(o.frame, 8, 8, kBlack));
}

TEST(ScriptRun, UnrecognisedCommandStopsEveryLaterCommand) {
    const struct {
        const char* script;
        const char* word;
    } cases[] = {
        {"scene color(0, 1, 0); scene bogus(1); scene color(1, 0, 0);", "bogus"},
        {"scene color(0, 1, 0); x = new cNothing; scene color(1, 0, 0);", "cNothing"},
        {"scene color(0, 1, 0); x = status cTexgfx(0); scene color(1, 0, 0);", "cTexgfx"},
        {"scene color(0, 1, 0); x = load(\"nosuchfile\"); scene color(1, 0, 0);", "nosuchfile"},
        {"scene color(0, 1, 0); delete cNothing; scene color(1, 0, 0);", "cNothing"},
    };
    for (const auto& c : cases) {
        Outcome o = RunScript(c.script);
        EXPECT_EQ(o.process.status, 3) << c.script;
        EXPECT_EQ(o.process.out, std::string("script error\nunrecognized command: <") + c.word + ">\n")
            << c.script;
        ASSERT_TRUE(o.grabbed) << c.script;
        EXPECT_TRUE(PixelNear(o.frame, 8, 8, kGreen)) << c.script;
    }
}

TEST(ScriptRun, CleanupStopsEverythingAfterIt) {
    const char* scripts[] = {
        "scene color(0, 1, 0); scene cleanup; scene color(1, 0, 0); scene bogus(1);",
        "scene color(0, 1, 0); x = delete all; scene color(1, 0, 0); scene bogus(1);",
        "scene color(0, 1, 0); scene cleanup; while (1) x++;",
        "scene color(0, 1, 0); scene cleanup; sleep 3600000;",
    };
    for (const char* s : scripts) {
        Outcome o = RunScript(s);
        EXPECT_EQ(o.process.status, 0) << s;
        EXPECT_EQ(o.process.out, "") << s;  // the unknown word after it is never dispatched
        ASSERT_TRUE(o.grabbed) << s;
        EXPECT_TRUE(PixelNear(o.frame, 8, 8, kGreen)) << s;  // the clear colour stays as it was
    }
}

TEST(ScriptRun, ExitEndsTheProcessAtOnceWithStatusZero) {
    const char* script = "scene color(0, 1, 0); sleep 30; exit; scene color(1, 0, 0);";
    // The grab asked for is written first: the frame of the commands before the exit.
    Outcome o = RunScript(script, 100000);
    EXPECT_EQ(o.process.status, 0) << o.process.err;
    ASSERT_TRUE(o.grabbed);
    EXPECT_TRUE(PixelNear(o.frame, 8, 8, kGreen));
    // Without a grab, long before the passes asked for are over.
    TestBundle bundle{{"script.txt", script}};
    ProcessResult r =
        RunExecutable({"--headless", "--size", "16x16", "--frames", "1000000000", bundle.bundlePath});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ScriptRun, FatalScriptErrorsEndTheProcessWithADiagnostic) {
    const struct {
        const char* script;
        const char* condition;
    } cases[] = {
        {"array a[3]; x = a[3];", "child[0]->val >= 0 && child[0]->val < symbol->arrsize"},
        {"array a[3]; x = a[-1];", "child[0]->val >= 0 && child[0]->val < symbol->arrsize"},
        {"array a[3]; a[0 / 0] = 1;", "child[0]->val >= 0 && child[0]->val < symbol->arrsize"},
        {"x = 5; x /= 0;", "child[1]->val"},
        {"x = 5 % 0;", "(int)child[1]->val != 0"},
        {"x = 5; x %= 0.5;", "(int)child[1]->val != 0"},
        {"x = (0 - 2147483648) % -1;", "INT_MIN"},
        {"x = random(4, 3);", "(int)high - (int)low + 1 != 0"},
        {"x = random(2000000000, -2000000000);", "fits in 32 bits"},  // a negative span past 32 bits
    };
    for (const auto& c : cases) {
        Outcome o =
            RunScript(std::string("scene color(0, 1, 0); sleep 30; ") + c.script + " scene color(1, 0, 0);");
        EXPECT_EQ(o.process.status, 1) << c.script;
        EXPECT_NE(o.process.err.find("parser/tree"), std::string::npos) << c.script << o.process.err;
        EXPECT_NE(o.process.err.find(c.condition), std::string::npos) << c.script << o.process.err;
        const std::string line = "\nat script line 1\n";  // the statement being run
        EXPECT_EQ(o.process.err.substr(o.process.err.size() - std::min(o.process.err.size(), line.size())), line)
            << c.script << o.process.err;
        EXPECT_FALSE(o.process.timedOut) << c.script;
    }

    // A chain as long as the script (a million "+1") runs to its end: chains
    // are walked without recursion, so no stack is too small for them.
    std::string deep = "scene color(1, 0, 0); sleep 30; y = 0";
    for (int i = 0; i < 1000000; i++) deep += "+1";
    Outcome o = RunScript(deep + "; scene color(0, y == 1000000, 0);");
    EXPECT_EQ(o.process.status, 0) << o.process.err.substr(0, 500);
    ASSERT_TRUE(o.grabbed);
    EXPECT_TRUE(PixelNear(o.frame, 8, 8, kGreen));
}

// The line after the diagnostic is that of the statement being run: a loop's
// condition and step belong to the loop, a body's statement to itself.
TEST(ScriptRun, FatalErrorsNameTheLineOfTheStatementBeingRun) {
    const struct {
        const char* script;
        int line;
    } cases[] = {
        {"array a[2];\nx = 0;\nwhile (a[x] == 0)\n  x++;\n", 3},
        {"array a[2];\nfor (i = 0;\n     i < 5;\n     a[i++] = 1)\n  x = 1;\n", 2},
        {"x = 1;\nif (x)\n{\n  y = 0;\n  x /=\n    y;\n}\n", 5},
        {"// a comment\n\nx = 1 +\n  7 % 0;\n", 3},
    };
    for (const auto& c : cases) {
        Outcome o = RunScript(c.script);
        EXPECT_EQ(o.process.status, 1) << c.script;
        const std::string line = "\nat script line " + std::to_string(c.line) + "\n";
        EXPECT_EQ(o.process.err.substr(o.process.err.size() - std::min(o.process.err.size(), line.size())), line)
            << c.script << o.process.err;
    }
}

TEST(ScriptRun, DefinedEdgesOfTheFormulasStayAsWritten) {
    // x / 0 is an IEEE infinity; random(5, 3) divides by -1 and answers 5.
    Outcome o = RunScript("x = 1 / 0; r = random(5, 3); scene color(x > 1000000, r == 5, 0);");
    EXPECT_EQ(o.process.status, 0) << o.process.err;
    ASSERT_TRUE(o.grabbed);
    EXPECT_TRUE(PixelNear(o.frame, 8, 8, {255, 255, 0, 255}));
}

// Teardown while the script task sleeps, waits for an answer that never
// comes, spins, waits for a free slot or works through one statement that
// would take for ever: the process ends normally.
TEST(ScriptRun, TeardownStopsABlockedOrBusyScriptTask) {
    // Each increment evaluates its element's index twice: 2^50 steps, no loop.
    std::string nested = "0";
    for (int i = 0; i < 50; i++) nested = "++a[" + nested + " * 0]";
    const std::string endless = "scene color(0, 1, 0); array a[1]; x = " + nested + ";";
    const struct {
        const char* script;
        int status;  // 3: draining stopped at the unrecognised word
    } scripts[] = {
        {"scene color(0, 1, 0); sleep 3600000;", 0},
        {"scene color(0, 1, 0); scene bogus(1); x = new cGlow;", 3},  // the answer never comes
        {"scene color(0, 1, 0); while (1) x++;", 0},
        {"scene color(0, 1, 0); scene bogus(1); while (1) scene color(1, 0, 0);", 3},  // ring stays full
        {"scene color(0, 1, 0); while (1) object 3 position(1, 2, 3);", 0},            // posts without pause
        {endless.c_str(), 0},
    };
    for (const auto& row : scripts) {
        const char* s = row.script;
        Outcome o = RunScript(s, 20000);  // a few seconds of passes: many drains
        EXPECT_EQ(o.process.status, row.status) << s << o.process.err;
        EXPECT_FALSE(o.process.timedOut) << s;
        ASSERT_TRUE(o.grabbed) << s;
        EXPECT_TRUE(PixelNear(o.frame, 8, 8, kGreen)) << s;
    }
}

TEST(ScriptRun, MissingScriptRendersTheEmptySceneAndIsDone) {
    TestBundle bundle;
    std::string grab = bundle.root.path + "/grab.png";
    ProcessResult r =
        RunExecutable({"--headless", "--size", "16x16", "--until-done", "--grab", grab, bundle.bundlePath});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

// A script.txt that is there but does not open is not said to be missing:
// its path and the system's reason (a folder's too: not a script, nor a
// scanner failure). Mode 000 is readable to root, so the run
// then goes without the capabilities that pass over file permissions.
TEST(ScriptRun, ScriptThatIsThereButCannotBeReadSaysWhy) {
    const struct {
        const char* what;
        const char* reason;
        bool asOwnerOnly;  // needs a run that file permissions bind
    } rows[] = {
        {"a link that leads nowhere", "No such file or directory", false},
        {"a link loop", "Too many levels of symbolic links", false},
        {"a folder", "Is a directory", false},
        {"a link to a folder", "Is a directory", false},
        {"mode 000", "Permission denied", true},
    };
    for (const auto& row : rows) {
        TestBundle bundle;
        const std::string script = bundle.resourceDir + "script.txt";
        const std::string what = row.what;
        if (what == "a link that leads nowhere") {
            ASSERT_EQ(symlink("gone.txt", script.c_str()), 0);
        } else if (what == "a link loop") {
            ASSERT_EQ(symlink("script.txt", (bundle.resourceDir + "loop.txt").c_str()), 0);
            ASSERT_EQ(symlink("loop.txt", script.c_str()), 0);
        } else if (what == "a folder") {
            bundle.Write("script.txt/keep", "scene color(0, 1, 0);");
        } else if (what == "a link to a folder") {
            bundle.Write("scripts/keep", "scene color(0, 1, 0);");
            ASSERT_EQ(symlink("scripts", script.c_str()), 0);
        } else {
            bundle.Write("script.txt", "scene color(0, 1, 0);");
            ASSERT_EQ(chmod(script.c_str(), 0), 0);
        }
        const std::string grab = bundle.root.path + "/grab.png";
        std::vector<std::string> argv = {MORVANE_EXE, "--headless", "--size", "16x16", "--until-done",
                                         "--grab", grab, bundle.bundlePath};
        if (row.asOwnerOnly && geteuid() == 0)
            argv.insert(argv.begin(), {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"});
        ProcessResult r = RunProgram(argv);
        EXPECT_EQ(r.status, 0) << what << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, "morvane: " + script + " cannot be read: " + row.reason + ": the scene stays empty\n")
            << what;
        Frame frame;
        ASSERT_TRUE(ReadImageFile(grab, &frame)) << what;
        EXPECT_TRUE(PixelNear(frame, 8, 8, kBlack)) << what;  // the empty scene
    }
}

}  // namespace
