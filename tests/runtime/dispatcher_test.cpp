// The dispatcher's keyword tables: their order, the first-contained rule, and
// a few commands executed on a headless engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/script_runner.h"
#include "effects/glow.h"
#include "engine/engine.h"
#include "parser/command_ring.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

// Copies the C strings into std::string so that EXPECT_EQ compares the keyword texts rather than
// pointer values.
std::vector<std::string> Strings(const std::vector<const char*>& words) {
    return std::vector<std::string>(words.begin(), words.end());
}

// One command kind paired with the keyword table it must have, in order; the order matters because
// matching takes the first keyword a word contains.
struct KindList {
    uint8_t kind;
    std::vector<std::string> words;
};

// Pins every kind's table word for word, so that reordering or renaming a keyword fails here
// before it changes which operation a script word selects.
TEST(Dispatcher, KeywordTablesKeepTheRequiredOrder) {
    const KindList lists[] = {
        {kCmdScene, {"start",   "stop",     "draw",    "fogrange", "fogcolor", "fov",      "clip",
                     "camera",  "color",    "fade",    "size",     "deskop",   "cleanup",  "loadfont",
                     "swaptex", "geometry", "wantfps", "setspin",  "spincam",  "position", "rotation",
                     "tfilter", "transp",   "keybd",   "speed",    "focus",    "collide",  "cubemap",
                     "shader",  "vprog",    "fprog",   "shadparm", "vpparm",   "fpparm"}},
        {kCmdObject,
         {"active",  "update",  "diffuse",  "ambient",  "specular", "blend",     "alpha",   "lighted",
          "smooth",  "fog",     "drawmode", "lmmode",   "envmode",  "bumplevel", "texture", "deftex",
          "mattex",  "matcolr", "matcolg",  "matcolb",  "matcola",  "cull",      "test",    "mask",
          "transp",  "tmode",   "range",    "position", "rotation", "scale",     "matrix",  "fixed",
          "lmreset", "vertex",  "x_value",  "y_value",  "z_value",  "x_array",   "y_array", "z_array",
          "shader",  "vprog",   "fprog"}},
        {kCmdDelete,
         {"cObject", "cShadow", "cBlur", "cGlow", "cBloom", "cCSG", "cLight", "cFlare", "cWater", "cFluide",
          "cTexgfx", "cParticle", "cSkybox", "cDeform", "cFramer", "cRadio", "all"}},
        {kCmdNew,
         {"cFramer", "cDeform", "cParticle", "cLight", "cFlare", "cWater", "cBloom", "cGlow", "cBlur",
          "cShadow", "cCSG", "cFluide", "cTexgfx", "cSkybox", "cRad"}},
        {kCmdStatus,
         {"cFramer", "cDeform", "cParticle", "cLight",   "cFlare",   "cWater",  "cFluide", "cBloom",
          "cGlow",   "cBlur",   "cShadow",   "cCSG",     "cTextgfx", "cSkybox", "cObject", "cObjPX",
          "cObjPY",  "cObjPZ",  "cObjRX",    "cObjRY",   "cObjRZ",   "cCamPX",  "cCamPY",  "cCamPZ",
          "cCamRX",  "cCamRY",  "cCamRZ",    "keystate", "selection"}},
        {kCmdTexgfx,
         {"active", "object", "shift", "size", "texture", "change", "position", "angle", "reflect",
          "target"}},
        {kCmdWater, {"active", "object", "speed", "wave", "coord", "sorttriangles"}},
        {kCmdParticle, {"active", "total", "rgb1",   "rgb2",   "size",     "test",    "blend",  "texture",
                        "life",   "dead",  "direct", "accel",  "radius",   "speed",   "volume", "casual",
                        "single", "space", "add",    "offset", "position", "rotation"}},
        {kCmdFlare,
         {"active", "test", "speed", "color", "size", "texture", "change", "position", "add", "offset",
          "lens", "set"}},
        {kCmdLight,
         {"active", "diffuse", "ambient", "specular", "position", "object", "exponent", "cutoff",
          "attenuation", "direction"}},
        {kCmdSkybox, {"active", "size", "rotation", "color"}},
        {kCmdFramer,
         {"active", "object", "speed", "loop", "start", "total", "totalkeys", "addkey", "frames", "move",
          "position", "rotate", "rotation", "trimangle", "trimpos", "freeangle"}},
        {kCmdDeform, {"active", "object", "speed", "spin", "position", "blend", "scale"}},
        {kCmdRadio,
         {"calc", "litpower", "lmsize", "scrsize", "lmangle", "lmoangle", "polydiv", "polyodiv", "darklevel",
          "lowshadow", "savemode", "texreset"}},
        {kCmdBloom, {"active", "color", "fullscreen", "settings", "numelems", "offset"}},
        {kCmdBlur, {"active", "color", "duration", "scale"}},
        {kCmdShadow, {"active", "color", "nolight", "volume"}},
        {kCmdCSG, {"active", "settings", "opmode", "object1", "object2"}},
        {kCmdFluide,
         {"active", "defobj", "speed", "duration", "wavetime", "waveweight", "addimpulse", "addperturb",
          "sortfaces", "update"}},
        {kCmdGlow, {"active", "color", "settings", "numelems", "offset"}},
    };
    // The kind is printed on failure so that a mismatching table can be told apart from the
    // others.
    for (const KindList& l : lists) EXPECT_EQ(Strings(DispatchKeywords(l.kind)), l.words) << int(l.kind);
    // The load kind and kind 30 have no keyword tables, so both give an empty list.
    EXPECT_TRUE(DispatchKeywords(kCmdLoad).empty());
    EXPECT_TRUE(DispatchKeywords(30).empty());
}

