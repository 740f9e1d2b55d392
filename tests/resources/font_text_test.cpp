// The bitmap font on a headless context: the project's font loaded at start,
// the statistics text, glyph placement, kerning and damaged or missing files.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "helpers.h"
#include "resources/font_file.h"
#include "shell/host.h"
#include "support/headless.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// A glyph file: header, one glyph block, one kerning block.
Bytes FontFile(const std::vector<std::array<int, 8>>& glyphs, const std::vector<std::array<int, 3>>& pairs) {
    Bytes out = {'F', 'N', 'T', 1};
    Bytes g, k;
    for (const auto& q : glyphs) {
        for (int v : q) Put16(g, v);
        Put16(g, 0);
    }
    for (const auto& p : pairs)
        for (int v : p) Put16(k, v);
    for (auto block : {std::make_pair(4, g), std::make_pair(5, k)}) {
        out.push_back(static_cast<uint8_t>(block.first));
        uint32_t size = static_cast<uint32_t>(block.second.size() + 4);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
        out.insert(out.end(), block.second.begin(), block.second.end());
    }
    return out;
}

// A 256 x 256 font image: the top-left 16 x 16 block white, the next one grey.
bool WriteBlockFontImage(const std::string& path) {
    FIBITMAP* dib = FreeImage_Allocate(256, 256, 24);
    for (int y = 0; y < 256; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, 255 - y);  // y counted from the top
        for (int x = 0; x < 256; ++x) {
            BYTE v = (y < 16 && x < 16) ? 255 : (y < 16 && x < 32) ? 128 : 0;
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
        }
    }
    bool ok = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0);  // read by its signature
    FreeImage_Unload(dib);
    return ok;
}

// Pixel coordinates, y down, as the overlays draw text; no blending.
Frame DrawTextOnBlack(cEngine* e, const char* text, int w, int h, float x = 0, float y = 0, float z = 0) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_BLEND, GL_FOG, GL_ALPHA_TEST})
        glDisable(cap);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    e->DrawText(text, x, y, z, 1, 1, 1, 1, 1, 1);
    return ReadColourBuffer(w, h);
}

// Red of pixel (x, y) with y counted from the top.
int RedAt(const Frame& f, int x, int yDown) { return f.At(x, f.height - 1 - yDown)[0]; }

// Glyphs 'A' and 'V' both the white block, 'B' the grey one; "AV" kerned by -6.
void WriteTestFont(const TestBundle& b, bool withImage = true) {
    if (withImage) {
        ASSERT_TRUE(WriteBlockFontImage(b.resourceDir + "font.jpg"));
    }
    Bytes fnt = FontFile(
        {{'A', 0, 0, 16, 16, 0, 0, 20}, {'V', 0, 0, 16, 16, 0, 0, 20}, {'B', 16, 0, 16, 16, 2, 3, 18}},
        {{'A', 'V', -6}});
    b.WriteBytes("font.fnt", fnt.data(), fnt.size());
}

TEST(FontText, GlyphsAreCutFromTheImageTopDown) {
    TestBundle b;
    cFreeImageScope fi;
    WriteTestFont(b);
    HeadlessEngine h(b, 64, 64);
    cEngine* e = h.engine;
    ASSERT_EQ(e->fontLoaded, 1);
    ASSERT_EQ(e->glyphCount, 3);
    ASSERT_EQ(e->kerningCount, 1);

    Frame f = DrawTextOnBlack(e, "A", 64, 64);
    EXPECT_GT(RedAt(f, 1, 1), 250);
    EXPECT_GT(RedAt(f, 14, 14), 250);
    EXPECT_LT(RedAt(f, 17, 8), 5);
    EXPECT_LT(RedAt(f, 8, 17), 5);
    // Offsets move the quad: 'B' at (2, 3), grey.
    f = DrawTextOnBlack(e, "B", 64, 64);
    EXPECT_LT(RedAt(f, 1, 8), 5);
    EXPECT_NEAR(RedAt(f, 3, 4), 128, 2);
    EXPECT_NEAR(RedAt(f, 15, 16), 128, 2);
    EXPECT_LT(RedAt(f, 8, 1), 5);
}

