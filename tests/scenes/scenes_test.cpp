// Scenes as users write them: every tests/scenes/<name>.txt is a script run
// by the real executable (morvane --headless --until-done --grab) in a fresh
// bundle, and <name>.expect beside it says what the grab must show and which
// files the bundle holds. The format is described in tests/scenes/README.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <strings.h>

#include "engine/engine.h"
#include "scene/scene_fixtures.h"
#include "support/headless.h"
#include "support/image_layouts.h"

namespace fs = std::filesystem;

namespace {

const std::string kScenes = MORVANE_SCENES_DIR;

struct PixelProbe {
    std::string name;
    int x = 0, y = 0;  // from the top left, as the picture is seen
    int rgb[3] = {0, 0, 0};
    int tol = 24;
};

struct Expectation {
    int width = 96, height = 72;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::vector<PixelProbe> pixels;
    bool hasLit = false;
    double litMin = 0, litMax = 1;
    int background[3] = {0, 0, 0};
    int polygons = -1;
    std::vector<std::string> output;  // expected stdout lines; none: stdout is empty
    std::vector<std::string> error;   // expected stderr lines; none: stderr is not looked at
    std::string silhouetteOf;         // a model file of the bundle; "" none
    double silhouetteDistance = 0;    // eye on +z at this distance from the origin, looking down -z
    std::string picture;              // a picture beside the scenes the grab must equal; "" none
    int pictureTol = 0;               // per channel
    std::map<std::string, std::vector<std::array<double, 9>>> triangles;  // of generated 3DS files
    std::vector<std::string> errors;  // problems of the expectation file itself
};

// ---- generated fixtures ----------------------------------------------------

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.5g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return b;
}

// A UV sphere, front faces counter-clockwise from outside. "plain" writes
// vertices and triangles only; "exporter" writes it as modelling tools do:
// header, object name, vertices, texture coordinates, normals, then faces in
// the a/t/n form, quads between the caps and triangles at the caps;
// "numbered" writes one texture coordinate per vertex (u around, v down from
// the north pole), numbered as the vertices, and faces in the a/a form.
std::string SphereObj(double radius, int rings, int segments, const std::string& form, double x = 0,
                      size_t firstFace = 0) {
    const bool plain = form == "plain", numbered = form == "numbered";
    std::ostringstream s;
    if (!plain) s << "# sphere r=" << Num(radius) << "\no Sphere\n";
    // Vertex rows: the north pole, rings - 1 rows of `segments`, the south pole.
    s << "v " << Num(x) << " " << Num(radius) << " 0\n";
    for (int r = 1; r < rings; r++) {
        const double phi = M_PI * r / rings;
        for (int k = 0; k < segments; k++) {
            const double th = 2 * M_PI * k / segments;
            s << "v " << Num(x + radius * std::sin(phi) * std::cos(th)) << " " << Num(radius * std::cos(phi))
              << " " << Num(-radius * std::sin(phi) * std::sin(th)) << "\n";
        }
    }
    s << "v " << Num(x) << " " << Num(-radius) << " 0\n";
    if (numbered) {
        s << "vt 0.5 0\n";
        for (int r = 1; r < rings; r++)
            for (int k = 0; k < segments; k++)
                s << "vt " << Num(double(k) / segments) << " " << Num(double(r) / rings) << "\n";
        s << "vt 0.5 1\n";
    } else if (!plain) {
        s << "vt 0.5 0.5 0\nvn 0 1 0\ns 1\n";
    }
    const int south = 2 + (rings - 1) * segments;
    auto at = [&](int r, int k) { return 2 + (r - 1) * segments + (k % segments); };
    std::vector<std::string> faces;
    auto face = [&](std::initializer_list<int> corners) {
        std::string f = "f";
        for (int v : corners) {
            f += " " + std::to_string(v);
            if (numbered)
                f += "/" + std::to_string(v);
            else if (!plain)
                f += "/1/1";
        }
        faces.push_back(f + "\n");
    };
    for (int k = 0; k < segments; k++) face({1, at(1, k), at(1, k + 1)});
    for (int r = 1; r + 1 < rings; r++)
        for (int k = 0; k < segments; k++) {
            if (plain) {
                face({at(r, k), at(r + 1, k), at(r + 1, k + 1)});
                face({at(r, k), at(r + 1, k + 1), at(r, k + 1)});
            } else {
                face({at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1)});
            }
        }
    for (int k = 0; k < segments; k++) face({at(rings - 1, k), south, at(rings - 1, k + 1)});
    for (size_t i = 0; i < faces.size(); i++) s << faces[(firstFace + i) % faces.size()];
    return s.str();
}

