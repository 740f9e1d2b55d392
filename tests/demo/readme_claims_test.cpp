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

const std::array<uint8_t, 4> kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255};
const char* const kFrames = "for (k = 0; k < 5; k++) s = status keystate(0);\n";

// A square of side 2 in the model file's frame, its corners counter-clockwise
// as the camera sees it (front) or clockwise (back), with texture coordinates.
const char* const kFrontQuad = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                               "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
const char* const kBackQuad = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 3 2\nf 1 4 3\n";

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
        TestBundle b;
        b.Write("quad.obj", row.model);
        b.Write("script.txt", std::string("q = load(\"quad\"); object q position(0, 0, 8);\n"
                                          "object q diffuse(1, 1, 1);\n") +
                                  row.settings + "\nobject q active(1);\n" + kFrames);
        EXPECT_TRUE(PixelNear(RunToTheEnd(b), 16, 16, row.centre, 2)) << row.settings;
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

// Quads a (centre) and b (left); after the stop a moves away and b onto the
// centre while the picture stays as it was.
TEST(ReadmeClaims, SelectionOfAStoppedEngineTakesWhereObjectsStandNow) {
    EXPECT_TRUE(ReadmeSays("while the engine is stopped, it takes the point that the last frame drawn shows there "
                           "and answers the object that stands at that point now: one moved away after `scene "
                           "stop` is no longer found, one moved onto it is, although the picture stays as it was"));
    TestBundle b;
    b.Write("quad.obj", kFrontQuad);
    b.Write("script.txt", std::string("a = load(\"quad\"); object a position(0, 0, 8); object a active(1);\n"
                                      "b = load(\"quad\"); object b position(-3, 0, 8); object b active(1);\n") +
                              kFrames +
                              "scene stop;\n"
                              "p0 = status selection(0);\n"
                              "object a position(3, 0, 8); p1 = status selection(0);\n"
                              "object b position(0, 0, 8); p2 = status selection(0);\n"
                              "scene start;\n"
                              "ok = (p0 == a) && (p1 == -1) && (p2 == b);\n"
                              "scene color(!ok, ok, 0);\n" +
                              kFrames);
    EXPECT_TRUE(PixelNear(RunToTheEnd(b), 1, 1, {0, 255, 0, 255}));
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
