// Byte-level builders for model fixtures and small helpers of the scene tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

#include "scene/object.h"

namespace scenetest {

// Bytes written one field at a time, in little- or big-endian order.
struct Bytes {
    std::vector<uint8_t> data;
    bool bigEndian = false;

    Bytes& U8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& U16(uint16_t v) {
        uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
        if (bigEndian) std::swap(b[0], b[1]);
        data.insert(data.end(), b, b + 2);
        return *this;
    }
    Bytes& U32(uint32_t v) {
        uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
        if (bigEndian) {
            std::swap(b[0], b[3]);
            std::swap(b[1], b[2]);
        }
        data.insert(data.end(), b, b + 4);
        return *this;
    }
    Bytes& I32(int32_t v) { return U32((uint32_t)v); }
    Bytes& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes& Text(const std::string& s, bool zero = false) {
        data.insert(data.end(), s.begin(), s.end());
        if (zero) data.push_back(0);
        return *this;
    }
    Bytes& Append(const std::vector<uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    size_t Size() const { return data.size(); }
};

// A temporary directory removed with its files at the end of the test.
struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/morvane_scene_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        FILE* f = std::fopen(File(name).c_str(), "wb");
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void Write(const std::string& name, const std::string& text) const {
        Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::vector<uint8_t> Read(const std::string& name) const {
        std::vector<uint8_t> out;
        FILE* f = std::fopen(File(name).c_str(), "rb");
        if (!f) return out;
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back((uint8_t)c);
        std::fclose(f);
        return out;
    }
};

// ---- .gfx fixtures -----------------------------------------------------------------------

struct GfxGroup {
    std::string texture;
    std::vector<uint16_t> indices;  // 3 per triangle
    std::vector<Vec3> faceNormals;  // written for version 2
    std::vector<int32_t> lightmap;  // 12 per triangle when present
    float ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    float diffuse[4] = {0.4f, 0.5f, 0.6f, 0.75f};
    float specular[4] = {0.7f, 0.8f, 0.9f, 1.0f};
};

struct GfxMesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;  // written for version 2
    std::vector<TexCoord> texCoords;
    std::vector<GfxGroup> groups;
};

// Square of side 1 around the origin in the xy plane, white, textured with `texture`.
inline GfxMesh Square(const std::string& texture = "") {
    GfxMesh m;
    m.name = "square";
    m.positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    m.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    m.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    GfxGroup g;
    g.texture = texture;
    g.indices = {0, 1, 2, 0, 2, 3};
    g.faceNormals = {{0, 0, 1}, {0, 0, 1}};
    for (float* c : {g.ambient, g.diffuse, g.specular})
        for (int i = 0; i < 4; ++i) c[i] = 1.0f;
    m.groups = {g};
    return m;
}

// A .gfx file built field by field from the layout.
inline Bytes GfxFile(const std::vector<GfxMesh>& meshes, int version, bool bigEndian, uint8_t flag = 0) {
    Bytes b;
    b.bigEndian = bigEndian;
    std::string magic = "IX86 MorvaneEngine <****velto****>";
    if (bigEndian) magic[0] = 'M';
    b.U8(34).Text(magic).U8((uint8_t)version).U8(flag);
    b.I32((int32_t)meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
        const GfxMesh& m = meshes[i];
        b.I32((int32_t)i).U8((uint8_t)m.name.size()).Text(m.name);
        b.I32((int32_t)m.positions.size());
        for (const Vec3& p : m.positions) b.F32(p.x).F32(p.y).F32(p.z);
        if (version >= 2)
            for (const Vec3& n : m.normals) b.F32(n.x).F32(n.y).F32(n.z);
        b.I32((int32_t)m.texCoords.size());
        for (const TexCoord& t : m.texCoords) b.F32(t.u).F32(t.v);
        b.I32((int32_t)m.groups.size());
        for (const GfxGroup& g : m.groups) {
            b.U8((uint8_t)g.texture.size()).Text(g.texture);
            b.I32((int32_t)(g.indices.size() / 3));
            for (uint16_t i : g.indices) b.U16(i);
            if (version >= 2)
                for (const Vec3& n : g.faceNormals) b.F32(n.x).F32(n.y).F32(n.z);
            b.I32(g.lightmap.empty() ? 0 : 1);
            for (int32_t v : g.lightmap) b.I32(v);
            for (float v : g.ambient) b.F32(v);
            for (float v : g.diffuse) b.F32(v);
            for (float v : g.specular) b.F32(v);
        }
    }
    return b;
}

// ---- 3DS fixtures ------------------------------------------------------------------------

// A chunk: id, then its data and children, with the length filled in.
inline Bytes Chunk(uint16_t id, const std::vector<uint8_t>& body) {
    Bytes b;
    b.U16(id).U32((uint32_t)(6 + body.size())).Append(body);
    return b;
}
inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline std::vector<uint8_t> Str(const std::string& s) {
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}
inline std::vector<uint8_t> Color24(uint8_t r, uint8_t g, uint8_t b) { return Chunk(0x0011, {r, g, b}).data; }
inline std::vector<uint8_t> Vertices(const std::vector<Vec3>& v) {
    Bytes b;
    b.U16((uint16_t)v.size());
    for (const Vec3& p : v) b.F32(p.x).F32(p.y).F32(p.z);
    return Chunk(0x4110, b.data).data;
}
// Faces (a, b, c) with their sub-chunks inside the face list.
inline std::vector<uint8_t> Faces(const std::vector<uint16_t>& abc, const std::vector<uint8_t>& sub = {}) {
    Bytes b;
    b.U16((uint16_t)(abc.size() / 3));
    for (size_t i = 0; i + 2 < abc.size(); i += 3) b.U16(abc[i]).U16(abc[i + 1]).U16(abc[i + 2]).U16(7);
    b.Append(sub);
    return Chunk(0x4120, b.data).data;
}
inline std::vector<uint8_t> FaceMaterial(const std::string& name, const std::vector<uint16_t>& faces) {
    Bytes b;
    b.Append(Str(name)).U16((uint16_t)faces.size());
    for (uint16_t f : faces) b.U16(f);
    return Chunk(0x4130, b.data).data;
}
inline std::vector<uint8_t> TexCoords3ds(const std::vector<TexCoord>& t) {
    Bytes b;
    b.U16((uint16_t)t.size());
    for (const TexCoord& c : t) b.F32(c.u).F32(c.v);
    return Chunk(0x4140, b.data).data;
}
inline std::vector<uint8_t> NamedObject(const std::string& name, const std::vector<uint8_t>& meshBody) {
    return Chunk(0x4000, Cat({Str(name), Chunk(0x4100, meshBody).data})).data;
}
inline std::vector<uint8_t> Material(const std::vector<uint8_t>& body) { return Chunk(0xAFFF, body).data; }
inline std::vector<uint8_t> MaterialName(const std::string& name) { return Chunk(0xA000, Str(name)).data; }
inline std::vector<uint8_t> Diffuse(uint8_t r, uint8_t g, uint8_t b) {
    return Chunk(0xA020, Color24(r, g, b)).data;
}
inline std::vector<uint8_t> Specular(uint8_t r, uint8_t g, uint8_t b) {
    return Chunk(0xA030, Color24(r, g, b)).data;
}
inline std::vector<uint8_t> Transparency(uint16_t percent) {
    Bytes p;
    p.U16(percent);
    return Chunk(0xA050, Chunk(0x0030, p.data).data).data;
}
inline std::vector<uint8_t> F32(float f) {
    Bytes b;
    b.F32(f);
    return b.data;
}
// A transparency written as a fraction of 1, as some exporters write it.
inline std::vector<uint8_t> TransparencyFraction(float fraction) {
    return Chunk(0xA050, Chunk(0x0031, F32(fraction)).data).data;
}
inline std::vector<uint8_t> TextureMap(const std::string& file) {
    return Chunk(0xA200, Chunk(0xA300, Str(file)).data).data;
}
inline std::vector<uint8_t> File3ds(const std::vector<uint8_t>& editorBody) {
    return Chunk(0x4D4D, Chunk(0x3D3D, editorBody).data).data;
}

// A 3DS file of n materials ("m0" to "m<n-1>", each its own colour) and then one
// object of n faces along a strip of n + 2 vertices, face k in a list of its own
// naming material k: a file in which every face has a material of its own.
// With maps, material k names the map "map<k % maps>.png"; with
// materialsAfter the materials follow the object.
inline std::vector<uint8_t> OneMaterialPerFace3ds(int n, int maps = 0, bool materialsAfter = false) {
    std::vector<uint8_t> materials;
    materials.reserve(size_t(n) * 64);
    for (int k = 0; k < n; ++k) {
        const std::vector<uint8_t> m = Material(
            Cat({MaterialName("m" + std::to_string(k)), Diffuse(uint8_t(k), uint8_t(k >> 8), 200),
                 maps > 0 ? TextureMap("map" + std::to_string(k % maps) + ".png") : std::vector<uint8_t>()}));
        materials.insert(materials.end(), m.begin(), m.end());
    }
    std::vector<Vec3> strip(size_t(n) + 2);
    for (int v = 0; v < n + 2; ++v) strip[v] = {0.5f * float(v / 2), float(v % 2), 0};
    std::vector<uint16_t> abc;
    std::vector<uint8_t> lists;
    abc.reserve(3 * size_t(n));
    lists.reserve(size_t(n) * 20);
    for (int k = 0; k < n; ++k) {
        abc.insert(abc.end(), {uint16_t(k), uint16_t(k + 1), uint16_t(k + 2)});
        const std::vector<uint8_t> list = FaceMaterial("m" + std::to_string(k), {uint16_t(k)});
        lists.insert(lists.end(), list.begin(), list.end());
    }
    const std::vector<uint8_t> object = NamedObject("Strip", Cat({Vertices(strip), Faces(abc, lists)}));
    return File3ds(materialsAfter ? Cat({object, materials}) : Cat({materials, object}));
}

inline std::string ToText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The default cube as Blender 2.8x exports it with texture coordinates and
// normals: 8 positions, 14 texture coordinates of its cross-shaped unwrap, 6
// normals, one quad of a/t/n corners per face (+y, +z, -x, -y, +x, -z), with
// the smoothing off. Its corners name these rectangles of the texture, face by
// face: u 0.625-0.875 v 0.5-0.75; u 0.375-0.625 and v 0.75-1, 0-0.25;
// u 0.125-0.375 v 0.5-0.75; u 0.375-0.625 and v 0.5-0.75, 0.25-0.5.
struct BlenderCube {
    static constexpr float v[8][3] = {{1, 1, -1},  {1, -1, -1},  {1, 1, 1},  {1, -1, 1},
                                      {-1, 1, -1}, {-1, -1, -1}, {-1, 1, 1}, {-1, -1, 1}};
    static constexpr float vt[14][2] = {{0.625f, 0.5f},  {0.875f, 0.5f},  {0.875f, 0.75f}, {0.625f, 0.75f},
                                        {0.375f, 0.75f}, {0.625f, 1},     {0.375f, 1},     {0.375f, 0},
                                        {0.625f, 0},     {0.625f, 0.25f}, {0.375f, 0.25f}, {0.125f, 0.5f},
                                        {0.375f, 0.5f},  {0.125f, 0.75f}};
    static constexpr float vn[6][3] = {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}};
    // The corners' numbers (v, vt, vn; from 1) of each face.
    static constexpr int faces[6][4][3] = {
        {{1, 1, 1}, {5, 2, 1}, {7, 3, 1}, {3, 4, 1}},   {{4, 5, 2}, {3, 4, 2}, {7, 6, 2}, {8, 7, 2}},
        {{8, 8, 3}, {7, 9, 3}, {5, 10, 3}, {6, 11, 3}}, {{6, 12, 4}, {2, 13, 4}, {4, 5, 4}, {8, 14, 4}},
        {{2, 13, 5}, {1, 1, 5}, {3, 4, 5}, {4, 5, 5}},  {{6, 11, 6}, {5, 10, 6}, {1, 1, 6}, {2, 13, 6}}};
};