// Two plain spheres side by side, at x = -1.25 R and 1.25 R, each numbering
// its lines from 1 again as files joined end to end do; the second writes
// its faces from the first on its second ring's fifth position on ("f 22 38
// 39" for 16 segments), so that its first face does not begin on its first
// position.
std::string RestartedSpheresObj(double radius, int rings, int segments) {
    const size_t from = size_t(segments) * 3 + std::min(segments, 4) * 2;
    return SphereObj(radius, rings, segments, "plain", -1.25 * radius) +
           SphereObj(radius, rings, segments, "plain", 1.25 * radius, rings > 3 ? from : 0);
}

// An uncompressed 24-bit TGA of w x h cells of `cell` pixels, two colours.
std::string CheckerTga(int cells, int cell, const int a[3], const int b[3]) {
    const int n = cells * cell;
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = char(n & 255), t[13] = char(n >> 8), t[14] = char(n & 255), t[15] = char(n >> 8);
    t[16] = 24;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const int* c = ((x / cell + y / cell) % 2) ? b : a;
            t += char(c[2]), t += char(c[1]), t += char(c[0]);
        }
    return t;
}

// An uncompressed 24-bit BMP of the same squares, with the 40-byte info
// header most tools write.
std::string CheckerBmp(int cells, int cell, const int a[3], const int b[3]) {
    cBmpLayout l;
    l.width = l.height = cells * cell;
    l.pixels = BmpRows(l, [&](int x, int y) {
        const int* c = ((x / cell + y / cell) % 2) ? b : a;
        return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
    });
    const std::vector<uint8_t> file = BmpFile(l);
    return std::string(file.begin(), file.end());
}

// The material of a generated 3DS box: none, or one colour and a
// transparency whose percentage chunk is written as a whole number ("int"),
// a fraction ("float"), both, or left out ("none"), and a texture map named
// as the model gives it ("" none).
struct BoxMaterial {
    bool present = false;
    int rgb[3] = {255, 255, 255};
    double transparency = 0;  // percent
    std::string form = "int";
    std::string map;
    bool floats = false;    // colours as floats alone, as assimp's exporter writes them
    bool sides = false;     // a smoothing group per side, not one for the whole box
    double tile[2] = {1, 1};  // the map's tiling along u and v
    bool twoSided = false;
    bool front = false;  // only the side towards +z: a leaf
};