TEST(FontText, DepthCountsTwiceAndNoDepthIsTooFar) {
    TestBundle b;
    cFreeImageScope fi;
    WriteTestFont(b);
    HeadlessEngine h(b, 32, 32);
    cEngine* e = h.engine;
    ASSERT_EQ(e->fontLoaded, 1);
    // The projection keeps depths -20 to 20: z and its integer part add up.
    const struct {
        float z;
        bool shown;
    } depths[] = {{5.7f, true}, {9.9f, true}, {10.5f, false}, {-9.9f, true}, {-10.5f, false}};
    for (const auto& d : depths) {
        const Frame f = DrawTextOnBlack(e, "A", 32, 32, 0, 0, d.z);
        EXPECT_EQ(RedAt(f, 8, 8) > 250, d.shown) << d.z;
    }
    // Depths beyond every integer (a script's position far away, NaN) draw
    // nothing to see and still count their quads.
    const float inf = std::numeric_limits<float>::infinity();
    for (float z : {1e11f, -1e11f, 1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        const int before = e->polygonCount;
        const Frame f = DrawTextOnBlack(e, "AB", 32, 32, 0, 0, z);
        EXPECT_EQ(e->polygonCount, before + 4) << z;
        EXPECT_LT(RedAt(f, 8, 8), 5) << z;
    }
}

TEST(FontText, KerningNarrowsAPair) {
    TestBundle b;
    cFreeImageScope fi;
    WriteTestFont(b);
    HeadlessEngine h(b, 64, 64);
    cEngine* e = h.engine;
    // "VA" is not kerned: the second glyph starts at 20. "AV" starts it at 14.
    Frame va = DrawTextOnBlack(e, "VA", 64, 64);
    EXPECT_GT(RedAt(va, 34, 8), 250);
    EXPECT_LT(RedAt(va, 18, 8), 5);
    Frame av = DrawTextOnBlack(e, "AV", 64, 64);
    EXPECT_GT(RedAt(av, 15, 8), 250);
    EXPECT_GT(RedAt(av, 27, 8), 250);
    EXPECT_LT(RedAt(av, 31, 8), 5);

    struct Case {
        const char* text;
        int polygons;
    } cases[] = {{"", 0}, {"A", 2}, {"AVB", 6}, {"A?V", 4}, {"\xC1\xFF", 0}};
    for (const Case& c : cases) {
        e->polygonCount = 0;
        DrawTextOnBlack(e, c.text, 64, 64);
        EXPECT_EQ(e->polygonCount, c.polygons) << c.text;
    }
    // A byte without a glyph does not move the pen: "A?V" draws V at 20.
    Frame skipped = DrawTextOnBlack(e, "A?V", 64, 64);
    EXPECT_GT(RedAt(skipped, 34, 8), 250);
}

// DrawTextOrtho: pixel coordinates with y down over the view; both matrix
// stacks, the matrix mode and the depth state are as before afterwards.
TEST(FontText, OrthoTextKeepsTheCallersState) {
    TestBundle b;
    cFreeImageScope fi;
    WriteTestFont(b);
    HeadlessEngine h(b, 64, 64);
    cEngine* e = h.engine;
    e->viewWidth = e->viewHeight = 64;
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_ONE, GL_ZERO);
    glMatrixMode(GL_MODELVIEW);
    GLint modelview = 0, projection = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);

    e->DrawTextOrtho("A", 20, 10, 0, 1, 1, 1, 1, 1);
    Frame f = ReadColourBuffer(64, 64);
    EXPECT_GT(RedAt(f, 21, 11), 250) << SaveFrame(f, FailureImagePath());
    EXPECT_GT(RedAt(f, 34, 24), 250);
    EXPECT_LT(RedAt(f, 18, 11), 5);
    EXPECT_LT(RedAt(f, 21, 8), 5);

    GLint mode = 0, modelviewAfter = 0, projectionAfter = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewAfter);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionAfter);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(modelviewAfter, modelview);
    EXPECT_EQ(projectionAfter, projection);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// No font image: nothing is drawn, whatever slot 0 holds; no glyph file: the same.