TEST(Dispatcher, TheFirstContainedKeywordDecides) {
    // Every keyword of the scene kind and the requests, as a word of its own,
    // goes to the first keyword of the table that it contains.
    for (uint8_t kind : {uint8_t(kCmdScene), uint8_t(kCmdDelete), uint8_t(kCmdNew), uint8_t(kCmdStatus)}) {
        std::vector<const char*> words = DispatchKeywords(kind);
        for (size_t i = 0; i < words.size(); i++) {
            // The scan from the start always stops by index i, because a word contains itself; for
            // the scene word "fogcolor" it stops at "fogcolor" (4) before "color" (8), which it
            // also contains.
            size_t first = 0;
            while (!std::strstr(words[i], words[first])) first++;
            // The dispatcher must agree with this brute-force scan for every keyword of these four
            // kinds.
            EXPECT_EQ(DispatchMatch(kind, words[i]), int(first)) << int(kind) << " " << words[i];
        }
    }
    // Words that are not keywords themselves, with the keyword they must select.
    const struct {
        uint8_t kind;
        const char* word;
        const char* keyword;  // nullptr: not recognised
    } cases[] = {
        {kCmdScene, "fogcolor", "fogcolor"},   {kCmdScene, "bigsize", "size"},
        {kCmdScene, "drawmode", "draw"},       {kCmdScene, "restart", "start"},
        {kCmdScene, "colour", nullptr},        {kCmdScene, "Color", nullptr},  // case-sensitive
        {kCmdScene, "fpparm", "fpparm"},       {kCmdScene, "transparent", "transp"},
        {kCmdObject, "transparent", "transp"}, {kCmdObject, "matcolg", "matcolg"},
        {kCmdObject, "testmask", "test"},      {kCmdNew, "cRadiosity", "cRad"},
        {kCmdDelete, "cRadiosity", "cRadio"},  {kCmdDelete, "everything_all", "all"},
        {kCmdStatus, "cTextgfx", "cTextgfx"},  {kCmdStatus, "cTexgfx", nullptr},
        {kCmdStatus, "cObjectPX", "cObject"},  {kCmdFlare, "reset", "set"},
        {kCmdFlare, "offset", "offset"},       {kCmdFramer, "totalkeys", "total"},
        {kCmdRadio, "lowshadow", "lowshadow"},
    };
    for (const auto& c : cases) {
        int i = DispatchMatch(c.kind, c.word);
        // An unrecognised word must give -1, never some other index.
        if (!c.keyword) {
            EXPECT_EQ(i, -1) << c.word;
            continue;
        }
        // ASSERT stops the case here so that a negative index is never used to read the table on
        // the next line.
        ASSERT_GE(i, 0) << c.word;
        EXPECT_STREQ(DispatchKeywords(c.kind)[i], c.keyword) << c.word;
    }
}

