// Lines of README.md held to what the engine does: each test finds its line
// in the README (its words joined by single spaces) and runs what the line
// says, through the parser or the real executable.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "effects/radio.h"
#include "engine/engine.h"
#include "parser/front_end.h"
#include "resources/image.h"
#include "support/headless.h"

namespace {

// README.md's words, one space between them.
std::string ReadmeWords() {
    std::string words;
    for (char c : ReadWholeFile(std::string(MORVANE_SOURCE_DIR) + "/README.md")) {
        if (c == '\n') c = ' ';
        if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
    }
    return words;
}

::testing::AssertionResult ReadmeSays(const std::string& line) {
    static const std::string words = ReadmeWords();
    if (words.find(line) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "README.md does not say: " << line;
}

// A one-colour 4 x 4 image in the bundle.
void WriteColourImage(const TestBundle& b, const std::string& name, std::array<uint8_t, 3> rgb) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; i++) rgba.insert(rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
    ASSERT_TRUE(WriteOpaqueImage(b.resourceDir + name, rgba, 4, 4)) << name;
}

// Runs the bundle's script until it is done; the grab, 32 x 32.
Frame RunToTheEnd(const TestBundle& b) {
    const std::string grab = b.root.path + "/grab.png";
    ProcessResult r = RunExecutable({"--headless", "--size", "32x32", "--until-done", "--grab", grab, b.bundlePath});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    Frame f;
    EXPECT_TRUE(ReadImageFile(grab, &f));
    return f;
}

// Runs a script beside one OBJ model, NAME.obj; the grab, 32 x 32.
Frame RunWithModel(const std::string& name, const char* model, const std::string& script) {
    TestBundle b;
    b.Write(name + ".obj", model);
    b.Write("script.txt", script);
    return RunToTheEnd(b);
}

const std::array<uint8_t, 4> kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255};
const char* const kFrames = "for (k = 0; k < 5; k++) s = status keystate(0);\n";

// A square of side 2 in the model file's frame, its corners counter-clockwise
// as the camera sees it (front) or clockwise (back), with texture coordinates.
const char* const kFrontQuad = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                               "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
const char* const kBackQuad = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 3 2\nf 1 4 3\n";
// A cube of side 2 round its origin, its faces outwards.
const char* const kCube =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
    "f 4 7 3\nf 4 8 7\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";

TEST(ReadmeClaims, ObjectTestZeroLeavesBackFacesToTheWinding) {
    EXPECT_TRUE(ReadmeSays("0 keeps them, so the object is drawn outside the view too, but its back faces stay "
                           "culled as long as its winding culls them: `cull` with the winding it already has "
                           "(`cull(0)` on a fresh object) switches that off and draws both sides"));
    const struct {
        const char* model;
        const char* settings;
        std::array<uint8_t, 4> centre;
    } rows[] = {
        {kFrontQuad, "object q test(0);", kWhite},
        {kBackQuad, "object q test(0);", kBlack},
        {kBackQuad, "object q cull(0);", kWhite},
        {kBackQuad, "object q cull(0); object q test(1);", kBlack},
    };
    for (const auto& row : rows) {
        const Frame f = RunWithModel("quad", row.model,
                                     std::string("q = load(\"quad\"); object q position(0, 0, 8);\n"
                                                 "object q diffuse(1, 1, 1);\n") +
                                         row.settings + "\nobject q active(1);\n" + kFrames);
        EXPECT_TRUE(PixelNear(f, 16, 16, row.centre, 2)) << row.settings;
    }
}

// A target of 1001 and above steers the render-to-texture pass; the flipbook
// writes the group's base texture, and the slot the target names keeps its image.
TEST(ReadmeClaims, TexgfxFlipbookWritesTheBaseTextureForSlotTargets) {
    EXPECT_TRUE(ReadmeSays("999 and 1001 to 1254 steer the render-to-texture pass alone, into the cube map round "
                           "the object (rendered from its place) or texture slot n - 1000, while the flipbook "
                           "writes the group's base texture for them"));
    EXPECT_TRUE(ReadmeSays("(its base texture for a `target` of 999, 1001 to 1254 or any other value)"));
    for (const char* target : {"1000 + u", "999"}) {
        TestBundle b;
        b.Write("quad.obj", kFrontQuad);
        WriteColourImage(b, "green.png", {0, 255, 0});
        WriteColourImage(b, "blue.png", {0, 0, 255});
        WriteColourImage(b, "red.png", {255, 0, 0});
        b.Write("script.txt", std::string("g = load(\"green\"); u = load(\"blue\"); r = load(\"red\");\n"
                                          "q = load(\"quad\"); object q position(0, 0, 8); object q texture(g);\n"
                                          "object q diffuse(1, 1, 1); object q active(1);\n"
                                          "p = load(\"quad\"); object p position(-2.5, 0, 8); object p texture(u);\n"
                                          "object p diffuse(1, 1, 1); object p active(1);\n"
                                          "t = new cTexgfx(q); texgfx t target(") +
                                  target + ");\ntexgfx t texture(r); texgfx t change(10); texgfx t active(1);\n" +
                                  kFrames);
        const Frame f = RunToTheEnd(b);
        EXPECT_TRUE(PixelNear(f, 16, 16, {255, 0, 0, 255}, 2)) << target;  // the flipbook's image
        EXPECT_TRUE(PixelNear(f, 4, 16, {0, 0, 255, 255}, 2)) << target;   // slot u as it was
    }
}

