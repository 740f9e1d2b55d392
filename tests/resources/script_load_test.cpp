// Images, programs, the font and the grab reached from scripts: a script
// loads by base name and the answers come back as the clear colour; the
// loaded texture is then drawn from the same engine.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "helpers.h"
#include "shell/host.h"
#include "support/headless.h"

namespace {

// Runs the bundle's script in-process until it is done.
void RunUntilDone(HeadlessEngine& h) {
    HangGuard guard("the loading script");
    while (!h.engine->ScriptDone() && !guard.Passed()) {
        h.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    h.Frames(2);
}

TEST(ScriptLoad, ImagesByBaseNameFromAScript) {
    TestBundle b;
    cFreeImageScope fi;
    // Left half red, right half blue (as the picture shows it).
    FIBITMAP* dib = FreeImage_Allocate(64, 64, 24);
    for (int y = 0; y < 64; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < 64; ++x) {
            bool left = x < 32;
            row[x * 3 + FI_RGBA_RED] = left ? 240 : 0;
            row[x * 3 + FI_RGBA_GREEN] = y < 32 ? 0 : 120;  // upper half greener
            row[x * 3 + FI_RGBA_BLUE] = left ? 0 : 240;
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, dib, (b.resourceDir + "halves.png").c_str(), 0));
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, dib, (b.resourceDir + "Photo.jpg").c_str(), JPEG_QUALITYSUPERB));
    FreeImage_Unload(dib);
    // The answers as colour (a script clears with alpha 0): both slots above 0, the cached one equal.
    b.Write("script.txt",
            "a = load(\"halves\"); p = load(\"photo\"); again = load(\"halves\");\n"
            "scene color(a > 0, p > 0, again == a);\n");
    HeadlessEngine h(b, 64, 64);
    RunUntilDone(h);
    cEngine* e = h.engine;
    Frame shown = h.Read();
    EXPECT_TRUE(PixelNear(shown, 5, 5, {255, 255, 255, 0}, 1));

    int halves = e->FindTexture("halves");
    int photo = e->FindTexture("photo");  // found under another case, named as the script gave it
    ASSERT_GT(halves, 0);
    ASSERT_GT(photo, 0);
    struct Probe {
        int x, y;
        std::array<uint8_t, 4> colour;
    } probes[] = {{16, 16, {240, 0, 0, 255}},
                  {48, 16, {0, 0, 240, 255}},
                  {16, 48, {240, 120, 0, 255}},
                  {48, 48, {0, 120, 240, 255}}};
    for (int slot : {halves, photo}) {
        Frame f = DrawSlot(e, slot, 64, 64);
        for (const Probe& p : probes)
            EXPECT_TRUE(PixelNear(f, p.x, p.y, p.colour, slot == photo ? 12 : 1)) << e->textures[slot].name;
    }
}

// A script loads a vertex and a fragment program of its own; a broken one
// answers -1 and the programs still load after it.
TEST(ScriptLoad, ProgramsFromAScript) {
    TestBundle b(
        {{"tint.vp", "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, vertex.color;\nEND\n"},
         {"show.fp", "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n"},
         {"bad.fp", "!!ARBfp1.0\nMOV result.color, ;\nEND\n"},
         {"script.txt",
          "v = load(\"tint\"); f = load(\"show\"); bad = load(\"bad\"); after = load(\"tint\");\n"
          "scene color(v > 0, f > 0, (bad == -1) && (after > 0));\n"}});
    HeadlessEngine h(b, 16, 16);
    RunUntilDone(h);
    EXPECT_TRUE(PixelNear(h.Read(), 5, 5, {255, 255, 255, 0}, 1));
    EXPECT_EQ(h.engine->vertexPrograms, 1);
    EXPECT_EQ(h.engine->fragmentPrograms, 1);
}

// Through the executable: a base name with no file is an unrecognised
// command; "deskop" writes desktop.tga beside the bundle; "loadfont" reloads.
TEST(ScriptLoad, MissingNamesAndTheGrabCommand) {
    TestBundle b({{"script.txt",
                   "scene color(0, 1, 0); scene loadfont; scene deskop; x = load(\"nothing\");\n"
                   "scene color(1, 0, 0);\n"}});
    std::string grab = b.root.path + "/grab.png";
    ProcessResult r =
        RunExecutable({"--headless", "--size", "24x16", "--until-done", "--grab", grab, b.bundlePath});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "script error\nunrecognized command: <nothing>\n");
    Frame f;
    ASSERT_TRUE(ReadImageFile(grab, &f));
    EXPECT_TRUE(PixelNear(f, 4, 4, {0, 255, 0, 255}));
    std::vector<uint8_t> tga = ReadBytes(b.root.path + "/desktop.tga");
    ASSERT_EQ(tga.size(), 18u + 24 * 16 * 4);
    EXPECT_EQ(tga[12], 24);
    EXPECT_EQ(tga[14], 16);
    EXPECT_EQ(tga[16], 32);
}

}  // namespace