// A 3DS file of one box mesh of side `size` centred on the origin. Without a
// material it has no material and no face-material list, as some exporters
// write bare meshes; with one it is written as modelling tools write a
// material and a mesh: mesh version, colours in both 24-bit forms,
// shininess, transparency, falloff and the other percentages, shading, its
// texture map (the map's percentage, file name and tiling), master scale,
// local axes, smoothing groups and an empty key-frame section. With a map the
// mesh has texture coordinates: the picture lies on the face towards +z, left
// to right along x and bottom to top along y.
std::string Box3ds(double size, const BoxMaterial& material, std::vector<std::array<double, 9>>* triangles) {
    const double h = size / 2;
    const double corners[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                  {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    // Counter-clockwise from outside.
    const int faces[12][3] = {{4, 5, 6}, {4, 6, 7}, {1, 0, 3}, {1, 3, 2}, {0, 4, 7}, {0, 7, 3},
                              {5, 1, 2}, {5, 2, 6}, {7, 6, 2}, {7, 2, 3}, {0, 1, 5}, {0, 5, 4}};
    auto u16 = [](std::string& b, unsigned v) { b += char(v & 255), b += char((v >> 8) & 255); };
    auto u32 = [](std::string& b, uint32_t v) {
        for (int i = 0; i < 4; i++) b += char((v >> (8 * i)) & 255);
    };
    auto f32 = [&](std::string& b, double v) {
        float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(b, bits);
    };
    auto chunk = [&](unsigned id, const std::string& body) {
        std::string c;
        u16(c, id);
        u32(c, uint32_t(6 + body.size()));
        return c + body;
    };
    auto colour = [&](unsigned id, const int rgb[3]) {
        if (material.floats) {
            std::string f;
            for (int k = 0; k < 3; k++) f32(f, rgb[k] / 255.0);
            return chunk(id, chunk(0x0010, f));
        }
        std::string c(1, char(rgb[0]));
        c += char(rgb[1]), c += char(rgb[2]);
        return chunk(id, chunk(0x0011, c) + chunk(0x0012, c));
    };
    auto percent = [&](unsigned id, unsigned value) {
        std::string p;
        u16(p, value);
        return chunk(id, chunk(0x0030, p));
    };
    std::string vertices, faceList;
    u16(vertices, 8);
    for (const auto& c : corners)
        for (double v : c) f32(vertices, v);
    const unsigned faceCount = material.present && material.front ? 2 : 12;
    u16(faceList, faceCount);
    for (unsigned n = 0; n < faceCount; n++) {
        const int* f = faces[n];
        for (int k = 0; k < 3; k++) u16(faceList, unsigned(f[k]));
        u16(faceList, 7);
        std::array<double, 9> t;
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++) t[3 * k + c] = corners[f[k]][c];
        triangles->push_back(t);
    }
    if (!material.present) {
        const std::string mesh = chunk(0x4100, chunk(0x4110, vertices) + chunk(0x4120, faceList));
        const std::string object = chunk(0x4000, std::string("Box01") + '\0' + mesh);
        return chunk(0x4D4D, chunk(0x0002, std::string("\3\0\0\0", 4)) + chunk(0x3D3D, object));
    }
    const std::string name = std::string("Glass") + '\0';
    std::string through;  // the transparency's percentage
    if (material.form == "int" || material.form == "both") {
        std::string p;
        u16(p, unsigned(std::lround(material.transparency)));
        through += chunk(0x0030, p);
    }
    if (material.form == "float" || material.form == "both") {
        std::string p;
        f32(p, material.transparency / 100);
        through += chunk(0x0031, p);
    }
    std::string map, mapping;
    if (!material.map.empty()) {
        std::string strength, tiling;
        u16(strength, 100);
        u16(tiling, 0);
        std::string scales;
        if (material.tile[0] != 1 || material.tile[1] != 1) {
            std::string u, v;
            f32(u, material.tile[0]);
            f32(v, material.tile[1]);
            scales = chunk(0xA354, u) + chunk(0xA356, v);
        }
        map = chunk(0xA200, chunk(0x0030, strength) + chunk(0xA300, material.map + '\0') +
                                chunk(0xA351, tiling) + scales);
        u16(mapping, 8);
        for (const auto& c : corners) f32(mapping, c[0] > 0 ? 1 : 0), f32(mapping, c[1] > 0 ? 1 : 0);
        mapping = chunk(0x4140, mapping);
    }
    const int ambient[3] = {material.rgb[0] / 5, material.rgb[1] / 5, material.rgb[2] / 5};
    const int specular[3] = {229, 229, 229};
    std::string shading, wire, version, scale;
    u16(shading, 3);
    f32(wire, 1);
    u32(version, 3);
    f32(scale, 1);
    const std::string block =
        chunk(0xAFFF, chunk(0xA000, name) + colour(0xA010, ambient) + colour(0xA020, material.rgb) +
                          colour(0xA030, specular) + percent(0xA040, 10) + percent(0xA041, 0) +
                          chunk(0xA050, through) + percent(0xA052, 0) + percent(0xA053, 0) +
                          chunk(0xA100, shading) + percent(0xA084, 0) + chunk(0xA087, wire) +
                          (material.twoSided ? chunk(0xA081, "") : "") + map);
    std::string faceMaterial = name, smoothing, axes;
    u16(faceMaterial, faceCount);
    for (unsigned k = 0; k < faceCount; k++) {
        u16(faceMaterial, k);
        u32(smoothing, material.sides ? 1u << (k / 2) : 1u);
    }
    for (double v : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}) f32(axes, v);
    const std::string mesh =
        chunk(0x4100, chunk(0x4110, vertices) + mapping + chunk(0x4160, axes) +
                          chunk(0x4120, faceList + chunk(0x4130, faceMaterial) + chunk(0x4150, smoothing)));
    const std::string object = chunk(0x4000, std::string("Box01") + '\0' + mesh);
    const std::string editor = chunk(0x3D3E, version) + block + chunk(0x0100, scale) + object;
    return chunk(0x4D4D, chunk(0x0002, version) + chunk(0x3D3D, editor) + chunk(0xB000, ""));
}