TEST(ReadmeClaims, PrintTakesAnExpressionOrOneQuotedName) {
    EXPECT_TRUE(ReadmeSays("it takes an expression (`print x;`, `print(5);`) or one name between double quotes "
                           "(`print \"text\";`, a name as a variable's: the language has no strings, so "
                           "`print(\"text\");` and `print \"two words\";` do not parse)"));
    const struct {
        const char* script;
        bool parses;
    } rows[] = {
        {"print x;", true},           {"print(5);", true},           {"print \"text\";", true},
        {"print x + 1;", true},       {"print(\"text\");", false},   {"print \"two words\";", false},
        {"print \"a.b\";", false},    {"print \"if\";", false},      {"print;", false},
    };
    for (const auto& row : rows) {
        ScriptFrontEnd front;
        front.echo = false;
        front.ParseText(row.script);
        EXPECT_EQ(front.Succeeded(), row.parses) << row.script;
    }
}

// Quads a (centre), b (left) and c (out of view); after the stop a moves away,
// c and then b onto the centre while the picture stays as it was; after the
// start c again.
TEST(ReadmeClaims, SelectionOfAStoppedEngineTakesWhereObjectsStandNow) {
    EXPECT_TRUE(
        ReadmeSays("While the engine is stopped, it takes the point that the last frame drawn shows there "
                   "and answers the object that stands at that point now: one moved away after `scene "
                   "stop` is no longer found, one moved onto it is, although the picture stays as it was, "
                   "but only when it was in view in the last frame drawn: what is in view is worked out "
                   "as frames are drawn, so one moved onto the point from out of view stays unfound until "
                   "`scene start`"));
    TestBundle b;
    b.Write("quad.obj", kFrontQuad);
    b.Write("script.txt",
            std::string("a = load(\"quad\"); object a position(0, 0, 8); object a active(1);\n"
                        "b = load(\"quad\"); object b position(-3, 0, 8); object b active(1);\n"
                        "c = load(\"quad\"); object c position(-40, 0, 8); object c active(1);\n") +
                kFrames +
                "scene stop;\n"
                "p0 = status selection(0);\n"
                "object a position(3, 0, 8); p1 = status selection(0);\n"
                "object c position(0, 0, 8); p2 = status selection(0);\n"
                "object c position(-40, 0, 8); object b position(0, 0, 8); p3 = status selection(0);\n"
                "scene start;\n"
                "object b position(-3, 0, 8); object c position(0, 0, 8); p4 = status selection(0);\n"
                "ok = (p0 == a) && (p1 == -1) && (p2 == -1) && (p3 == b) && (p4 == c);\n"
                "scene color(!ok, ok, 0);\n" +
                kFrames);
    EXPECT_TRUE(PixelNear(RunToTheEnd(b), 1, 1, {0, 255, 0, 255}));
}

// A cube of side 2 in the lower slot beside a cube of side 1 at the centre:
// 0.3 units beside it, its box grown by 1 holds the point on the small
// cube's face and it is the answer; 0.7 units beside, the small cube is.
TEST(ReadmeClaims, SelectionAnswersTheLowestSlotWhoseGrownBoxHoldsThePoint) {
    EXPECT_TRUE(
        ReadmeSays("the lowest slot whose object is active, was in view in the last frame drawn (or has "
                   "`test(0)`) and has a box that, grown by 1 unit on every side, holds the point that the "
                   "frame shows there. So an object in a lower slot whose box passes within 1 unit of that "
                   "point is answered before the one the frame shows there: a cube standing 0.3 units "
                   "beside a smaller one at the centre, loaded before it, is the answer"));
    const struct {
        const char* beside;  // the large cube's x; the small one spans -0.5 to 0.5
        const char* answer;
    } rows[] = {{"-1.8", "a"}, {"-2.2", "s"}};
    for (const auto& row : rows) {
        const Frame f =
            RunWithModel("cube", kCube,
                         std::string("a = load(\"cube\"); object a position(") + row.beside +
                             ", 0, 8); object a active(1);\n"
                             "s = load(\"cube\"); object s scale(0.5); object s position(0, 0, 8);\n"
                             "object s diffuse(1, 1, 1); object s active(1);\n" +
                             kFrames + "p = status selection(0);\nok = (p == " + row.answer +
                             ");\nscene color(!ok, ok, 0);\n" + kFrames);
        EXPECT_TRUE(PixelNear(f, 1, 1, {0, 255, 0, 255})) << row.beside;
        EXPECT_TRUE(PixelNear(f, 16, 16, kWhite)) << row.beside;  // the small cube is what the centre shows
    }
}