TEST(FontText, MissingFontDrawsNothing) {
    TestBundle b;
    cFreeImageScope fi;
    WriteTestFont(b, false);
    ASSERT_TRUE(WriteBlockFontImage(b.resourceDir + "other.png"));
    HeadlessEngine h(b, 64, 64);
    cEngine* e = h.engine;
    EXPECT_EQ(e->fontLoaded, 0);
    EXPECT_EQ(e->glyphCount, 3);
    int other = e->LoadTexture("other", GL_REPEAT);
    EXPECT_GT(other, 0);
    e->polygonCount = 0;
    Frame f = DrawTextOnBlack(e, "AV", 64, 64);
    EXPECT_EQ(e->polygonCount, 0);
    EXPECT_TRUE(AllPixelsNear(f, {0, 0, 0, 255}, 0));

    // "loadfont" once the image exists loads it and keeps the other texture.
    ASSERT_TRUE(WriteBlockFontImage(b.resourceDir + "font.jpg"));
    e->LoadFont("font.jpg", "font.fnt");
    EXPECT_EQ(e->fontLoaded, 1);
    EXPECT_EQ(e->fontTexture, 0);
    EXPECT_EQ(e->textures[other].used, 1);
    f = DrawTextOnBlack(e, "A", 64, 64);
    EXPECT_GT(RedAt(f, 4, 4), 250);

    // A glyph file that is gone leaves no records; the text draws nothing.
    std::remove((b.resourceDir + "font.fnt").c_str());
    e->LoadFont("font.jpg", "font.fnt");
    EXPECT_EQ(e->glyphCount, 0);
    EXPECT_EQ(e->glyphs, nullptr);
    e->polygonCount = 0;
    DrawTextOnBlack(e, "A", 64, 64);
    EXPECT_EQ(e->polygonCount, 0);
}

// Damaged glyph files at start-up keep the whole records before the damage.
TEST(FontText, DamagedGlyphFilesLoadCleanly) {
    Bytes whole = FontFile({{'A', 0, 0, 16, 16, 0, 0, 20}, {'V', 0, 0, 16, 16, 0, 0, 20}}, {{'A', 'V', -6}});
    struct Case {
        const char* what;
        Bytes file;
        int glyphs, pairs;
    } cases[] = {
        {"cut in the kerning block", Bytes(whole.begin(), whole.end() - 3), 2, 0},
        {"cut in the second glyph", Bytes(whole.begin(), whole.begin() + 9 + 18 + 5), 1, 0},
        {"size below 4", Bytes{'F', 'N', 'T', 1, 4, 3, 0, 0, 0, 1, 2, 3}, 0, 0},
        {"random bytes", Bytes(300, 0xEE), 0, 0},
    };
    cFreeImageScope fi;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBundle b;
        ASSERT_TRUE(WriteBlockFontImage(b.resourceDir + "font.jpg"));
        b.WriteBytes("font.fnt", c.file.data(), c.file.size());
        HeadlessEngine h(b, 32, 32, false);
        ASSERT_TRUE(h.engine);
        EXPECT_EQ(h.engine->glyphCount, c.glyphs);
        EXPECT_EQ(h.engine->kerningCount, c.pairs);
        DrawTextOnBlack(h.engine, "AVAV", 32, 32);
    }
}

