// Names given by models and scripts are looked up inside the resource
// directory only: ".." components and links that lead out find nothing, with
// or without the letter-case fallback, which matches real folders only.
#include <epoxy/gl.h>
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "scene/object.h"
#include "scene_fixtures.h"
#include "support/headless.h"

using namespace scenetest;

namespace {

// A black 64 x 64 PNG.
std::string SmallPng() {
    scenetest::TempDir dir;
    std::string path = dir.File("p.png");
    FreeImage_Initialise(FALSE);
    FIBITMAP* bitmap = FreeImage_Allocate(64, 64, 24);
    FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
    FreeImage_Unload(bitmap);
    FreeImage_DeInitialise();
    return ReadWholeFile(path);
}

// Outside files next to and above the resource directory, links from inside
// to them, and files that are inside.
struct Fixture {
    TestBundle bundle;
    std::string contents, png = SmallPng();
    Fixture() {
        contents = bundle.bundlePath + "/Contents/";
        Put(contents + "x.png");
        Put(bundle.root.path + "/x.png");
        Put(bundle.root.path + "/m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        Put(contents + "m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        bundle.Write("in.png", png);
        bundle.Write("sub/deep.png", png);
        EXPECT_EQ(symlink((bundle.root.path + "/x.png").c_str(), (bundle.resourceDir + "link.png").c_str()),
                  0);
        EXPECT_EQ(symlink(bundle.root.path.c_str(), (bundle.resourceDir + "out").c_str()), 0);
        EXPECT_EQ(symlink("in.png", (bundle.resourceDir + "near.png").c_str()), 0);  // a link inside is fine
        EXPECT_EQ(symlink("sub", (bundle.resourceDir + "alias").c_str()), 0);
    }
    void Put(const std::string& path, const std::string& bytes = "") const {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        const std::string& data = bytes.empty() ? png : bytes;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
};

struct NameCase {
    const char* name;
    bool found;
};
// Folders in another letter case are real folders inside only, never a link.
const NameCase kNames[] = {
    {"in", true},          {"sub/deep", true},   {"near", true},       {"../x", false},
    {"../../../x", false}, {"sub/../in", false}, {"link", false},      {"LINK", false},
    {"out/x", false},      {"OUT/x", false},     {"../X", false},      {"/../../x", false},
    {"SUB/deep", true},    {"Sub/DEEP", true},   {"sub/DEEP", true},   {"alias/deep", true},
    {"ALIAS/deep", false}, {"OUT/X", false},     {"SUB/../in", false}, {"ALIAS/../in", false},
};

TEST(Confinement, ImageNamesStayInsideTheResourceDirectory) {
    Fixture f;
    HeadlessEngine h(f.bundle, 16, 16);
    for (const NameCase& c : kNames)
        EXPECT_EQ(h.engine->LoadTexture(c.name, GL_REPEAT) != 0, c.found) << c.name;
    for (const NameCase& c : kNames)
        EXPECT_EQ(ProbeFileKind(h.engine->resourceDir, c.name) == kFileImage, c.found) << c.name;
    EXPECT_EQ(ProbeFileKind(h.engine->resourceDir, "../m"), kFileNone);
    EXPECT_EQ(ProbeFileKind(h.engine->resourceDir, "../../../m"), kFileNone);
}

// Texture names read from a .gfx and a 3DS file: what is outside stays unloaded.
TEST(Confinement, ModelTextureNamesStayInside) {
    Fixture f;
    GfxMesh mesh;
    mesh.name = "m";
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    for (const NameCase& c : kNames) {
        GfxGroup g;
        g.texture = c.name;
        g.indices = {0, 1, 2};
        g.faceNormals = {{0, 0, 1}};
        mesh.groups.push_back(g);
    }
    std::vector<uint8_t> gfx = GfxFile({mesh}, 2, false).data;
    f.bundle.WriteBytes("named.gfx", gfx.data(), gfx.size());
    std::vector<uint8_t> model3ds = File3ds(Cat({
        Material(Cat({MaterialName("outside"), TextureMap("../x")})),
        Material(Cat({MaterialName("inside"), TextureMap("in")})),
        NamedObject("Mesh01", Cat({Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}),
                                   Faces({0, 1, 2, 1, 3, 2},
                                         Cat({FaceMaterial("outside", {0}), FaceMaterial("inside", {1})}))})),
    }));
    f.bundle.WriteBytes("named3.3ds", model3ds.data(), model3ds.size());

    HeadlessEngine h(f.bundle, 16, 16);
    int o = h.engine->LoadObject("named");
    ASSERT_GE(o, 0);
    const cObject* object = h.engine->objects[o];
    ASSERT_EQ(object->meshCount, 1);
    ASSERT_EQ(object->meshes[0].groupCount, int(sizeof kNames / sizeof kNames[0]));
    for (int g = 0; g < object->meshes[0].groupCount; ++g)
        EXPECT_EQ(object->meshes[0].groups[g].baseTexture != 0, kNames[g].found) << kNames[g].name;

    int o3 = h.engine->LoadObject("named3");
    ASSERT_GE(o3, 0);
    const cObject* object3 = h.engine->objects[o3];
    ASSERT_EQ(object3->meshCount, 1);
    int loaded = 0, empty = 0;
    for (int g = 0; g < object3->meshes[0].groupCount; ++g)
        (object3->meshes[0].groups[g].baseTexture != 0 ? loaded : empty)++;
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(empty, 1);
}

// A script names files by identifiers, so "../x" is not even a name: the
// script does not parse and nothing is loaded; the same load by a name of
// identifier characters reaches the file inside.
TEST(Confinement, ScriptLoadsStayInside) {
    Fixture f;
    f.bundle.Write("script.txt", "b = load(\"../x\");\n");
    ProcessResult r =
        RunExecutable({"--headless", "--until-done", "--frames", "100000", f.bundle.bundlePath});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "Script error\nline 1: syntax error\n");
    f.bundle.Write("script.txt", "a = load(\"in\");\nb = load(\"x\");\n");
    r = RunExecutable({"--headless", "--until-done", "--frames", "100000", f.bundle.bundlePath});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "script error\nunrecognized command: <x>\n");
}

}  // namespace