// BlenderCube's file, laid out as Blender writes it.
inline std::string BlenderCubeObj() {
    std::string s = "# Blender v2.80 (sub 75) OBJ File: ''\n# www.blender.org\nmtllib cube.mtl\no Cube\n";
    char line[96];
    for (const auto& p : BlenderCube::v) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]);
        s += line;
    }
    for (const auto& t : BlenderCube::vt) {
        std::snprintf(line, sizeof line, "vt %.6f %.6f\n", t[0], t[1]);
        s += line;
    }
    for (const auto& n : BlenderCube::vn) {
        std::snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", n[0], n[1], n[2]);
        s += line;
    }
    s += "usemtl Material\ns off\n";
    for (const auto& face : BlenderCube::faces) {
        s += "f";
        for (const auto& c : face) {
            std::snprintf(line, sizeof line, " %d/%d/%d", c[0], c[1], c[2]);
            s += line;
        }
        s += "\n";
    }
    return s;
}

// An OBJ text as editors and some writers leave it. `forms` holds any of the
// words "bom" (a UTF-8 byte-order mark first), "indented" (spaces and tabs
// before every line), "continued" (every position and face line broken
// after each value, with a backslash at the end of the line: right after the
// value, after a blank, or followed by blanks), "cr" (a lone CR ends every
// line) and "crlf" (CR LF does). The text's own lines end in LF.
inline std::string EditorText(const std::string& text, const std::string& forms) {
    auto has = [&](const char* word) {
        return (" " + forms + " ").find(std::string(" ") + word + " ") != std::string::npos;
    };
    const std::string eol = has("cr") ? "\r" : has("crlf") ? "\r\n" : "\n";
    static const char* const kIndents[] = {"  ", "\t", " \t "};
    static const char* const kBreaks[] = {"\\", " \\", "\\  \t"};
    std::string out = has("bom") ? "\xEF\xBB\xBF" : "";
    size_t n = 0;
    for (size_t at = 0; at < text.size(); ++n) {
        size_t lf = text.find('\n', at);
        const bool ended = lf != std::string::npos;
        if (!ended) lf = text.size();
        const std::string line = text.substr(at, lf - at);
        at = lf + 1;
        const std::string indent = has("indented") ? kIndents[n % 3] : "";
        out += indent;
        if (has("continued") && (line.rfind("v ", 0) == 0 || line.rfind("f ", 0) == 0)) {
            // Values after the first go on the next lines, each line's blanks before them kept.
            size_t cut = line.find(' ', 2);
            out += line.substr(0, cut);
            for (int k = 0; cut != std::string::npos; ++k) {
                const size_t next = line.find(' ', cut + 1);
                out += kBreaks[(n + k) % 3] + eol + indent + line.substr(cut, next - cut);
                cut = next;
            }
        } else {
            out += line;
        }
        if (ended) out += eol;
    }
    return out;
}

