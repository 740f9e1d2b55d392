// The effect kinds' command matching, executed on a headless engine: the
// traps of first-contained matching, the conversions of the stored fields,
// the skybox's base names, and empty or out-of-range targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include "commands/dispatcher.h"
#include "commands/script_runner.h"

#include "effects/bloom.h"
#include "effects/flare.h"
#include "effects/glow.h"
#include "effects/particle.h"
#include "effects/skybox.h"
#include "effects/texgfx.h"
#include "effects/water.h"
#include "engine/engine.h"
#include "parser/command_ring.h"
#include "scene/light.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

// The keyword a word selects in a kind, or "" when none.
std::string Selects(uint8_t kind, const char* word) {
    int i = DispatchMatch(kind, word);
    return i < 0 ? "" : DispatchKeywords(kind)[i];
}

TEST(EffectKinds, WordsSelectTheFirstKeywordTheyContain) {
    const struct {
        uint8_t kind;
        const char* word;
        const char* keyword;
    } cases[] = {
        {kCmdFlare, "reset", "set"},      // "reset" contains "set": the lens type
        {kCmdFlare, "offset", "offset"},  // tried before "set", which it contains
        {kCmdFlare, "settype", "set"},
        {kCmdFramer, "total", "total"},
        {kCmdFramer, "totalkeys", "total"},  // the same operation as "total"
        {kCmdFramer, "rotate", "rotate"},
        {kCmdFramer, "rotation", "rotation"},  // does not contain "rotate"; both set the rotation
        {kCmdFramer, "restart", "start"},
        {kCmdParticle, "offset", "offset"},
        {kCmdParticle, "address", "add"},
        {kCmdRadio, "lmoangle", "lmoangle"},  // not "lmangle", which it does not contain
        {kCmdRadio, "polyodiv", "polyodiv"},
        {kCmdBloom, "fullscreen", "fullscreen"},
        {kCmdBloom, "offset", "offset"},
        {kCmdGlow, "numelems", "numelems"},
        {kCmdCSG, "object12", "object1"},
        {kCmdTexgfx, "fullsize", "size"},
        {kCmdWater, "sorttriangles", "sorttriangles"},
        {kCmdFluide, "update", "update"},
        {kCmdLight, "spotdirection", "direction"},
        {kCmdShadow, "Active", ""},  // case-sensitive
        {kCmdBlur, "colour", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Selects(c.kind, c.word), c.keyword) << int(c.kind) << " " << c.word;
    // A word of the skybox that is no keyword is a base name, not a keyword.
    EXPECT_EQ(Selects(kCmdSkybox, "mysky"), "");
    EXPECT_EQ(Selects(kCmdSkybox, "skysize"), "size");
}

class EffectCommands : public testing::Test {
protected:
    TestBundle bundle;
    HeadlessEngine h{bundle, 16, 16};
    cEngine* e = h.engine;
    cScriptRunner runner{e, "no-script.txt"};
    int Run(uint8_t kind, const char* word, float v0 = 0, float v1 = 0, float v2 = 0, float v3 = 0,
            float v4 = 0) {
        int64_t answer = -7;
        const int r = cScriptRunner::Dispatch(&runner, kind, word, &answer, v0, v1, v2, v3, v4);
        EXPECT_EQ(answer, 0) << "every command of the effect kinds answers 0";
        return r;
    }
};

TEST_F(EffectCommands, FlagAndIflagDifferForAHalf) {
    const int light = e->NewLight();
    ASSERT_GE(light, 0);
    EXPECT_EQ(Run(kCmdLight, "active", float(light), 0.5f), 0);
    EXPECT_EQ(e->lights[light]->enabled, 1);  // flag: anything but 0
    const int water = e->NewWater();
    ASSERT_GE(water, 0);
    EXPECT_EQ(Run(kCmdWater, "active", float(water), 0.5f), 0);
    EXPECT_EQ(e->waters[water]->active, 0);  // iflag: the truncated integer
    EXPECT_EQ(Run(kCmdWater, "active", float(water), -1.5f), 0);
    EXPECT_EQ(e->waters[water]->active, 1);
}

TEST_F(EffectCommands, StoredFieldsTakeTheTruncatedValue) {
    ASSERT_EQ(e->NewBloom(), 1);
    ASSERT_EQ(e->NewGlow(), 1);
    EXPECT_EQ(Run(kCmdBloom, "offset", 0, 2.9f), 0);
    EXPECT_EQ(e->bloom->spread, 2);
    EXPECT_EQ(Run(kCmdBloom, "numelems", 0, 3.7f), 0);
    EXPECT_EQ(e->bloom->passes, 3);
    EXPECT_EQ(Run(kCmdBloom, "settings", 0, 128, 4, 2.9f), 0);  // the spread is truncated by the bloom
    EXPECT_EQ(e->bloom->size, 128);
    EXPECT_EQ(e->bloom->spread, 2);
    EXPECT_EQ(Run(kCmdGlow, "offset", 0, -2.9f), 0);
    EXPECT_EQ(e->glow->spread, -2);
    EXPECT_EQ(Run(kCmdGlow, "numelems", 0, NAN), 0);
    EXPECT_EQ(e->glow->passes, INT32_MIN);  // the integer conversion of NaN
    // Values start at value 1 for the bloom: value 0 is ignored.
    EXPECT_EQ(Run(kCmdBloom, "color", 9, 0.1f, 0.2f, 0.3f, 0.4f), 0);
    EXPECT_FLOAT_EQ(e->bloom->threshold[0], 0.1f);
    EXPECT_FLOAT_EQ(e->bloom->threshold[3], 0.4f);
}

TEST_F(EffectCommands, AnyOtherSkyboxWordIsABaseName) {
    ASSERT_EQ(e->NewSkybox(), 1);
    EXPECT_EQ(Run(kCmdSkybox, "size", 500), 0);
    EXPECT_EQ(Run(kCmdSkybox, "mysky"), 1);  // no face "mysky_top": not recognised
    EXPECT_EQ(Run(kCmdSkybox, "anything at all"), 1);
}

TEST_F(EffectCommands, EmptyOrOutOfRangeTargetsAreHandledWithoutEffect) {
    const uint8_t kinds[] = {kCmdTexgfx, kCmdWater,  kCmdParticle, kCmdFlare,  kCmdLight,
                             kCmdSkybox, kCmdFramer, kCmdDeform,   kCmdRadio,  kCmdBloom,
                             kCmdBlur,   kCmdShadow, kCmdCSG,      kCmdFluide, kCmdGlow};
    const float slots[] = {0, 5, -1, 8, 198, 199, 1e10f, -1e10f, NAN, INFINITY};
    for (uint8_t kind : kinds) {
        std::vector<const char*> words = DispatchKeywords(kind);
        words.push_back("nokeyword");
        words.push_back("");
        for (float slot : slots)
            for (const char* word : words)
                EXPECT_EQ(Run(kind, word, slot, 1, 2, 3, 4), 0) << int(kind) << " " << word << " " << slot;
    }
    // Light slots end at 7: an existing light 0 is not reached by 8.
    const int light = e->NewLight();
    ASSERT_EQ(light, 0);
    EXPECT_EQ(Run(kCmdLight, "active", 8, 1), 0);
    EXPECT_EQ(e->lights[0]->enabled, 0);
    EXPECT_EQ(Run(kCmdLight, "nokeyword", 0), 1);  // a real target: the word now counts
}

// A clock that moves 20 ms at every reading, so every timed effect is due.
int64_t gSteps = 0;
int64_t SteppingClock() { return gSteps += 20; }

// A textured quad ahead of the camera, as an exporter writes it.
const char kQuad[] =
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

TEST_F(EffectCommands, ACubeMapIsRefusedWhereA2DTextureBelongs) {
    bundle.Write("quad.obj", kQuad);
    const int o = e->LoadObject("quad");
    ASSERT_GE(o, 0);
    Run(kCmdObject, "position", float(o), 0, 0, 5);
    Run(kCmdObject, "active", float(o), 1);
    const uint8_t white[4 * 4 * 3] = {255};
    const int flat = e->CreateTexture(white, 4, 4, GL_REPEAT, 3);
    const int cube = e->FindFreeTextureSlot();
    ASSERT_GT(flat, 0);
    ASSERT_EQ(e->CreateRenderTexture(cube, 1), 1);
    EXPECT_TRUE(e->HoldsCubeMap(cube));
    EXPECT_FALSE(e->Holds2DTexture(cube));
    EXPECT_EQ(e->GlTexture(cube), 0u);  // never bound as a 2D texture

    cObject* object = e->objects.Get(o);
    cFaceGroup& g = object->meshes[0].groups[0];
    EXPECT_EQ(object->SetTexture(cube), 0);
    EXPECT_EQ(object->SetTextureSlot(cube, 1), 0);
    EXPECT_EQ(object->SetGroupTexture(0, 0, cube), 0);
    EXPECT_EQ(g.baseTexture, 0);
    EXPECT_EQ(g.envMap, 0);
    EXPECT_EQ(object->SetTexture(flat), 1);  // a 2D texture is taken
    EXPECT_EQ(g.baseTexture, flat);

    const int t = e->NewTexgfx(o), f = e->NewFlare(), p = e->NewParticle();
    ASSERT_GE(t, 0);
    ASSERT_GE(f, 0);
    ASSERT_GE(p, 0);
    EXPECT_EQ(e->texgfxs[t]->SetTarget(1000 + cube), 0);
    EXPECT_EQ(e->texgfxs[t]->target, 0);
    EXPECT_EQ(e->texgfxs[t]->AddTexture(cube), 0);
    EXPECT_EQ(e->texgfxs[t]->frameCount, 0);
    EXPECT_EQ(e->flares[f]->AddTexture(cube), 0);
    EXPECT_EQ(e->flares[f]->textureCount, 0);
    EXPECT_EQ(e->particles[p]->SetTexture(cube), 0);
    EXPECT_EQ(e->particles[p]->texture, 0);

    // The same through the script's commands, then frames of every effect that
    // binds or copies into a 2D texture: no GL error on any of them.
    const float c = float(cube);
    Run(kCmdObject, "texture", float(o), c);
    Run(kCmdObject, "deftex", float(o), c, 2);
    Run(kCmdTexgfx, "target", float(t), 1000 + c);
    Run(kCmdTexgfx, "texture", float(t), c);
    Run(kCmdTexgfx, "texture", float(t), float(flat));
    Run(kCmdTexgfx, "change", float(t), 10);
    Run(kCmdTexgfx, "position", float(t), 0, 0, 0);
    Run(kCmdTexgfx, "active", float(t), 1);
    Run(kCmdFlare, "texture", float(f), c);
    Run(kCmdFlare, "size", float(f), 1);
    Run(kCmdFlare, "position", float(f), 0, 0, 5);
    Run(kCmdFlare, "active", float(f), 1);
    Run(kCmdParticle, "texture", float(p), c);
    Run(kCmdParticle, "position", float(p), 0, 0, 5);
    Run(kCmdParticle, "active", float(p), 1);
    EXPECT_EQ(g.baseTexture, flat);
    EXPECT_EQ(g.lightmap, 0);
    EXPECT_EQ(e->texgfxs[t]->frameCount, 1);
    e->clockFn = SteppingClock;
    h.MakeCurrent();
    while (glGetError() != GL_NO_ERROR) {}
    h.Frames(6);
    e->clockFn = nullptr;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(g.baseTexture, flat);  // the flipbook wrote its one 2D entry
}

}  // namespace
