// The textures a model's materials name, found in a bundle as exporters and
// image tools leave them: which file each map name finds (told apart by its
// width), the name its texture slot gets, its companions, a .gfx saved from
// the model, and the line for a map that is not there.
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <strings.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "scene/object.h"
#include "scene_fixtures.h"
#include "support/headless.h"

namespace st = scenetest;

namespace {

// A grey picture `width` pixels wide and 8 high, in the format its name's
// extension says (PNG for a name without one), as FreeImage writes it.
bool WriteImage(const std::string& path, int width) {
    const size_t point = path.rfind('.');
    const std::string extension = point == std::string::npos ? "" : path.substr(point + 1);
    FREE_IMAGE_FORMAT format = FIF_PNG;
    if (strcasecmp(extension.c_str(), "bmp") == 0) format = FIF_BMP;
    if (strcasecmp(extension.c_str(), "tga") == 0) format = FIF_TARGA;
    if (strcasecmp(extension.c_str(), "jpg") == 0 || strcasecmp(extension.c_str(), "jpeg") == 0)
        format = FIF_JPEG;
    FIBITMAP* image = FreeImage_Allocate(width, 8, 24);
    if (!image) return false;
    for (int y = 0; y < 8; ++y) std::memset(FreeImage_GetScanLine(image, y), 160, size_t(width) * 3);
    const bool ok = FreeImage_Save(format, image, path.c_str(), 0);
    FreeImage_Unload(image);
    return ok;
}

// One square in one material whose map is named `map`, as a 3DS file.
std::vector<uint8_t> Square3ds(const std::string& map) {
    using namespace st;
    const std::vector<Vec3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    return File3ds(Cat(
        {Material(Cat({MaterialName("skin"), Diffuse(255, 255, 255), TextureMap(map)})),
         NamedObject("Plane01", Cat({Vertices(quad), Faces({0, 1, 2, 0, 2, 3}, FaceMaterial("skin", {0, 1})),
                                     TexCoords3ds({{0, 0}, {1, 0}, {1, 1}, {0, 1}})}))}));
}

// The same square as a .gfx file whose group names the texture `texture`.
std::vector<uint8_t> SquareGfx(const std::string& texture) {
    return st::GfxFile({st::Square(texture)}, 2, false).data;
}

struct Found {
    int width = 0;     // of the base texture, 0 none
    std::string slot;  // its slot's name
    int lightmap = 0;  // width of the "_LITE" companion, 0 none
    bool saidMissing = false;
};

// Loads `model` (a .3ds or .gfx file) from a bundle holding `images`
// ({name, width}) and answers what its one group got.
Found LoadFrom(const std::string& model, const std::vector<uint8_t>& bytes,
               const std::vector<std::pair<std::string, int>>& images) {
    TestBundle bundle;
    for (const auto& image : images) {
        const size_t slash = image.first.rfind('/');
        if (slash != std::string::npos)
            std::system(("mkdir -p '" + bundle.resourceDir + image.first.substr(0, slash) + "'").c_str());
        EXPECT_TRUE(WriteImage(bundle.resourceDir + image.first, image.second));
    }
    bundle.WriteBytes(model, bytes.data(), bytes.size());
    HeadlessEngine h(bundle, 32, 32);
    cEngine& e = *h.engine;
    Found found;
    const int slot = e.LoadObject(model.substr(0, model.find('.')).c_str());
    if (slot < 0 || !e.objects[slot] || e.objects[slot]->meshCount != 1) {
        ADD_FAILURE() << model << " did not load";
        return found;
    }
    const cFaceGroup& g = e.objects[slot]->meshes[0].groups[0];
    if (g.baseTexture > 0) {
        found.width = e.textures[g.baseTexture].width;
        found.slot = e.textures[g.baseTexture].name;
    }
    if (g.lightmap > 0) found.lightmap = e.textures[g.lightmap].width;
    for (const std::string& line : e.saidLines)
        found.saidMissing |= line.find("was not found") != std::string::npos;
    return found;
}

// One name a model gives its map, the images beside it ({name, width}), and
// what it finds: the file's width (0 none) and the texture slot's name.
struct MapCase {
    const char* name;
    std::vector<std::pair<std::string, int>> images;
    int width;
    const char* slot;
};

template <size_t N>
void ExpectFound(const char* model, std::vector<uint8_t> (*file)(const std::string&),
                 const MapCase (&cases)[N]) {
    for (const MapCase& c : cases) {
        std::string files;
        for (const auto& image : c.images) files += " " + image.first;
        SCOPED_TRACE(std::string(model) + " naming " + c.name + " with" + files);
        const Found found = LoadFrom(model, file(c.name), c.images);
        EXPECT_EQ(found.width, c.width);
        EXPECT_EQ(found.slot, c.slot);
        EXPECT_EQ(found.saidMissing, c.width == 0);
    }
}

}  // namespace