// ---- Costs --------------------------------------------------------------------------------

// CPU time of the calling thread, in seconds: what a load itself spends,
// however busy the machine is.
inline double ThreadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The least of three loads of the OBJ `text` in the thread's CPU time (what
// the reading costs, not what a busy machine adds); `check` looks at each
// loaded object.
template <class Check>
double LeastObjLoadSeconds(const std::string& text, Check check) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        cObject o(nullptr);
        const double start = ThreadCpuSeconds();
        const int loaded = o.LoadObjMemory(text.data(), text.size());
        best = std::min(best, ThreadCpuSeconds() - start);
        check(o, loaded);
    }
    return best;
}

// ---- Outlines of many corners, as OBJ faces -----------------------------------------------

// A corner of an outline in the plane z = 0, its coordinates as floats hold them.
struct OutlineCorner {
    double x, y;
};
inline OutlineCorner FloatCorner(double x, double y) { return {double(float(x)), double(float(y))}; }

// A star of `corners` corners (even) about (cx, cy), counter-clockwise seen
// from +z: tips at radius `outer` and notches at `inner` by turns, from the
// tip straight up, as CAD tools write extruded lettering or a seal's outline.
inline std::vector<OutlineCorner> StarOutline(int corners, double outer, double inner, double cx = 0,
                                              double cy = 0) {
    std::vector<OutlineCorner> p;
    for (int i = 0; i < corners; ++i) {
        const double a = M_PI / 2 + 2 * M_PI * i / corners, r = i % 2 ? inner : outer;
        p.push_back(FloatCorner(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    return p;
}

// An outline that crosses itself at nearly every corner: `rim` corners on the
// unit circle, each half a turn less 2 pi / rim on from the one before, and
// one corner at the centre in the middle of the list.
inline std::vector<OutlineCorner> HalfTurnOutline(int rim) {
    std::vector<OutlineCorner> p;
    const double step = M_PI * (1 - 2.0 / rim);
    for (int k = 0; k < rim; ++k) {
        if (k == rim / 2) p.push_back({0, 0});
        p.push_back(FloatCorner(std::cos(k * step), std::sin(k * step)));
    }
    return p;
}

// Twice the area an outline encloses, counter-clockwise positive.
inline double OutlineArea2(const std::vector<OutlineCorner>& p) {
    double s = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) s += p[j].x * p[i].y - p[i].x * p[j].y;
    return s;
}

// OBJ text of the outlines, each one face over positions of its own.
inline std::string OutlinesObj(const std::vector<std::vector<OutlineCorner>>& outlines) {
    std::string text = "# outlines\no outlines\n";
    char line[64];
    for (const std::vector<OutlineCorner>& outline : outlines)
        for (const OutlineCorner& c : outline) {
            std::snprintf(line, sizeof line, "v %.9g %.9g 0\n", c.x, c.y);
            text += line;
        }
    size_t first = 1;
    for (const std::vector<OutlineCorner>& outline : outlines) {
        text += "f";
        for (size_t i = 0; i < outline.size(); ++i) text += " " + std::to_string(first + i);
        text += "\n";
        first += outline.size();
    }
    return text;
}

// `count` stars of `corners` corners (tips at 3.4, notches at 1.2) in rows
// of a square grid, 8 apart.
inline std::vector<std::vector<OutlineCorner>> StarGrid(int count, int corners) {
    int side = 1;
    while (side * side < count) ++side;
    std::vector<std::vector<OutlineCorner>> stars;
    for (int i = 0; i < count; ++i)
        stars.push_back(StarOutline(corners, 3.4, 1.2, i % side * 8.0, i / side * 8.0));
    return stars;
}

}  // namespace scenetest