// The statistics text is drawn white near (10, 10) while statistics are on.
TEST(FontText, StatisticsTextOnlyWhileOn) {
    TestBundle b;
    cFreeImageScope fi;
    RunProgram({std::string(MORVANE_BUILD_DIR) + "/tools/fontgen/fontgen", b.resourceDir});
    HeadlessEngine h(b, 128, 64);
    cEngine* e = h.engine;
    ASSERT_EQ(e->fontLoaded, 1);
    ASSERT_EQ(e->glyphCount, 95);
    EXPECT_GT(e->kerningCount, 0);

    auto brightest = [](const Frame& f, int x0, int x1, int y0Down, int y1Down) {
        int best = 0;
        for (int y = y0Down; y < y1Down; ++y)
            for (int x = x0; x < x1; ++x) {
                auto p = f.At(x, f.height - 1 - y);
                int m = std::min({p[0], p[1], p[2]});
                best = std::max(best, m);
            }
        return best;
    };
    e->showStatistics = 0;  // the start-up settings switch it on
    h.Frames(2);
    Frame off = h.Read();
    EXPECT_EQ(brightest(off, 0, 128, 0, 64), 0) << SaveFrame(off, FailureImagePath());

    e->showStatistics = 1;
    h.Frames(2);
    Frame on = h.Read();
    EXPECT_GT(brightest(on, 8, 60, 8, 30), 200) << SaveFrame(on, FailureImagePath());
    EXPECT_LT(brightest(on, 0, 128, 32, 64), 20);  // nothing below the text line
    EXPECT_LT(brightest(on, 0, 8, 0, 64), 20);     // nothing left of x = 8

    e->showStatistics = 0;
    h.Frames(2);
    EXPECT_EQ(brightest(h.Read(), 0, 128, 0, 64), 0);
}

// The statistics text over a light clear colour adds its glyphs to it and
// lets it through between them, whatever state the pass before left: the
// same picture after each.
TEST(FontText, StatisticsTextAddsToTheSceneWhateverStateWasLeft) {
    TestBundle b;
    cFreeImageScope fi;
    RunProgram({std::string(MORVANE_BUILD_DIR) + "/tools/fontgen/fontgen", b.resourceDir});
    HeadlessEngine h(b, 160, 40);
    cEngine* e = h.engine;
    ASSERT_EQ(e->fontLoaded, 1);
    auto draw = [&](const std::function<void()>& leave, bool text) {
        glViewport(0, 0, 160, 40);
        glClearColor(0.6f, 0.6f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        leave();
        if (text) {
            e->polygonCount = 0;
            e->fps = 1;
            e->BeginTextOverlay();
            e->DrawStatistics();
            e->EndTextOverlay();
        }
        return ReadColourBuffer(160, 40);
    };
    const struct {
        const char* what;
        std::function<void()> leave;
    } states[] = {
        {"the additive pass's blend function", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE); }},
        {"an alpha blend function and texturing off, as a fade leaves them",
         [] {
             glEnable(GL_BLEND);
             glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
             glDisable(GL_TEXTURE_2D);
         }},
        {"blending off, replacing",
         [] {
             glDisable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ZERO);
         }},
        {"unit 0 combining, lighting and fog on, a colour",
         [] {
             glActiveTexture(GL_TEXTURE0);
             glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
             glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB);
             glEnable(GL_LIGHTING);
             glEnable(GL_FOG);
             glColor4f(0.2f, 0.9f, 0.4f, 0.3f);
         }},
    };
    const Frame bare = draw([] {}, false);
    const Frame first = draw(states[0].leave, true);
    int darker = 0, brighter = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x)
            for (int k = 0; k < 3; ++k) {
                const int d = first.At(x, y)[k] - bare.At(x, y)[k];
                darker += d < -2;
                brighter += d > 40;
            }
    EXPECT_EQ(darker, 0) << "the glyphs' background hides the scene: "
                         << SaveFrame(first, FailureImagePath());
    EXPECT_GT(brighter, 20) << "no glyphs";
    for (const auto& s : states) {
        const Frame f = draw(s.leave, true);
        int differ = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 160; ++x)
                for (int k = 0; k < 3; ++k) differ += std::abs(f.At(x, y)[k] - first.At(x, y)[k]) > 2;
        EXPECT_EQ(differ, 0) << "after " << s.what << ": " << SaveFrame(f, FailureImagePath());
    }
}

}  // namespace
