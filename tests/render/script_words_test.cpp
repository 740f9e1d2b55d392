// Every word of the object kind through a real script: a bundle with a cube
// model, an image and two programs, the engine started as the shell starts
// it, frames run until the script is done, then the state the word left.
// A program id from the script's load is some id other than the built-ins'.
#include <epoxy/gl.h>
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "scene/object.h"
#include "shell/host.h"
#include "shell/view.h"
#include "support/headless.h"

namespace {

// A cube with corners at +-1 as OBJ text: eight positions, eight texture coordinates and twelve
// triangles, two per side, each corner paired with the texture coordinate of the same index. Its
// +x extent of 1 is what the scale and matrix cases compare against, and no position is 5 or 9,
// which the out-of-range vertex case relies on.
const char kCubeObj[] =
    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 6/6 5/5 8/8\nf 6/6 8/8 7/7\nf 2/2 6/6 7/7\nf 2/2 7/7 3/3\n"
    "f 5/5 1/1 4/4\nf 5/5 4/4 8/8\nf 4/4 3/3 7/7\nf 4/4 7/7 8/8\nf 5/5 6/6 2/2\nf 5/5 2/2 1/1\n";
// The smallest ARB vertex and fragment programs, passing position and colour through; the cases
// check only the ids they load under.
const char kVertexProgram[] = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
const char kFragmentProgram[] = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";

// What each check receives: the started engine, the object in slot 0 and the slot found for the
// stone image.
struct WordRun {
    cEngine* engine;
    cObject* o;
    int texture;  // slot of "stone"
    const cFaceGroup& G() const { return o->meshes[0].groups[0]; }
};

struct WordCase {
    const char* lines;  // after: o = load("box"); t = load("stone"); vp = load("wave"); fp = load("tint");
    std::function<void(const WordRun&)> check;
};

// Test name from the statements: "object o tmode(-1, 6);" gives "tmode_m1_6";
// '-' becomes 'm', '.' 'p', any other run of non-alphanumerics one '_'.
std::string WordCaseName(const WordCase& c) {
    // Every "object o " prefix is removed first, 9 characters each, so "object o texture(255);
    // object o texture(-1);" becomes "texture(255); texture(-1);" and then
    // "texture_255_texture_m1": the run of ")", ";" and " " collapses into one '_', and the
    // trailing one is dropped.
    std::string text = c.lines, name;
    for (size_t at; (at = text.find("object o ")) != std::string::npos;) text.erase(at, 9);
    for (char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')
            name += ch;
        else if (ch == '-')
            name += 'm';
        else if (ch == '.')
            name += 'p';
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// Binary mode writes the text byte for byte, with no newline translation.
void Write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

class ScriptWordsTest : public testing::Test {
public:
    // Keeps a reference, which stays valid because every case lives in the static kWords array.
    explicit ScriptWordsTest(const WordCase& c) : wordCase(c) {}
    void TestBody() override;

protected:
    const WordCase& wordCase;
    std::string dir, bundle, res;
    cHost* host = nullptr;

    void SetUp() override {
        char pattern[] = "/tmp/morvane_words_XXXXXX";
        dir = mkdtemp(pattern);
        bundle = dir + "/Words.app";
        res = bundle + "/Contents/Resources/";
        std::system(("mkdir -p '" + res + "'").c_str());
        Write(res + "box.obj", kCubeObj);
        Write(res + "wave.vp", kVertexProgram);
        Write(res + "tint.fp", kFragmentProgram);
        // A blank 4 x 4 image is enough: the checks compare texture slots, never texels.
        FIBITMAP* bmp = FreeImage_Allocate(4, 4, 24);
        FreeImage_Save(FIF_PNG, bmp, (res + "stone.png").c_str(), 0);
        FreeImage_Unload(bmp);
        cHostOptions options;
        options.width = options.height = 64;
        std::string error;
        // Only the host is opened here; the engine is started in TestBody, after the script has
        // been written into the bundle.
        host = OpenEglHost(options, &error);
        ASSERT_NE(host, nullptr) << error;
    }
    void TearDown() override {
        // The view is torn down only when theEngine is set, and before the host is closed.
        if (theEngine) TeardownView(host);
        CloseHost(host);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
};

// The word leaves its state.
void ScriptWordsTest::TestBody() {
    const WordCase& c = wordCase;
    // Every script loads the four resources by base name, switches object o on, and then runs the
    // case's own words; o and t are the names the cases use.
    Write(res + "script.txt", std::string("o = load(\"box\");\nt = load(\"stone\");\nvp = load(\"wave\");\n"
                                          "fp = load(\"tint\");\nobject o active(1);\n") +
                                  c.lines + "\n");
    cEngine* e = InitOpenGL(host, bundle.c_str());
    // The ring drains at most once per 10 ms.
    HangGuard guard("the word's script");
    // Each pass gives the engine one timer tick and sleeps a millisecond, until the script reports
    // done or the guard's time runs out; the assertion below tells the two apart.
    while (!e->ScriptDone() && !guard.Passed()) {
        RenderTimer(host);
        usleep(1000);
    }
    ASSERT_TRUE(e->ScriptDone()) << c.lines;
    RenderTimer(host);
    // The cube was the script's first load and is expected in object slot 0.
    cObject* o = e->objects.Get(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->meshCount, 1) << "the cube did not load";
    int texture = 0;
    // Texture slots are searched from 1 for a name containing "stone", so 0 is left to mean not
    // found.
    for (int s = 1; s < kMaxTextures; s++)
        if (e->textures[s].used && std::string(e->textures[s].name).find("stone") != std::string::npos)
            texture = s;
    ASSERT_NE(texture, 0);
    WordRun run = {e, o, texture};
    c.check(run);
}

// Each case's words run after the shared preamble, so o is already active and keeps the loaded
// cube's settings for anything the case does not set.
const WordCase kWords[] = {
    {"object o update;", [](const WordRun& r) { EXPECT_EQ(r.o->active, 1); }},
    {"object o active(0.5);", [](const WordRun& r) { EXPECT_EQ(r.o->active, 0); }},
    {"object o diffuse(0.1, 0.2, 0.3);",
     [](const WordRun& r) {
         EXPECT_FLOAT_EQ(r.G().diffuse[0], 0.1f);
         EXPECT_FLOAT_EQ(r.G().diffuse[2], 0.3f);
     }},
    {"object o ambient(0.4, 0.5, 0.6);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.G().ambient[1], 0.5f); }},
    {"object o specular(0.7, 0.8, 0.9);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.G().specular[2], 0.9f); }},
    {"object o blend(0.5);",
     [](const WordRun& r) {
         // blend(0.5) is expected to set the group's alpha and mark both the group and the object
         // transparent; the next case expects alpha(0) to clear the object's mark.
         EXPECT_FLOAT_EQ(r.G().diffuse[3], 0.5f);
         EXPECT_EQ(r.G().transparent, 1);
         EXPECT_EQ(r.o->hasTransparent, 1);
     }},
    {"object o blend(0.5); object o alpha(0);", [](const WordRun& r) { EXPECT_EQ(r.o->hasTransparent, 0); }},
    {"object o lighted(1);", [](const WordRun& r) { EXPECT_EQ(r.o->unlit, 0); }},
    {"object o smooth(0);", [](const WordRun& r) { EXPECT_EQ(r.o->smooth, 0); }},
    {"object o fog(0);", [](const WordRun& r) { EXPECT_EQ(r.o->fog, 0); }},
    {"object o drawmode(0);", [](const WordRun& r) { EXPECT_EQ(r.o->primitive, GL_LINES); }},
    {"object o lmmode(1);", [](const WordRun& r) { EXPECT_EQ(r.o->lmMode, 1); }},
    {"object o envmode(0);", [](const WordRun& r) { EXPECT_EQ(r.o->envMode, 0); }},
    {"object o bumplevel(0.02);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.o->bumpLevel, 0.02f); }},
    {"object o texture(t);", [](const WordRun& r) { EXPECT_EQ(r.G().baseTexture, r.texture); }},
    {"object o texture(255); object o texture(-1);",
     [](const WordRun& r) { EXPECT_EQ(r.G().baseTexture, 0); }},
    {"object o deftex(t, 1);", [](const WordRun& r) { EXPECT_EQ(r.G().envMap, r.texture); }},
    {"object o deftex(t, 2);", [](const WordRun& r) { EXPECT_EQ(r.G().lightmap, r.texture); }},
    {"object o deftex(t, 3);",
     [](const WordRun& r) {
         EXPECT_EQ(r.G().bumpTexture, r.texture);
         EXPECT_EQ(r.G().bumpInverse, 0);
     }},
    {"object o deftex(t, 4);", [](const WordRun& r) { EXPECT_EQ(r.G().normalMap, r.texture); }},
    {"object o mattex(0, 0, t);", [](const WordRun& r) { EXPECT_EQ(r.G().baseTexture, r.texture); }},
    {"object o mattex(0, 1, t); object o mattex(-1, 0, t);",
     [](const WordRun& r) { EXPECT_EQ(r.G().baseTexture, 0); }},
    {"object o matcolr(0, 0, 0.25);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.G().diffuse[0], 0.25f); }},
    {"object o matcolg(0, 0, 0.25);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.G().diffuse[1], 0.25f); }},
    {"object o matcolb(0, 0, 0.25);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.G().diffuse[2], 0.25f); }},
    {"object o matcola(0, 0, 0.25);",
     [](const WordRun& r) {
         EXPECT_FLOAT_EQ(r.G().diffuse[3], 0.25f);
         EXPECT_EQ(r.G().transparent, 1);
     }},
    {"object o diffuse(0.5, 0.5, 0.5); object o matcolr(0, -1, 0.25); object o matcolr(-5, 0, 0.25);",
     [](const WordRun& r) { EXPECT_FLOAT_EQ(r.G().diffuse[0], 0.5f); }},
    {"object o cull(0);",
     [](const WordRun& r) {
         // cull(0) is expected to switch test off and store 2 as the winding, a value that is
         // neither GL_CW nor GL_CCW.
         EXPECT_EQ(r.o->test, 0);
         EXPECT_EQ(r.o->frontFace, 2);
     }},
    {"object o cull(1);", [](const WordRun& r) { EXPECT_EQ(r.o->frontFace, GL_CW); }},
    {"object o test(0);", [](const WordRun& r) { EXPECT_EQ(r.o->test, 0); }},
    {"object o mask(0);", [](const WordRun& r) { EXPECT_EQ(r.o->depthMask, 0); }},
    {"object o transp(1);", [](const WordRun& r) { EXPECT_EQ(r.o->alphaTest, 1); }},
    {"object o tmode(-1, 6);", [](const WordRun& r) { EXPECT_EQ(r.o->meshes[0].blendMode, 6); }},
    {"object o tmode(0, 3); object o tmode(0, 9); object o tmode(-2, 4); object o tmode(7, 5);",
     [](const WordRun& r) { EXPECT_EQ(r.o->meshes[0].blendMode, 3); }},
    {"object o range(1, 2, 3);", [](const WordRun& r) { EXPECT_EQ(r.o->deform, -1); }},
    {"object o position(1, 2, 3);",
     [](const WordRun& r) {
         // The z argument is stored negated, both in position and in the matrix's translation
         // column: 3 becomes -3 at matrix[14].
         EXPECT_FLOAT_EQ(r.o->position.z, -3);
         EXPECT_FLOAT_EQ(r.o->matrix[14], -3);
     }},
    {"object o rotation(0, 0, 45);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.o->rotation.z, -45); }},
    {"object o scale(2);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.o->localBox[1].x, 2); }},
    {"object o matrix(1, 2, 3, 4);",
     [](const WordRun& r) {
         // matrix(1, 2, 3, 4) is expected to turn on the draw-time scale with a z scale of 4,
         // while the box keeps the cube's +x extent of 1.
         EXPECT_EQ(r.o->useScale, 1);
         EXPECT_FLOAT_EQ(r.o->scale.z, 4);
         EXPECT_FLOAT_EQ(r.o->localBox[1].x, 1);
     }},
    {"object o fixed(2);", [](const WordRun& r) { EXPECT_EQ(r.o->fixed, 2); }},
    {"object o lmreset;", [](const WordRun& r) { EXPECT_EQ(r.G().lightmapCoords, nullptr); }},
    {"object o vertex(0, 5, 6, 7);",
     [](const WordRun& r) { EXPECT_FLOAT_EQ(r.o->meshes[0].positions[0].z, 7); }},
    {"object o x_value(1, 9);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.o->meshes[0].positions[1].x, 9); }},
    {"object o y_value(1, 9);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.o->meshes[0].positions[1].y, 9); }},
    {"object o z_value(1, 9);", [](const WordRun& r) { EXPECT_FLOAT_EQ(r.o->meshes[0].positions[1].z, 9); }},
    {"object o vertex(-1, 5, 6, 7); object o x_value(-1, 9); object o y_value(100000, 9);",
     [](const WordRun& r) {
         // The indices -1 and 100000 lie outside the cube's eight vertices, so neither 5 nor 9 may
         // appear anywhere.
         for (int i = 0; i < r.o->meshes[0].vertexCount; i++) {
             EXPECT_NE(r.o->meshes[0].positions[i].x, 5) << i;
             EXPECT_NE(r.o->meshes[0].positions[i].x, 9) << i;
             EXPECT_NE(r.o->meshes[0].positions[i].y, 9) << i;
         }
     }},
    {"object o x_array(-100, 1000000000, 4);",
     [](const WordRun& r) {
         // Whatever the clamp makes of -100 and 1000000000, the range is expected to cover every
         // vertex, each of which must read x = 4.
         for (int i = 0; i < r.o->meshes[0].vertexCount; i++)
             EXPECT_FLOAT_EQ(r.o->meshes[0].positions[i].x, 4);
     }},
    {"object o y_array(0, 2, 4);",
     [](const WordRun& r) {
         // The second argument is an end, not a last index: y_array(0, 2, 4) writes vertices 0 and
         // 1 and leaves 2, while z_array(0, 3, 4) reaches vertex 2.
         EXPECT_FLOAT_EQ(r.o->meshes[0].positions[1].y, 4);
         EXPECT_NE(r.o->meshes[0].positions[2].y, 4);
     }},
    {"object o z_array(0, 3, 4);",
     [](const WordRun& r) { EXPECT_FLOAT_EQ(r.o->meshes[0].positions[2].z, 4); }},
    {"object o shader(vp);",
     [](const WordRun& r) {
         const int id = r.o->vertexProgram;
         EXPECT_GE(id, 0);
         EXPECT_NE(id, r.engine->diffuseProgram);
         EXPECT_NE(id, r.engine->specularProgram);
         EXPECT_NE(id, r.engine->embossProgram);
     }},
    {"object o vprog(vp);",
     [](const WordRun& r) {
         const int id = r.o->vertexProgram;
         EXPECT_GE(id, 0);
         EXPECT_NE(id, r.engine->diffuseProgram);
         EXPECT_NE(id, r.engine->specularProgram);
         EXPECT_NE(id, r.engine->embossProgram);
     }},
    {"object o fprog(fp);",
     [](const WordRun& r) {
         const int id = r.o->fragmentProgram;
         EXPECT_GE(id, 0);
         EXPECT_NE(id, r.engine->diffuseProgram);
         EXPECT_NE(id, r.engine->specularProgram);
         EXPECT_NE(id, r.engine->embossProgram);
     }},
};

// One plain test per case, named after its words ("ObjectWords.tmode_m1_6"):
// test lists then show that name alone, with no parameter dump beside it.
[[maybe_unused]] const bool kRegistered = [] {
    // Captures each case by reference into kWords; the factory hands gtest a new fixture for each
    // run of the test, and gtest deletes it.
    for (const WordCase& c : kWords)
        testing::RegisterTest("ObjectWords", WordCaseName(c).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [&c]() -> ScriptWordsTest* { return new ScriptWordsTest(c); });
    // The lambda runs during static initialisation, so every case is registered before the test
    // runner lists or runs tests.
    return true;
}();

}  // namespace