// A dark red quad facing the camera, lit from its front left at a slant: with
// a specular colour on both the light and the quad, every lit pixel is
// white, at its middle as at its edges; without one, or with the light
// behind the quad, none is.
TEST(ReadmeClaims, SpecularWithoutShininessWhitensTheWholeLitSide) {
    EXPECT_TRUE(
        ReadmeSays("No word sets a shininess, so it has none (exponent 0): a light's specular colour, times "
                   "this one, is added in full wherever that light falls on the object, whatever the "
                   "angle, so with `specular(1, 1, 1)` here and on the light the whole side it lights is "
                   "white, with no highlight"));
    const struct {
        const char* light;   // its position
        const char* object;  // the quad's specular word
        bool white;
    } rows[] = {
        {"-6, 0, 2", "object q specular(1, 1, 1);", true},
        {"-6, 0, 2", "", false},
        {"0, 0, 20", "object q specular(1, 1, 1);", false},
    };
    for (const auto& row : rows) {
        const Frame f =
            RunWithModel("quad", kFrontQuad,
                         std::string("l = new cLight; light l position(") + row.light +
                             "); light l specular(1, 1, 1); light l active(1);\n"
                             "q = load(\"quad\"); object q position(0, 0, 4); object q lighted(1);\n"
                             "object q diffuse(0.3, 0, 0); " +
                             row.object + "\nobject q active(1);\n" + kFrames);
        for (int x : {6, 16, 26}) {
            const auto p = f.At(x, 16);
            EXPECT_EQ(p[0] == 255 && p[1] == 255 && p[2] == 255, row.white)
                << row.light << " " << row.object << " at x " << x << ": " << int(p[0]) << ", " << int(p[1])
                << ", " << int(p[2]);
            EXPECT_GE(p[1], 40) << row.light << " " << row.object << " at x "
                                << x;  // the quad, its ambient part
        }
    }
}

// The engine's clock under wantfps: a drawn frame takes 1 ms of it, a pass
// that the limiter holds back its 10-ms sleep.
int64_t gPaceClock = 0;

struct Pace {
    int frames = 0;        // drawn after wantfps until the delay stops growing
    double seconds = 0;    // their time
    double perSecond = 0;  // frames a second in the minute after
    std::string broken;    // a frame that did not keep the rule or came too late
};

Pace RunPace(int n) {
    TestBundle bundle;
    HeadlessEngine h{bundle, 16, 16, false};
    cEngine& e = *h.engine;
    gPaceClock = 100000;
    e.clockFn = [] { return gPaceClock; };
    e.sleepFn = [](int32_t ms) { gPaceClock += ms; };
    e.Start();
    e.RenderFrame();  // frames as fast as they are drawn until now
    gPaceClock += 1;
    e.SetWantFps(n);
    Pace pace;
    const int64_t start = gPaceClock;
    int64_t lastFrameAt = gPaceClock - 1, settledAt = -1;
    int frames = 0, after = 0;
    while (settledAt < 0 || gPaceClock < settledAt + 60000) {
        const int count = e.frameCount, delay = e.frameDelay;
        const int64_t fpsTime = e.lastFpsTime, at = gPaceClock;
        e.RenderFrame();
        if (e.frameCount == count && e.lastFpsTime == fpsTime) continue;  // held back: slept
        gPaceClock += 1;
        const int64_t apart = at - lastFrameAt;
        lastFrameAt = at;
        frames++;
        if (settledAt >= 0) {
            after++;
            continue;
        }
        // The rule, from the second frame on (the first has none before it at this rate).
        const int moved = e.frameDelay - delay;
        const int want = apart <= 1000.0 / (n + 1) ? 1 : (apart > 1000.0 / n && delay > 0 ? -1 : 0);
        if (frames > 1 && moved != want && pace.broken.empty())
            pace.broken = "frame " + std::to_string(frames) + ", " + std::to_string(apart) +
                          " ms apart: the delay moved by " + std::to_string(moved);
        // The k-th frame comes about k ms after the one before, at the next 10-ms sleep.
        if (frames > 1 && (apart < frames - 2 || apart > frames + 10) && pace.broken.empty())
            pace.broken = "frame " + std::to_string(frames) + " came " + std::to_string(apart) + " ms apart";
        if (frames > 1 && moved <= 0) {
            pace.frames = frames;
            pace.seconds = double(at - start) / 1000.0;
            settledAt = gPaceClock;
        }
    }
    pace.perSecond = after / 60.0;
    return pace;
}