// Commands executed by the dispatcher on a real engine.
TEST(Dispatcher, ExecutesCommandsOnTheEngine) {
    // A 16 x 16 headless engine over a test bundle, so that commands run against a real engine and
    // its slots.
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16);
    cEngine* e = h.engine;
    cScriptRunner runner(e, "no-script.txt");  // idle: only its engine is used
    // -7 is reset before every command, so an answer check shows that the dispatcher wrote the
    // value and did not leave an earlier one.
    int64_t answer = -7;
    // Values the caller leaves out are 0; the result is Dispatch's return, which is 0 when the
    // command was handled and 1 when its word was not recognised.
    auto run = [&](uint8_t kind, const char* word, float v0 = 0, float v1 = 0, float v2 = 0, float v3 = 0,
                   float v4 = 0) {
        answer = -7;
        return cScriptRunner::Dispatch(&runner, kind, word, &answer, v0, v1, v2, v3, v4);
    };

    // The values 0.25, 0.5 and 1 become the red, green and blue of the clear colour.
    EXPECT_EQ(run(kCmdScene, "color", 0.25f, 0.5f, 1), 0);
    EXPECT_EQ(answer, 0);
    EXPECT_FLOAT_EQ(e->clearColor[1], 0.5f);
    EXPECT_FLOAT_EQ(e->clearColor[3], 0);               // alpha 0 from scripts
    // The camera x is expected to be -1 for the value 1, so x is negated, while z keeps its 3.
    EXPECT_EQ(run(kCmdScene, "position", 1, 2, 3), 0);  // the scene's position moves the camera
    EXPECT_FLOAT_EQ(e->cameraPosition.x, -1);
    EXPECT_FLOAT_EQ(e->cameraPosition.z, 3);
    // An unknown scene word returns 1 and still writes 0 to the answer.
    EXPECT_EQ(run(kCmdScene, "nothing"), 1);
    EXPECT_EQ(answer, 0);

    // Instance kinds: an empty slot is handled without looking at the word.
    EXPECT_EQ(run(kCmdObject, "anything", 5), 0);
    // A slot of 1e10 is far past any slot and is treated like an empty one.
    EXPECT_EQ(run(kCmdObject, "anything", 1e10f), 0);
    EXPECT_EQ(run(kCmdLight, "anything", 8), 0);
    EXPECT_EQ(run(kCmdGlow, "anything"), 0);
    // Kind 30 has no table, and the command is reported as handled.
    EXPECT_EQ(run(30, "anything"), 0);  // kinds without commands

    // A missing model file still yields a slot, which the following checks rely on.
    int o = e->LoadObject("nomodel");
    ASSERT_GE(o, 0);
    // Once the slot holds an object, the word is matched, and an unknown one now returns 1.
    EXPECT_EQ(run(kCmdObject, "anything", float(o)), 1);
    // An iflag truncates 0.5 to the integer 0, unlike a flag, which takes any nonzero value as on.
    EXPECT_EQ(run(kCmdObject, "active", float(o), 0.5f), 0);
    EXPECT_EQ(e->objects[o]->active, 0);  // iflag
    EXPECT_EQ(run(kCmdObject, "active", float(o), 1), 0);
    EXPECT_EQ(e->objects[o]->active, 1);
    // The object has no mesh, so even the extreme index range writes nothing and returns 0.
    EXPECT_EQ(run(kCmdObject, "x_array", float(o), -2147483648.0f, 2147483647.0f, 1), 0);  // no mesh: nothing
    // The status of an object slot answers 1 when the slot is occupied and 0 when it is empty.
    EXPECT_EQ(run(kCmdStatus, "cObject", float(o)), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(run(kCmdStatus, "cObject", 150), 0);
    EXPECT_EQ(answer, 0);  // empty slot

    // Requests and their answers.
    EXPECT_EQ(run(kCmdNew, "cGlow", -1), 0);
    // The first `new` of the glow answers 1; the second answers 0 because a glow already exists.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(run(kCmdNew, "cGlow", -1), 0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(run(kCmdStatus, "cGlow"), 0);
    // The glow's status answers its active field.
    EXPECT_EQ(answer, e->glow->active);
    EXPECT_EQ(run(kCmdDelete, "cGlow"), 0);
    // Deleting answers 1, and deleting the empty object slot 150 answers 1 as well.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(run(kCmdDelete, "cObject", 150), 0);
    EXPECT_EQ(answer, 1);
    // "cRadiosity" contains "cRad", the last word of the `new` table, and the request answers 1.
    EXPECT_EQ(run(kCmdNew, "cRadiosity", -1), 0);
    EXPECT_EQ(answer, 1);
    // Asking for the key last pressed answers 1.
    EXPECT_EQ(run(kCmdStatus, "keystate", float(e->lastKey)), 0);
    EXPECT_EQ(answer, 1);
    // The status table spells this name "cTextgfx", so "cTexgfx" is not recognised and returns 1.
    EXPECT_EQ(run(kCmdStatus, "cTexgfx", 0), 1);
    // Loading a base name with no file behind it returns 1.
    EXPECT_EQ(run(kCmdLoad, "nosuchfile"), 1);
    // A one-triangle OBJ file; loading it by the base name "model" answers the slot of the new
    // object.
    bundle.Write("model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    EXPECT_EQ(run(kCmdLoad, "model", 5), 0);
    EXPECT_GE(answer, 0);
    EXPECT_NE(e->objects[int(answer)], nullptr);

    // Vertex words write the first mesh only at indices inside it, whatever
    // the script's values (negative, huge, NaN, an empty range).
    const float slot = float(answer);
    // The object and its first mesh are read through the slot that the load answered.
    cObject* model = e->objects[int(answer)];
    ASSERT_GT(model->meshCount, 0);
    cMesh& mesh = model->meshes[0];
    ASSERT_GT(mesh.vertexCount, 0);
    const int n = mesh.vertexCount;
    // Every vertex of the mesh gets x = 7 even though the range starts far below 0 and ends far
    // past n.
    EXPECT_EQ(run(kCmdObject, "x_array", slot, -1e10f, 1e9f, 7), 0);  // from -2147483648: no long loop
    // The range 2 to 1 is empty, so no z becomes 9; the loop below checks this.
    EXPECT_EQ(run(kCmdObject, "z_array", slot, 2, 1, 9), 0);          // empty range
    // Vertex 0 becomes (7, 2, 3); its x is the same 7 that x_array wrote.
    EXPECT_EQ(run(kCmdObject, "vertex", slot, 0, 7, 2, 3), 0);
    // A snapshot of the positions, taken so that the out-of-range writes that follow can be shown
    // to change nothing.
    std::vector<Vec3> before(mesh.positions, mesh.positions + n);
    // Each index lies outside 0 to n - 1 or is NaN, so none of these writes may touch the mesh or
    // memory past it.
    for (float index : {-1.0f, float(n), 1e10f, NAN, -2147483648.0f}) {
        EXPECT_EQ(run(kCmdObject, "vertex", slot, index, 5, 5, 5), 0);
        EXPECT_EQ(run(kCmdObject, "y_value", slot, index, 5), 0);
    }
    // Every x stays 7, no z is 9, and every y equals its snapshot value.
    for (int i = 0; i < n; i++) {
        EXPECT_FLOAT_EQ(mesh.positions[i].x, 7) << i;
        EXPECT_NE(mesh.positions[i].z, 9) << i;
        EXPECT_FLOAT_EQ(mesh.positions[i].y, before[i].y) << i;
    }
    // Vertex 0 still holds the y and z that the vertex command wrote above.
    EXPECT_FLOAT_EQ(mesh.positions[0].y, 2);
    EXPECT_FLOAT_EQ(mesh.positions[0].z, 3);
}

}  // namespace