// A 3DS map's file name as written, then the name cut at its first point
// bare, with .jpg and with .png; every exact name before any other letter case.
TEST(MaterialMaps, A3dsMapFindsTheFileItNames) {
    const MapCase cases[] = {
        {"TEST.BMP", {{"test.bmp", 8}}, 8, "TEST.BMP"},                      // an 8.3 name in upper case
        {"wood.tga", {{"wood.tga", 12}}, 12, "wood.tga"},                    // a TGA by its own name
        {"photo.jpeg", {{"Photo.JPEG", 20}}, 20, "photo.jpeg"},              // another case of the name
        {"wood.tga", {{"wood.tga", 12}, {"wood.jpg", 16}}, 12, "wood.tga"},  // the file named comes first
        {"wood.jpg", {{"wood", 28}, {"wood.jpg", 16}}, 16, "wood.jpg"},      // ... before the bare cut name
        {"TEST.BMP", {{"test.bmp", 8}, {"test.jpg", 16}}, 8, "TEST.BMP"},    // ... in any case
        // Files found before as they were, under the name they had.
        {"wood.JPG", {{"wood.jpg", 16}}, 16, "wood"},
        {"wood.jpg", {{"wood.jpg", 16}}, 16, "wood"},
        {"stone.jpg", {{"stone.png", 20}}, 20, "stone"},
        {"plain", {{"plain.png", 24}}, 24, "plain"},
        {"wood.jpg", {{"WOOD.JPG", 8}, {"wood.png", 20}}, 20, "wood"},  // an exact name before another case
        {"Grass.PNG", {{"grass.png", 32}}, 32, "Grass"},
        {"bark.jpg", {}, 0, ""},
        {"bark.jpg", {{"bark.jpg.png", 8}}, 0, ""},  // the whole name is no base of the probes
    };
    ExpectFound("model.3ds", Square3ds, cases);
}

// A 3DS map named with folders, as Windows writers store it: backslashes
// separate folders; the name is tried with its folders, then by its last
// part; nothing outside the resource folder is found.
TEST(MaterialMaps, A3dsMapWithFoldersFindsItsFile) {
    const MapCase cases[] = {
        {"maps\\wood.jpg", {{"wood.jpg", 16}}, 16, "wood"},
        {"C:\\Users\\me\\textures\\wood.jpg", {{"wood.jpg", 16}}, 16, "wood"},  // 3ds Max's full path
        {"textures\\wood.png", {{"wood.png", 20}}, 20, "wood"},                  // assimp's exporter
        {"textures\\wood.png", {{"textures/wood.png", 20}, {"wood.png", 8}}, 20, "textures/wood"},
        {"textures\\wood.png", {{"textures/wood.jpg", 12}, {"wood.png", 8}}, 12, "textures/wood"},
        {"maps/wood.jpg", {{"maps/wood.jpg", 16}}, 16, "maps/wood"},
        {"MAPS\\WOOD.JPG", {{"wood.jpg", 16}}, 16, "WOOD"},  // the last part in another case
        {"my.maps\\stone.jpg", {{"stone.png", 20}}, 20, "stone"},
        {"\\\\server\\share\\wood.jpg", {{"wood.jpg", 16}}, 16, "wood"},
        {"\\wood.jpg", {{"wood.jpg", 16}}, 16, "wood"},
        {"C:\\Users\\me\\bark.jpg", {{"wood.jpg", 16}}, 0, ""},
        // Containment: a name that climbs out finds nothing there.
        {"..\\wood.jpg", {{"../wood.jpg", 16}}, 0, ""},
        {"..\\wood.jpg", {{"../wood.jpg", 16}, {"wood.jpg", 8}}, 8, "wood"},
        {"maps\\..\\..\\wood.jpg", {{"../wood.jpg", 16}}, 0, ""},
    };
    ExpectFound("model.3ds", Square3ds, cases);
}

// Folders as Windows writers store them: in any letter case, as the last part
// (exact names before any other case, folder by folder in name order), and a
// path whose first folders are not in the bundle by its trailing folders, the
// longest first, then by its last part.
TEST(MaterialMaps, A3dsMapFindsItsFoldersInAnyCaseAndByTheirTrailingPart) {
    const MapCase cases[] = {
        {"MAPS\\SKIN.PNG", {{"maps/skin.png", 16}}, 16, "MAPS/SKIN"},
        {"Maps\\skin.png", {{"maps/skin.png", 16}, {"skin.png", 8}}, 16, "Maps/skin"},
        {"textures\\Rock\\stone.JPG", {{"Textures/rock/stone.png", 20}}, 20, "textures/Rock/stone"},
        {"D:\\Projects\\Ship\\textures\\skin.png", {{"textures/skin.png", 16}}, 16, "textures/skin"},
        {"D:\\Projects\\Ship\\textures\\skin.png",
         {{"Ship/Textures/skin.png", 20}, {"textures/skin.png", 16}, {"skin.png", 8}},
         20,
         "Ship/textures/skin"},
        {"C:\\Art\\MAPS\\SKIN.PNG", {{"maps/skin.png", 16}, {"skin.png", 8}}, 16, "MAPS/SKIN"},
        {"C:\\Art\\maps\\skin.png", {{"other/skin.png", 12}, {"skin.png", 8}}, 8, "skin"},
        // The name as written first, then folders in name order.
        {"maps\\skin.png", {{"maps/skin.png", 16}, {"Maps/skin.png", 20}}, 16, "maps/skin"},
        {"MAPS\\skin.png", {{"maps/skin.png", 16}, {"Maps/skin.png", 20}}, 20, "MAPS/skin"},
        {"maps\\skin.png", {{"Maps/skin.png", 20}, {"maps/SKIN.png", 16}}, 16, "maps/skin"},
        // Containment: no folder in any case leads out.
        {"..\\MAPS\\skin.png", {{"../maps/skin.png", 16}}, 0, ""},
        {"MAPS\\..\\..\\skin.png", {{"../skin.png", 16}}, 0, ""},
    };
    ExpectFound("model.3ds", Square3ds, cases);
}