TEST(ReadmeClaims, WantFpsReachesItsPaceAMillisecondAFrame) {
    EXPECT_TRUE(
        ReadmeSays("each drawn frame moves the delay by 1 ms: up when it came at most 1000 / (n + 1) ms "
                   "after the frame before (its rate, 1000 divided by the whole milliseconds between them "
                   "and rounded down, is above n), down, to 0 at the least, when it came more than "
                   "1000 / n ms after it. `wantfps` sets the delay to 0, so from a fast start the k-th "
                   "frame after it comes about k ms after the one before"));
    const struct {
        int n;
        const char* line;  // its row of the README's table
        int frames;
        double seconds, perSecond, perSecondTolerance;
    } rows[] = {
        {1, "| 1 | about 490 | about 2 minutes | 2 |", 490, 120, 2, 0.05},
        {5, "| 5 | about 165 | about 14 s | about 6 |", 165, 14, 6, 0.5},
        {10, "| 10 | about 85 | about 4 s | 11 |", 85, 4, 11, 0.1},
        {25, "| 25 | about 35 | about 0.7 s | about 28 |", 35, 0.7, 28, 0.5},
        {60, "| 60 | about 14 | about 0.13 s | about 62 |", 14, 0.13, 62, 1},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(ReadmeSays(row.line));
        const Pace pace = RunPace(row.n);
        EXPECT_EQ(pace.broken, "") << row.line;
        EXPECT_NEAR(pace.frames, row.frames, 0.1 * row.frames + 1) << row.line;
        EXPECT_NEAR(pace.seconds, row.seconds, 0.1 * row.seconds) << row.line;
        EXPECT_NEAR(pace.perSecond, row.perSecond, row.perSecondTolerance) << row.line;
        // Between n and n + 1 frames a second where the sleeps can space them so.
        if (row.n <= 9) {
            EXPECT_GE(pace.perSecond, row.n) << row.line;
            EXPECT_LE(pace.perSecond, row.n + 1) << row.line;
        }
    }
}

// The progress of a bake of 510 views on a standard error that is no
// terminal, its clock a second on at each reading, in slices long enough for
// the whole bake: the first line with the first views, then one at each
// tenth.
TEST(ReadmeClaims, BakeProgressOffATerminalComesAtEachTenth) {
    EXPECT_TRUE(
        ReadmeSays("one line rewritten in place on a terminal; otherwise a line once a second has passed, "
                   "then one as the views taken pass each further tenth (`radio: 40% of 182094 samples, "
                   "49388 samples/s, 2 s left`, then `50%`, `60%` … `100%`)"));
    TestBundle b;
    b.Write("quad.obj", kFrontQuad);
    b.Write("script.txt",
            "q = load(\"quad\"); object q position(0, 0, 8); object q lighted(1);\n"
            "object q active(1);\nnew cRadiosity;\nradio savemode(0);\nradio lmsize(64);\n"
            "radio scrsize(16);\nradio polydiv(4);\n");
    HeadlessEngine h(b, 32, 32);
    cEngine* e = h.engine;
    for (int i = 0; i < 100000 && !e->ScriptDone(); i++) h.Frames(1);
    ASSERT_TRUE(e->ScriptDone());
    cRadio* r = e->radio;
    ASSERT_NE(r, nullptr);
    static int64_t clock = 0;
    clock = e->ReadClock();
    e->clockFn = [] { return clock += 1000; };
    h.MakeCurrent();
    testing::internal::CaptureStderr();
    r->Calc();
    for (int slices = 0; r->Baking() && slices < 1000; slices++) r->Step(10000);
    const std::string err = testing::internal::GetCapturedStderr();
    e->clockFn = nullptr;
    ASSERT_FALSE(r->Baking());
    std::vector<int> percents;
    for (size_t at = 0, next; (next = err.find('\n', at)) != std::string::npos; at = next + 1) {
        int percent = -1, total = 0;
        if (std::sscanf(err.c_str() + at, "radio: %d%% of %d samples,", &percent, &total) == 2 &&
            total == 510)
            percents.push_back(percent);
    }
    // A second has passed at the first reading: the first line comes with the first views
    // read, below the first tenth, and every tenth has its line.
    ASSERT_FALSE(percents.empty()) << err;
    std::vector<int> lines = {percents.front()};
    for (int t = 1; t <= 10; t++) lines.push_back(10 * t);
    EXPECT_LT(percents.front(), 10) << err;
    EXPECT_EQ(percents, lines) << err;
}

}  // namespace