// A PNG of side x side pixels through the test support's writer (opaque);
// colour(x, y) gives the RGB of the pixel at column x, row y from the bottom.
// "" when it cannot be written.
template <class Colour>
std::string Png(int side, Colour colour) {
    Frame f;
    f.width = f.height = side;
    f.rgba.resize(size_t(side) * side * 4);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const std::array<uint8_t, 4> c = colour(x, y);
            uint8_t* p = &f.rgba[(size_t(y) * side + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    TempDir dir("morvane-scene");
    const std::string path = SaveFrame(f, dir.path + "/image.png");
    return path.empty() ? "" : ReadWholeFile(path);
}

// A side x side image of four quarters with alpha, y from the bottom:
// bottom left, bottom right, top left, top right. FORM "bmp-argb" is a
// BMP as GIMP writes 32 bits with alpha (V5 header, bit fields A8R8G8B8,
// sRGB), each quarter a colour; "bmp-xrgb" a BMP as GDI writes 32 bits
// (40-byte header, uncompressed, the fourth byte 0: the alphas not
// written); "tga-xrgb" a TGA of 32 bits that declares no attribute bits
// and leaves the fourth byte 0 (the alphas not written); "tga-grey-alpha" a TGA as GIMP writes grey
// with alpha (16 bits a pixel, run-length, rows from the top), each quarter
// a grey (its red); "tga-argb1555" a TGA of 16 bits that declares 1 attribute
// bit, set where a quarter's alpha is 128 or more; "png-greyN-key" (N 1, 2, 4,
// 8 or 16 bits) a grey PNG as PIL writes `transparency=`, each quarter a grey
// (its red, at N bits), its tRNS naming the grey of the quarters whose alpha
// is 0 (none: no tRNS); "png" an opaque PNG (the alphas not written).
using Rgba8 = std::array<uint8_t, 4>;

bool QuartersImage(const std::string& form, int side, const Rgba8 quarters[4], std::string* file) {
    auto quarter = [&](int x, int y) { return quarters[(y >= side / 2 ? 2 : 0) + (x >= side / 2 ? 1 : 0)]; };
    std::vector<uint8_t> bytes;
    if (form == "bmp-argb" || form == "bmp-xrgb") {
        const bool alpha = form == "bmp-argb";
        cBmpLayout l;
        l.infoSize = alpha ? 124 : 40, l.bits = 32, l.compression = alpha ? kBmpBitFields : kBmpRgb;
        l.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
        l.width = l.height = side;
        l.pixels = BmpRows(l, [&](int x, int y) {
            const Rgba8 c = quarter(x, y);
            return uint32_t(alpha ? c[3] : 0) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        });
        bytes = BmpFile(l);
    } else if (form == "tga-grey-alpha") {
        bytes = TgaHeader(11, side, side, 16, 0x28);
        for (int y = side - 1; y >= 0; y--)  // a run a half row
            for (int half = 0; half < 2; half++) {
                const Rgba8 c = quarter(half * side / 2, y);
                bytes.insert(bytes.end(), {uint8_t(0x80 | (side / 2 - 1)), c[0], c[3]});
            }
    } else if (form == "tga-xrgb") {
        bytes = TgaHeader(2, side, side, 32, 0);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                const Rgba8 c = quarter(x, y);
                bytes.insert(bytes.end(), {c[2], c[1], c[0], 0});
            }
    } else if (form == "tga-argb1555") {
        bytes = TgaHeader(2, side, side, 16, 1);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                const Rgba8 c = quarter(x, y);
                const int v = (c[3] >= 128) << 15 | (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3;
                bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
            }
    } else if (form.compare(0, 8, "png-grey") == 0 && form.size() > 12 &&
               form.compare(form.size() - 4, 4, "-key") == 0) {
        const int bits = std::atoi(form.substr(8, form.size() - 12).c_str());
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
        const uint32_t most = (1u << bits) - 1;
        auto level = [&](const Rgba8& c) { return (c[0] * most + 127) / 255; };
        cPngLayout l;
        l.width = l.height = side, l.bitDepth = bits;
        l.rows = PngRows(l, [&](int x, int y, int) { return level(quarter(x, side - 1 - y)); });
        for (int k = 0; k < 4; k++)
            if (quarters[k][3] == 0)
                l.chunks = {{"tRNS", {uint8_t(level(quarters[k]) >> 8), uint8_t(level(quarters[k]))}}};
        bytes = PngFile(l);
    } else if (form == "png") {
        *file = Png(side, quarter);
        return !file->empty();
    } else {
        return false;
    }
    file->assign(bytes.begin(), bytes.end());
    return true;
}

// A .gfx model of one square of side `size` facing the eye (+z), texture
// coordinates from 0 to 1, its one group white and naming `texture`.
std::string SquareGfx(double size, const std::string& texture) {
    const float h = float(size / 2);
    scenetest::GfxMesh mesh;
    mesh.name = "Square";
    mesh.positions = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    mesh.normals.assign(4, {0, 0, 1});
    mesh.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    scenetest::GfxGroup group;
    group.texture = texture;
    group.indices = {0, 1, 2, 0, 2, 3};
    group.faceNormals.assign(2, {0, 0, 1});
    for (float* c : {group.ambient, group.diffuse, group.specular})
        for (int k = 0; k < 4; k++) c[k] = 1;
    mesh.groups = {group};
    const std::vector<uint8_t> bytes = scenetest::GfxFile({mesh}, 2, false).data;
    return std::string(bytes.begin(), bytes.end());
}

// "make NAME KIND ARGS...": a file built here.
bool MakeFile(std::istringstream& in, Expectation* e) {
    std::string name, kind;
    in >> name >> kind;
    if (kind == "sphere") {
        double radius = 0;
        int rings = 0, segments = 0;
        std::string form;
        if (!(in >> form >> radius >> rings >> segments) || rings < 2 || segments < 3) return false;
        if (form == "restarted") {
            e->files.push_back({name, RestartedSpheresObj(radius, rings, segments)});
            return true;
        }
        if (form != "plain" && form != "exporter" && form != "numbered") return false;
        e->files.push_back({name, SphereObj(radius, rings, segments, form)});
        return true;
    }
    if (kind == "stars") {
        int count = 0, corners = 0;
        if (!(in >> count >> corners) || count < 1 || corners < 4 || corners % 2) return false;
        e->files.push_back({name, scenetest::OutlinesObj(scenetest::StarGrid(count, corners))});
        return true;
    }
    if (kind == "blendercube") {
        std::string forms, word;
        while (in >> word) {
            if (word != "bom" && word != "indented" && word != "continued" && word != "cr" && word != "crlf")
                return false;
            forms += " " + word;
        }
        e->files.push_back({name, scenetest::EditorText(scenetest::BlenderCubeObj(), forms)});
        return true;
    }
    if (kind == "box3ds") {
        double size = 0;
        if (!(in >> size) || !(size > 0)) return false;
        BoxMaterial material;
        std::string word;
        if (in >> word) {
            BoxMaterial& m = material;
            if (word != "material" || !(in >> m.rgb[0] >> m.rgb[1] >> m.rgb[2] >> m.transparency >> m.form))
                return false;
            if (m.form != "int" && m.form != "float" && m.form != "both" && m.form != "none") return false;
            while (in >> word) {
                if (word == "map" && in >> m.map) continue;
                if (word == "floats" || word == "sides" || word == "twosided" || word == "front") {
                    (word == "floats"  ? m.floats
                     : word == "sides" ? m.sides
                     : word == "front" ? m.front
                                       : m.twoSided) = true;
                    continue;
                }
                if (word == "tile" && in >> m.tile[0] >> m.tile[1] && m.tile[0] > 0 && m.tile[1] > 0) continue;
                return false;
            }
            m.present = true;
        }
        e->files.push_back({name, Box3ds(size, material, &e->triangles[name])});
        return true;
    }
    if (kind == "quarters") {
        std::string form;
        int side = 0;
        Rgba8 q[4];
        if (!(in >> form >> side) || side < 2 || side % 2 || side > 256) return false;
        for (Rgba8& c : q) {
            int v[4];
            if (!(in >> v[0] >> v[1] >> v[2] >> v[3])) return false;
            c = {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
        }
        std::string file;
        if (!QuartersImage(form, side, q, &file)) return false;
        e->files.push_back({name, file});
        return true;
    }
    if (kind == "gfxsquare") {
        double size = 0;
        std::string texture;
        if (!(in >> size >> texture) || !(size > 0)) return false;
        e->files.push_back({name, SquareGfx(size, texture)});
        return true;
    }
    if (kind == "lambert") {
        // The baker's weighting image, by the project's generator.
        TempDir dir("morvane-scene");
        const ProcessResult r = RunProgram({MORVANE_LAMBERTGEN, dir.path});
        const std::string image = ReadWholeFile(dir.path + "/lambert.png");
        if (r.status != 0 || image.empty()) return false;
        e->files.push_back({name, image});
        return true;
    }
    if (kind == "checker") {
        int cells = 0, cell = 0, a[3], b[3];
        if (!(in >> cells >> cell >> a[0] >> a[1] >> a[2] >> b[0] >> b[1] >> b[2]) || cells <= 0 || cell <= 0)
            return false;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            // The same squares as PNG.
            const std::string png = Png(cells * cell, [&](int x, int y) {
                const int* c = ((x / cell + y / cell) % 2) ? b : a;
                return std::array<uint8_t, 4>{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255};
            });
            if (png.empty()) return false;
            e->files.push_back({name, png});
        } else if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".bmp") == 0) {
            e->files.push_back({name, CheckerBmp(cells, cell, a, b)});
        } else {
            e->files.push_back({name, CheckerTga(cells, cell, a, b)});
        }
        return true;
    }
    return false;
}