// A .gfx texture's name with its probes as before, then the name cut at its
// first point with them.
TEST(MaterialMaps, AGfxTextureNameFindsItsFile) {
    const MapCase cases[] = {
        {"TEST.BMP", {{"test.bmp", 8}}, 8, "TEST.BMP"},
        {"wood.tga", {{"wood.tga", 12}}, 12, "wood.tga"},
        {"stone", {{"stone.png", 20}}, 20, "stone"},
        {"TEST.BMP", {{"test.bmp", 8}, {"TEST.jpg", 16}}, 8, "TEST.BMP"},  // the name's own file first
        {"wood.tga", {{"wood.jpg", 16}}, 16, "wood"},                      // then the cut name
        {"lost.tga", {}, 0, ""},
    };
    ExpectFound("model.gfx", SquareGfx, cases);
}

// Companions keep their names: "%s_LITE" of a 3DS map's cut name, and of a
// .gfx texture's name, then of its cut name.
TEST(MaterialMaps, CompanionsOfTheNamesTheyHadBefore) {
    struct Case {
        const char* model;
        std::vector<uint8_t> bytes;
        std::vector<std::pair<std::string, int>> images;
        int lightmap;
    } cases[] = {
        {"m.3ds", Square3ds("wood.tga"), {{"wood.tga", 12}, {"wood_LITE.png", 24}}, 24},
        {"m.3ds", Square3ds("wood.jpg"), {{"wood.jpg", 16}, {"wood_LITE.png", 24}}, 24},
        {"m.3ds", Square3ds("TEST.BMP"), {{"test.bmp", 8}, {"test_lite.png", 24}}, 24},
        {"m.gfx", SquareGfx("wood"), {{"wood.png", 16}, {"wood_LITE.png", 24}}, 24},
        {"m.gfx",
         SquareGfx("wood.tga"),
         {{"wood.tga", 12}, {"wood.tga_LITE.png", 28}, {"wood_LITE.png", 24}},
         28},
        {"m.gfx", SquareGfx("wood.tga"), {{"wood.tga", 12}, {"wood_LITE.png", 24}}, 24},
        {"m.3ds", Square3ds("wood.tga"), {{"wood.tga", 12}}, 0},  // none shipped: none, and nothing said
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.images[0].first);
        const Found found = LoadFrom(c.model, c.bytes, c.images);
        EXPECT_EQ(found.lightmap, c.lightmap);
        EXPECT_FALSE(found.saidMissing);
    }
}

// A model read from a 3DS file and saved as .gfx (as the baker re-saves it)
// finds the same texture and companion from the saved file.
TEST(MaterialMaps, AGfxSavedFromA3dsFindsItsTextures) {
    TestBundle bundle;
    ASSERT_TRUE(WriteImage(bundle.resourceDir + "test.bmp", 8));
    ASSERT_TRUE(WriteImage(bundle.resourceDir + "test_lite.png", 24));
    const std::vector<uint8_t> model = Square3ds("TEST.BMP");
    bundle.WriteBytes("first.3ds", model.data(), model.size());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "from the 3DS file" : "from the .gfx file saved");
        HeadlessEngine h(bundle, 32, 32);
        cEngine& e = *h.engine;
        const int slot = e.LoadObject(pass == 0 ? "first" : "second");
        ASSERT_GE(slot, 0);
        cObject& o = *e.objects[slot];
        ASSERT_EQ(o.meshCount, 1);
        const cFaceGroup& g = o.meshes[0].groups[0];
        ASSERT_GT(g.baseTexture, 0);
        EXPECT_EQ(e.textures[g.baseTexture].width, 8);
        ASSERT_GT(g.lightmap, 0);
        EXPECT_EQ(e.textures[g.lightmap].width, 24);
        if (pass == 0) {
            ASSERT_EQ(o.WriteGfxFile((bundle.resourceDir + "second.gfx").c_str(), 0), 1);
        }
    }
}
