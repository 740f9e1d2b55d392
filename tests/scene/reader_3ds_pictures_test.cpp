// 3DS models as a user sees them, through the real executable: a two-sided
// leaf lit from either side and seen from either side, and squares whose
// material has a grey colour beside its map, as 3ds Max writes them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene/quarters_image.h"
#include "scene/scene_fixtures.h"
#include "support/headless.h"

namespace st = scenetest;

namespace {

constexpr int kWidth = 160, kHeight = 80;

// A square of side 40 around the origin, its front towards +z (the camera at
// the start), with texture coordinates 0 to 1, in one material.
std::vector<uint8_t> Square3ds(const std::vector<uint8_t>& material, const std::string& name) {
    using namespace st;
    const std::vector<Vec3> quad = {{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}};
    return File3ds(Cat(
        {material, NamedObject("Plane01", Cat({Vertices(quad), TexCoords3ds({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                               Faces({0, 1, 2, 0, 2, 3}, FaceMaterial(name, {0, 1}))}))}));
}

// Runs the script on the bundle and answers its grab.
Frame Grab(const TestBundle& bundle, const std::string& script) {
    bundle.Write("script.txt", script);
    const std::string grab = bundle.root.path + "/grab.png";
    std::remove(grab.c_str());
    const ProcessResult r =
        RunExecutable({"--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                       "--until-done", "--grab", grab, bundle.bundlePath});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    Frame f;
    EXPECT_TRUE(ReadImageFile(grab, &f)) << r.err;
    return f;
}

std::string Rgb(const std::array<uint8_t, 4>& c) {
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

}  // namespace

// The back of a two-sided material's face is lit as its front would be: lit
// by a light on the camera's side, dark under one beyond it. A one-sided
// material whose back shows through `cull(0)` keeps the light of its front.
TEST(Reader3dsPictures, TwoSidedLeafIsLitOnTheSideSeen) {
    using namespace st;
    TestBundle bundle;
    const std::vector<uint8_t> leaf = Square3ds(
        Material(Cat({MaterialName("leaf"), Diffuse(200, 200, 200), Chunk(0xA081, {}).data})), "leaf");
    const std::vector<uint8_t> card =
        Square3ds(Material(Cat({MaterialName("card"), Diffuse(200, 200, 200)})), "card");
    bundle.WriteBytes("leaf.3ds", leaf.data(), leaf.size());
    bundle.WriteBytes("card.3ds", card.data(), card.size());
    // The front of a leaf on the left, the back of one in the middle, the
    // back of the card on the right.
    auto script = [](const char* lightZ) {
        return std::string(
                   "scene color(0, 0, 0);\n"
                   "scene position(0, 0, -150);\n"
                   "l = new cLight;\n"
                   "light l position(0, 0, ") +
               lightZ +
               ");\n"
               "light l diffuse(1, 1, 1);\n"
               "light l active(1);\n"
               "a = load(\"leaf\");\n"
               "object a lighted(1);\n"
               "object a position(-45, 0, 0);\n"
               "object a active(1);\n"
               "b = load(\"leaf\");\n"
               "object b lighted(1);\n"
               "object b rotation(0, 180, 0);\n"
               "object b active(1);\n"
               "c = load(\"card\");\n"
               "object c lighted(1);\n"
               "object c cull(0);\n"
               "object c position(45, 0, 0);\n"
               "object c rotation(0, 180, 0);\n"
               "object c active(1);\n"
               "sleep 100;\n";
    };
    struct Case {
        const char* what;
        const char* lightZ;
        bool frontLit;
    } cases[] = {
        {"lit from the camera's side", "-10000", true},
        {"lit from the far side", "10000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Frame f = Grab(bundle, script(c.lightZ));
        ASSERT_EQ(f.width, kWidth);
        const auto front = f.At(47, 40), back = f.At(80, 40), card = f.At(113, 40);
        std::printf("%s: front %s, back %s, card's back %s\n", c.what, Rgb(front).c_str(), Rgb(back).c_str(),
                    Rgb(card).c_str());
        if (c.frontLit) {
            EXPECT_GT(front[0], 150);
        } else {
            EXPECT_LT(front[0], 10);
        }
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], front[k], 3) << "the back against the front";
        // The card's back has the light its front would have.
        if (c.frontLit) {
            EXPECT_LT(card[0], 10);
        } else {
            EXPECT_GT(card[0], 150);
        }
        if (HasFailure()) std::printf("grab written to %s\n", SaveFrame(f, FailureImagePath()).c_str());
    }
}

// 3ds Max writes its default grey (150, 150, 150) as the diffuse colour beside
// a diffuse map, the map's amount 100 % under the map: the map replaces the
// colour, so its texels show as they are, unlit or under a white light. A
// lower amount blends the colour the texels multiply from white towards the
// material's; without an amount the map is whole; a map that is not found
// leaves the colour.
TEST(Reader3dsPictures, MapAmountReplacesTheColour) {
    using namespace st;
    TestBundle bundle;
    const uint8_t texel[3] = {240, 160, 80};
    bundle.Write("paint.png",
                 QuartersPng({{{240, 160, 80}, {240, 160, 80}, {240, 160, 80}, {240, 160, 80}}}));
    // The material as Max writes it; amount the map's percentage chunk, none left out.
    auto max = [](const std::string& map, const std::vector<uint8_t>& amount) {
        Bytes shininess;
        shininess.U16(10);
        return Material(Cat({MaterialName("Material #1"), Chunk(0xA010, Color24(150, 150, 150)).data,
                             Diffuse(150, 150, 150), Specular(229, 229, 229),
                             Chunk(0xA040, Chunk(0x0030, shininess.data).data).data, Transparency(0),
                             Chunk(0xA200, Cat({amount, Chunk(0xA300, Str(map)).data,
                                                Chunk(0xA351, {0, 0}).data, Chunk(0xA353, F32(0.07f)).data}))
                                 .data}));
    };
    auto percent = [](uint16_t p) { return Chunk(0x0030, {uint8_t(p), uint8_t(p >> 8)}).data; };
    struct Case {
        const char* name;
        std::vector<uint8_t> material;
        float share;  // of the texel that shows
        bool found;
    } cases[] = {
        {"full", max("paint.png", percent(100)), 1, true},
        {"half", max("paint.png", percent(50)), 0.5f + 0.5f * 150 / 255, true},
        {"fraction", max("paint.png", Chunk(0x0031, F32(0.25f)).data), 0.25f + 0.75f * 150 / 255, true},
        {"bare", max("paint.png", {}), 1, true},
        {"lost", max("bark.jpg", percent(100)), 1, false},
    };
    std::string script =
        "scene color(0, 0, 0);\n"
        "scene position(0, 0, -150);\n"
        "l = new cLight;\n"
        "light l position(0, 0, -10000);\n"
        "light l diffuse(1, 1, 1);\n"
        "light l active(1);\n";
    // Unlit in the upper row, lit in the lower.
    const int columns[] = {-88, -44, 0, 44, 88};
    for (int k = 0; k < 5; ++k) {
        const std::vector<uint8_t> file = Square3ds(cases[k].material, "Material #1");
        bundle.WriteBytes(std::string(cases[k].name) + ".3ds", file.data(), file.size());
        for (int lit = 0; lit < 2; ++lit) {
            const std::string o = std::string(1, char('a' + 2 * k + lit));
            script += o + " = load(\"" + cases[k].name + "\");\n";
            script += "object " + o + " scale(0.5);\n";
            if (lit) script += "object " + o + " lighted(1);\n";
            script += "object " + o + " position(" + std::to_string(columns[k]) + ", " +
                      (lit ? "-18" : "18") + ", 0);\n";
            script += "object " + o + " active(1);\n";
        }
    }
    script += "sleep 100;\n";
    const Frame f = Grab(bundle, script);
    ASSERT_EQ(f.width, kWidth);
    for (int k = 0; k < 5; ++k)
        for (int lit = 0; lit < 2; ++lit) {
            SCOPED_TRACE(std::string(cases[k].name) + (lit ? ", lit" : ", unlit"));
            // Pixels per unit at the squares' distance: 40 rows for 150 tan 20 degrees.
            const double perUnit = 40 / (150 * 0.36397);
            const int x = int(80 + columns[k] * perUnit), y = int(40 + (lit ? -18 : 18) * perUnit);
            const auto got = f.At(x, y);
            for (int c = 0; c < 3; ++c) {
                const double want = cases[k].found ? texel[c] * cases[k].share : 150;
                EXPECT_NEAR(got[c], want, 4) << "channel " << c << " of " << Rgb(got);
            }
        }
    if (HasFailure()) std::printf("grab written to %s\n", SaveFrame(f, FailureImagePath()).c_str());
}