// ---- the expectation file ----------------------------------------------------

Expectation ReadExpectation(const std::string& path) {
    Expectation e;
    std::ifstream f(path);
    if (!f) {
        e.errors.push_back("cannot read " + path);
        return e;
    }
    std::string line;
    int number = 0;
    while (std::getline(f, line)) {
        number++;
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#') continue;
        bool ok = true;
        if (word == "size") {
            ok = bool(in >> e.width >> e.height) && e.width > 0 && e.height > 0;
        } else if (word == "pixel") {
            PixelProbe p;
            ok = bool(in >> p.name >> p.x >> p.y >> p.rgb[0] >> p.rgb[1] >> p.rgb[2]);
            if (ok && !(in >> p.tol)) p.tol = 24;
            e.pixels.push_back(p);
        } else if (word == "lit") {
            ok = bool(in >> e.litMin >> e.litMax);
            e.hasLit = true;
        } else if (word == "background") {
            ok = bool(in >> e.background[0] >> e.background[1] >> e.background[2]);
        } else if (word == "polygons") {
            ok = bool(in >> e.polygons);
        } else if (word == "output") {
            std::string rest;
            std::getline(in >> std::ws, rest);
            e.output.push_back(rest);
        } else if (word == "error") {
            std::string rest;
            std::getline(in >> std::ws, rest);
            e.error.push_back(rest);
        } else if (word == "picture") {
            ok = bool(in >> e.picture);
            if (ok && !(in >> e.pictureTol)) e.pictureTol = 0;
        } else if (word == "silhouette") {
            ok = bool(in >> e.silhouetteOf >> e.silhouetteDistance) && e.silhouetteDistance > 0;
        } else if (word == "make") {
            ok = MakeFile(in, &e);
        } else if (word == "file") {
            // Literal lines up to "end"; "crlf" ends them with CR LF, and
            // "\t" in a line stands for a tab.
            std::string name, mode;
            in >> name >> mode;
            std::string body, l;
            bool ended = false;
            while (std::getline(f, l)) {
                number++;
                if (l == "end") {
                    ended = true;
                    break;
                }
                for (size_t at; (at = l.find("\\t")) != std::string::npos;) l.replace(at, 2, "\t");
                body += l + (mode == "crlf" ? "\r\n" : "\n");
            }
            ok = ended && !name.empty();
            e.files.push_back({name, body});
        } else {
            ok = false;
        }
        if (!ok) e.errors.push_back(path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"");
    }
    return e;
}

