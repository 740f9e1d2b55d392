// ARB programs on llvmpipe: the built-in texts compile, program files load by
// name, a broken text answers -1 alone, and the emboss offset program
// computes what it should.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <string>

#include "engine/engine.h"
#include "shell/host.h"
#include "support/headless.h"

namespace {

const char kGoodVertex[] =
    "!!ARBvp1.0\n"
    "OPTION ARB_position_invariant;\n"
    "MOV result.color, program.local[0];\n"
    "END\n";
const char kGoodFragment[] =
    "!!ARBfp1.0\n"
    "MOV result.color, fragment.texcoord[1];\n"
    "END\n";
// Both markers: the vertex marker decides ("!!ARBfp" only in a comment).
const char kBoth[] =
    "!!ARBvp1.0\n"
    "# not a !!ARBfp1.0 program\n"
    "OPTION ARB_position_invariant;\n"
    "MOV result.color, vertex.color;\n"
    "END\n";
const char kBroken[] =
    "!!ARBvp1.0\n"
    "MOV result.color, nothing.here;\n"
    "END\n";

TEST(Programs, BuiltinsCompileOnThisDriver) {
    TestBundle b;
    HeadlessEngine h(b, 32, 32);
    cEngine* e = h.engine;
    ASSERT_TRUE(e->HasExtension("GL_ARB_vertex_program"));
    EXPECT_NE(e->diffuseProgram, -1);
    EXPECT_NE(e->specularProgram, -1);
    EXPECT_NE(e->embossProgram, -1);
    EXPECT_EQ(e->dot3Bump, 1);
    EXPECT_EQ(e->embossBump, 1);
    for (int id : {e->CompileDiffuseProgram(), e->CompileSpecularProgram(), e->CompileEmbossProgram()}) {
        EXPECT_NE(id, -1);
        e->DeleteProgram(id);
    }
    // An error left by earlier code does not fail a good compile.
    glEnable(0x7FFF);
    int id = e->CompileEmbossProgram();
    EXPECT_NE(id, -1);
    e->DeleteProgram(id);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With the vertex switch off nothing compiles and the DOT3 switch goes.
TEST(Programs, SwitchedOffBuiltins) {
    TestBundle b;
    HeadlessEngine h(b, 32, 32);
    cEngine* e = h.engine;
    e->DeleteBuiltinPrograms();
    e->vertexPrograms = 0;
    e->embossBump = 1;
    e->CreateBuiltinPrograms();
    EXPECT_EQ(e->diffuseProgram, -1);
    EXPECT_EQ(e->embossProgram, -1);
    EXPECT_EQ(e->dot3Bump, 0);
    EXPECT_EQ(e->embossBump, 1);
}

TEST(Programs, LoadsProgramFilesByName) {
    // "tint" itself is no program: the .vp file the probe finds is what loads.
    TestBundle b({{"tint.vp", kGoodVertex},
                  {"tint", "not a program\n"},
                  {"show.fp", kGoodFragment},
                  {"both.vp", kBoth},
                  {"plain.vp", "just some text\n"},
                  {"Upper.FP", kGoodFragment}});
    HeadlessEngine h(b, 32, 32);
    cEngine* e = h.engine;
    ASSERT_EQ(e->fragmentPrograms, 1);
    struct Case {
        const char* name;
        bool loads;
        GLenum target;
    } cases[] = {
        {"tint", true, GL_VERTEX_PROGRAM_ARB},
        {"tint.vp", true, GL_VERTEX_PROGRAM_ARB},
        {"show", true, GL_FRAGMENT_PROGRAM_ARB},
        {"both", true, GL_VERTEX_PROGRAM_ARB},
        {"upper", true, GL_FRAGMENT_PROGRAM_ARB},
        {"plain", false, 0},
        {"missing", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int id = e->LoadProgram(c.name);
        if (!c.loads) {
            EXPECT_EQ(id, -1);
            continue;
        }
        ASSERT_GT(id, 0);
        GLint bound = 0;
        glGetProgramivARB(c.target, GL_PROGRAM_BINDING_ARB, &bound);
        EXPECT_EQ(bound, id);
        e->DeleteProgram(id);
    }
    EXPECT_EQ(e->vertexPrograms, 1);
    EXPECT_EQ(e->fragmentPrograms, 1);

    // A kind whose switch is off answers -1, even when the other kind is on.
    e->vertexPrograms = 0;
    EXPECT_EQ(e->LoadProgram("tint"), -1);
    e->vertexPrograms = 1;
    e->fragmentPrograms = 0;
    EXPECT_EQ(e->LoadProgram("show"), -1);
}

// A broken text answers -1 and changes nothing else: both kinds stay on, the
// binding of its kind is what it was, and the programs that compiled still
// bind and keep their parameters.
TEST(Programs, BrokenProgramChangesNothingElse) {
    TestBundle b({{"bad.vp", kBroken}, {"tint.vp", kGoodVertex}, {"show.fp", kGoodFragment}});
    HeadlessEngine h(b, 32, 32);
    cEngine* e = h.engine;
    int good = e->LoadProgram("tint");
    int fragment = e->LoadProgram("show");
    ASSERT_GT(good, 0);
    ASSERT_GT(fragment, 0);
    e->SetProgramParameter(0, fragment, 0.25f, 0, 0, 0);
    GLint before = 0;
    glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &before);
    EXPECT_EQ(e->LoadProgram("bad"), -1);
    EXPECT_EQ(e->vertexPrograms, 1);
    EXPECT_EQ(e->fragmentPrograms, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint after = 0;
    glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &after);
    EXPECT_EQ(after, before);

    e->BindProgram(1, good, 1, 2, 3, 4);
    e->BindProgram(0, fragment, 1, 2, 3, 4);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    e->UnbindProgram(1);
    e->UnbindProgram(0);
    e->SetProgramParameter(0, fragment, 0.75f, 0, 0, 0);
    GLfloat local[4] = {};
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragment);
    glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 0, local);
    EXPECT_FLOAT_EQ(local[0], 0.75f);
    int again = e->LoadProgram("tint");
    EXPECT_GT(again, 0);
    e->DeleteProgram(again);
}

// The emboss program shifts texture set 1 toward the light by the bump shift:
// light (0, 0, 10), shift 0.008, vertex near the origin with (0.5, 0.5) gives
// (0.5, 0.5, 0.008, 1); a fragment program shows it as the colour.
TEST(Programs, EmbossOffsetReachesTextureSetOne) {
    TestBundle b({{"show.fp", kGoodFragment}});
    HeadlessEngine h(b, 16, 16);
    cEngine* e = h.engine;
    int show = e->LoadProgram("show");
    ASSERT_GT(show, 0);
    glViewport(0, 0, 16, 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.001, 0.001, -0.001, 0.001, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_BLEND, GL_FOG, GL_TEXTURE_2D})
        glDisable(cap);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    e->BindProgram(1, e->embossProgram, 0, 0, 10, 0.008f);
    e->BindProgram(0, show, 0, 0, 0, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0.5f, 0.5f);
    glVertex2f(-0.001f, -0.001f);
    glVertex2f(0.001f, -0.001f);
    glVertex2f(0.001f, 0.001f);
    glVertex2f(-0.001f, 0.001f);
    glEnd();
    e->UnbindProgram(1);
    e->UnbindProgram(0);
    glFinish();
    Frame f;
    f.width = f.height = 16;
    f.rgba.resize(16 * 16 * 4);
    glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
    EXPECT_TRUE(PixelNear(f, 8, 8, {128, 128, 2, 255}, 1));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