std::vector<std::string> SceneNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kScenes, ec))
        if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- checks ---------------------------------------------------------------------

// The statistics text's band at the top left.
constexpr int kTextWidth = 120, kTextHeight = 32;

bool InTextBand(const Frame& f, int x, int yTop) {
    return x < kTextWidth && yTop < kTextHeight && f.width > 0;
}

double LitShare(const Frame& f, const int background[3], bool skipText) {
    long lit = 0, counted = 0;
    for (int yTop = 0; yTop < f.height; yTop++)
        for (int x = 0; x < f.width; x++) {
            if (skipText && InTextBand(f, x, yTop)) continue;
            const auto p = f.At(x, f.height - 1 - yTop);
            counted++;
            for (int c = 0; c < 3; c++)
                if (std::abs(int(p[c]) - background[c]) > 16) {
                    lit++;
                    break;
                }
        }
    return counted ? double(lit) / double(counted) : 0;
}

// Triangles of an OBJ text, read here independently of the engine: "v"
// lines, and "f" lines of any corner form, negative numbers and polygons
// of any size (as fans), numbered across the file.
std::vector<std::array<double, 9>> ObjTriangles(const std::string& text) {
    std::vector<std::array<double, 3>> v;
    std::vector<std::array<double, 9>> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        for (char& c : line)
            if (c == '\t' || c == '\r') c = ' ';
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "v") {
            std::array<double, 3> p = {0, 0, 0};
            in >> p[0] >> p[1] >> p[2];
            v.push_back(p);
        } else if (word == "f") {
            std::vector<long> corners;
            std::string corner;
            while (in >> corner) {
                long n = std::strtol(corner.c_str(), nullptr, 10);
                corners.push_back(n < 0 ? long(v.size()) + n : n - 1);
            }
            for (size_t i = 2; i < corners.size(); i++) {
                std::array<double, 9> t;
                const long k[3] = {corners[0], corners[i - 1], corners[i]};
                bool inside = true;
                for (int c = 0; c < 3; c++) {
                    inside = inside && k[c] >= 0 && k[c] < long(v.size());
                    for (int d = 0; d < 3 && inside; d++) t[3 * c + d] = v[size_t(k[c])][d];
                }
                if (inside) out.push_back(t);
            }
        }
    }
    return out;
}

// Coverage of the triangles seen from (0, 0, distance) down -z with the
// start-up projection (40 degrees high), pixel centres, rows from the top.
std::vector<bool> Silhouette(const std::vector<std::array<double, 9>>& triangles, double distance, int w,
                             int h) {
    std::vector<bool> cover(size_t(w) * h, false);
    const double f = 1.0 / std::tan(20.0 * M_PI / 180.0), aspect = double(w) / h;
    for (const auto& t : triangles) {
        double x[3], y[3];
        bool front = true;
        for (int c = 0; c < 3; c++) {
            const double ze = t[3 * c + 2] - distance;
            front = front && ze < 0;
            x[c] = (f / aspect * t[3 * c] / -ze + 1) / 2 * w;
            y[c] = (1 - f * t[3 * c + 1] / -ze) / 2 * h;
        }
        if (!front) continue;
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area == 0) continue;
        for (int py = 0; py < h; py++)
            for (int px = 0; px < w; px++) {
                const double cx = px + 0.5, cy = py + 0.5;
                double s[3];
                for (int c = 0; c < 3; c++) {
                    const int a = c, b = (c + 1) % 3;
                    s[c] = ((x[b] - x[a]) * (cy - y[a]) - (cx - x[a]) * (y[b] - y[a])) / area;
                }
                if (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) cover[size_t(py) * w + px] = true;
            }
    }
    return cover;
}

// The grab's lit pixels match the computed silhouette away from its edges
// (a pixel whose neighbours all agree with it).
::testing::AssertionResult MatchesSilhouette(const Frame& f, const std::vector<bool>& cover,
                                             const int background[3]) {
    int wrong = 0, inside = 0;
    for (int y = 1; y + 1 < f.height; y++)
        for (int x = 1; x + 1 < f.width; x++) {
            const bool want = cover[size_t(y) * f.width + x];
            bool edge = false;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    edge = edge || cover[size_t(y + dy) * f.width + x + dx] != want;
            if (edge) continue;
            const auto p = f.At(x, f.height - 1 - y);
            bool lit = false;
            for (int c = 0; c < 3; c++) lit = lit || std::abs(int(p[c]) - background[c]) > 16;
            inside += want;
            wrong += lit != want;
        }
    if (inside == 0) return ::testing::AssertionFailure() << "the silhouette covers no pixel";
    if (wrong > 0) return ::testing::AssertionFailure() << wrong << " pixels differ from the silhouette";
    return ::testing::AssertionSuccess();
}

// The grab equals the picture in `path`, every channel of every pixel within tol.
::testing::AssertionResult SamePicture(const Frame& f, const std::string& path, int tol) {
    Frame want;
    if (!ReadImageFile(path, &want)) return ::testing::AssertionFailure() << "cannot read " << path;
    if (want.width != f.width || want.height != f.height)
        return ::testing::AssertionFailure() << path << " is " << want.width << " x " << want.height;
    int differing = 0, most = 0;
    for (size_t i = 0; i < f.rgba.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; c++) d = std::max(d, std::abs(int(f.rgba[i + c]) - int(want.rgba[i + c])));
        differing += d > tol;
        most = std::max(most, d);
    }
    if (differing > 0)
        return ::testing::AssertionFailure() << differing << " pixels differ from " << path
                                             << " by more than " << tol << " (at most " << most << ")";
    return ::testing::AssertionSuccess();
}

// Ink of the statistics text, the white glyphs over a dark scene: 2 where
// a glyph surely covers the pixel, 0 where surely none does, 1 at glyph
// edges (whose shade depends on filtering and blending).
std::vector<int> TextInk(const Frame& f, const int background[3]) {
    std::vector<int> ink(size_t(kTextWidth) * kTextHeight, 0);
    const int floor = std::max({background[0], background[1], background[2]});
    for (int yTop = 0; yTop < kTextHeight && yTop < f.height; yTop++)
        for (int x = 0; x < kTextWidth && x < f.width; x++) {
            const auto p = f.At(x, f.height - 1 - yTop);
            const int least = std::min({int(p[0]), int(p[1]), int(p[2])});
            ink[size_t(yTop) * kTextWidth + x] = least > 180 ? 2 : least > floor + 24 ? 1 : 0;
        }
    return ink;
}

// The statistics text as the engine draws it for `polygons` and `fps`, over
// the background.
Frame DrawnStatistics(HeadlessEngine& h, int polygons, int fps, const int background[3]) {
    cEngine& e = *h.engine;
    h.MakeCurrent();
    glClearColor(background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    e.polygonCount = polygons;
    e.fps = fps;
    // The state a frame's drawing leaves for the text.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    e.BeginTextOverlay();
    e.DrawStatistics();
    e.EndTextOverlay();
    glFinish();
    Frame f;
    f.width = e.viewWidth;
    f.height = e.viewHeight;
    f.rgba.resize(size_t(f.width) * f.height * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
    return f;
}

// Whether the grab's statistics text starts with "<polygons> @": the columns
// before the frame rate (where rates of any first digit drawn here part)
// match the ink drawn here for that count.
::testing::AssertionResult ShowsPolygons(const TestBundle& fontBundle, const Frame& grab, int polygons,
                                         const int background[3]) {
    HeadlessEngine h(fontBundle, grab.width, grab.height, true);
    if (!h.engine || h.engine->glyphCount == 0) return ::testing::AssertionFailure() << "no font loaded";
    const Frame drawn = DrawnStatistics(h, polygons, 0, background);
    const std::vector<int> a = TextInk(drawn, background);
    int end = kTextWidth;
    for (int fps : {1, 2, 3, 4, 5, 6, 7, 8, 9, 88888}) {
        const std::vector<int> b = TextInk(DrawnStatistics(h, polygons, fps, background), background);
        for (int x = 0; x < end; x++) {
            bool parts = false;
            for (int y = 0; y < kTextHeight && !parts; y++)
                parts = std::abs(a[size_t(y) * kTextWidth + x] - b[size_t(y) * kTextWidth + x]) == 2;
            if (parts) {
                end = x;
                break;
            }
        }
    }
    const std::vector<int> got = TextInk(grab, background);
    int inked = 0, differing = 0;
    for (int y = 0; y < kTextHeight; y++)
        for (int x = 0; x < end; x++) {
            const size_t i = size_t(y) * kTextWidth + x;
            inked += a[i] == 2;
            differing += std::abs(a[i] - got[i]) == 2;
        }
    if (inked == 0) return ::testing::AssertionFailure() << "no statistics text drawn here";
    if (differing > 0)
        return ::testing::AssertionFailure()
               << "the statistics text does not show " << polygons << " polygons (" << differing << " of "
               << inked << " ink pixels differ; drawn here: " << SaveFrame(drawn, FailureImagePath()) << ")";
    return ::testing::AssertionSuccess();
}

class Scene : public ::testing::TestWithParam<std::string> {};

TEST_P(Scene, ShowsWhatItsExpectationSays) {
    const std::string name = GetParam();
    const Expectation e = ReadExpectation(kScenes + "/" + name + ".expect");
    for (const std::string& problem : e.errors) ADD_FAILURE() << problem;
    ASSERT_TRUE(e.errors.empty());

    TestBundle bundle;
    bundle.Write("script.txt", ReadWholeFile(kScenes + "/" + name + ".txt"));
    for (const auto& file : e.files) bundle.Write(file.first, file.second);
    const bool withText = e.polygons >= 0;
    if (withText) {
        const std::string demo = std::string(MORVANE_BUILD_DIR) + "/Demo.app/Contents/Resources/";
        for (const char* font : {"font.jpg", "font.fnt"}) {
            const std::string bytes = ReadWholeFile(demo + font);
            ASSERT_FALSE(bytes.empty()) << "no generated font in " << demo;
            bundle.Write(font, bytes);
        }
    }

    const std::string grab = bundle.root.path + "/grab.png";
    const ProcessResult r =
        RunExecutable({"--headless", "--size", std::to_string(e.width) + "x" + std::to_string(e.height),
                       "--until-done", "--grab", grab, bundle.bundlePath});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string expectedOut;
    for (const std::string& l : e.output) expectedOut += l + "\n";
    EXPECT_EQ(r.out, expectedOut);
    if (!e.error.empty()) {
        std::string expectedErr;
        for (const std::string& l : e.error) expectedErr += l + "\n";
        EXPECT_EQ(r.err, expectedErr);
    }
    Frame f;
    ASSERT_TRUE(ReadImageFile(grab, &f));
    ASSERT_EQ(f.width, e.width);
    ASSERT_EQ(f.height, e.height);

    bool failed = false;
    for (const PixelProbe& p : e.pixels) {
        const auto got = f.At(p.x, f.height - 1 - p.y);
        bool near = true;
        for (int c = 0; c < 3; c++) near = near && std::abs(int(got[c]) - p.rgb[c]) <= p.tol;
        EXPECT_TRUE(near) << "pixel " << p.name << " (" << p.x << ", " << p.y << ") is " << int(got[0]) << " "
                          << int(got[1]) << " " << int(got[2]) << ", want " << p.rgb[0] << " " << p.rgb[1]
                          << " " << p.rgb[2] << " within " << p.tol;
        failed = failed || !near;
    }
    if (e.hasLit) {
        const double share = LitShare(f, e.background, withText);
        EXPECT_GE(share, e.litMin) << "share of lit pixels";
        EXPECT_LE(share, e.litMax) << "share of lit pixels";
        failed = failed || share < e.litMin || share > e.litMax;
    }
    if (!e.silhouetteOf.empty()) {
        std::vector<std::array<double, 9>> triangles;
        const auto known = e.triangles.find(e.silhouetteOf);
        if (known != e.triangles.end()) {
            triangles = known->second;
        } else {
            for (const auto& file : e.files)
                if (file.first == e.silhouetteOf) triangles = ObjTriangles(file.second);
        }
        const auto same = MatchesSilhouette(f, Silhouette(triangles, e.silhouetteDistance, f.width, f.height),
                                            e.background);
        EXPECT_TRUE(same) << e.silhouetteOf;
        failed = failed || !same;
    }
    if (!e.picture.empty()) {
        const auto same = SamePicture(f, kScenes + "/" + e.picture, e.pictureTol);
        EXPECT_TRUE(same);
        failed = failed || !same;
    }
    if (withText) {
        const auto shown = ShowsPolygons(bundle, f, e.polygons, e.background);
        EXPECT_TRUE(shown);
        failed = failed || !shown;
    }
    if (failed) std::printf("grab written to %s\n", SaveFrame(f, FailureImagePath()).c_str());
}

std::string SceneName(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Scenes, Scene, ::testing::ValuesIn(SceneNames()), SceneName);

}  // namespace
