// The three model readers on one generated model of about two million
// triangles (31 grid meshes of 180 x 180 vertices, in reach of 16-bit
// indices), written once as .gfx, .3ds and .obj into a temporary directory.
// Each reader is measured in MB/s of its file and triangles/s; reading the
// file into memory is the floor, and the OBJ reader runs beside the
// tinyobjloader of Debian's packages on the same files: one with "a/t"
// corners and one as exporters write it ("vn" lines and "a/t/n" corners).
// The whole load as a user meets it is the executable's run of
// `o = load("grid"); exit;` less its run of `exit;`. Concave outlines of
// many corners measure the polygon cut.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/object.h"
#include "scene/reader_common.h"
#include "scene/scene_fixtures.h"

#include "peers/peers.h"

namespace {

constexpr int kMeshes = 31;
constexpr int kSide = 180;  // vertices per grid row
constexpr int64_t kTriangles = (int64_t)kMeshes * (kSide - 1) * (kSide - 1) * 2;

struct cModelFiles {
    std::string dir, gfx, tds, tdsSmooth, tdsBands, obj, objNormals, objQuads;

    cModelFiles() {
        char pattern[] = "/tmp/morvane_bench_XXXXXX";
        dir = mkdtemp(pattern);
        gfx = dir + "/grid.gfx";
        tds = dir + "/grid.3ds";
        tdsSmooth = dir + "/grid_smooth.3ds";
        tdsBands = dir + "/grid_bands.3ds";
        obj = dir + "/grid.obj";
        objNormals = dir + "/normals/grid.obj";
        objQuads = dir + "/quads/grid.obj";
        cObject model(nullptr);
        Build(model);
        std::vector<char> path(gfx.begin(), gfx.end());
        path.push_back(0);
        model.SaveGfx(path.data(), 0);
        Write3ds(model, tds, 0);
        Write3ds(model, tdsSmooth, 1);
        Write3ds(model, tdsBands, 2);
        WriteObj(model, obj, false);
        mkdir((dir + "/normals").c_str(), 0755);
        WriteObj(model, objNormals, true);
        mkdir((dir + "/quads").c_str(), 0755);
        WriteObj(model, objQuads, false, true);
    }
    ~cModelFiles() { std::system(("rm -rf '" + dir + "'").c_str()); }

    static void Build(cObject& model) {
        model.meshCount = kMeshes;
        model.meshes = new cMesh[kMeshes];
        for (int k = 0; k < kMeshes; ++k) {
            cMesh& mesh = model.meshes[k];
            std::snprintf(mesh.name, sizeof mesh.name, "grid%d", k);
            AllocateVertices(mesh, kSide * kSide, kSide * kSide);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    int v = y * kSide + x;
                    mesh.positions[v] = {x * 0.125f + k * 30.0f, y * 0.0625f,
                                         (float)((x * 7 + y * 3) % 11) * 0.01f};
                    mesh.texCoords[v] = {x / (float)kSide, y / (float)kSide};
                }
            mesh.groups = new cFaceGroup[1];
            mesh.groupCount = 1;
            cFaceGroup& group = mesh.groups[0];
            AllocateGroup(group, (kSide - 1) * (kSide - 1) * 2);
            uint16_t* out = group.indices;
            for (int y = 0; y + 1 < kSide; ++y)
                for (int x = 0; x + 1 < kSide; ++x) {
                    uint16_t a = (uint16_t)(y * kSide + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + kSide),
                             d = (uint16_t)(c + 1);
                    *out++ = a, *out++ = b, *out++ = d;
                    *out++ = a, *out++ = d, *out++ = c;
                }
            ResetVisible(group);
            for (int i = 0; i < 4; ++i) group.diffuse[i] = 1.0f;
        }
        model.ComputeNormals();
    }

    // Smoothing 0: no smoothing groups; 1: one group for every face, as 3ds
    // Max writes a smooth surface; 2: rows of quads in two groups by turns,
    // so that every inner row of positions becomes two rows of vertices.
    static void Write3ds(const cObject& model, const std::string& path, int smoothing) {
        using namespace scenetest;
        std::vector<uint8_t> editor = Material(MaterialName("grid"));
        for (int k = 0; k < model.meshCount; ++k) {
            const cMesh& m = model.meshes[k];
            const cFaceGroup& g = m.groups[0];
            std::vector<Vec3> v(m.positions, m.positions + m.vertexCount);
            std::vector<TexCoord> t(m.texCoords, m.texCoords + m.vertexCount);
            std::vector<uint16_t> abc(g.indices, g.indices + 3 * g.faceCount);
            std::vector<uint16_t> all(g.faceCount);
            for (int i = 0; i < g.faceCount; ++i) all[i] = (uint16_t)i;
            std::vector<uint8_t> lists = FaceMaterial("grid", all);
            if (smoothing) {
                Bytes groups;
                for (int i = 0; i < g.faceCount; ++i)
                    groups.U32(smoothing == 1 ? 1u : (i / (2 * (kSide - 1))) % 2 ? 1u : 2u);
                lists = Cat({lists, Chunk(0x4150, groups.data).data});
            }
            std::vector<uint8_t> object =
                NamedObject(m.name, Cat({Vertices(v), Faces(abc, lists), TexCoords3ds(t)}));
            editor.insert(editor.end(), object.begin(), object.end());
        }
        std::vector<uint8_t> file = File3ds(editor);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }

    // Corners "a/t", or with normals "a/t/n" after "vn" lines; with `quads`
    // each square's two triangles as one quad of "a/t" corners, as exporters
    // write a grid.
    static void WriteObj(const cObject& model, const std::string& path, bool normals, bool quads = false) {
        FILE* f = std::fopen(path.c_str(), "w");
        int base = 0;
        for (int k = 0; k < model.meshCount; ++k) {
            const cMesh& m = model.meshes[k];
            std::fprintf(f, "o %s\n", m.name);
            for (int v = 0; v < m.vertexCount; ++v)
                std::fprintf(f, "v %.6f %.6f %.6f\n", m.positions[v].x, m.positions[v].y, m.positions[v].z);
            for (int v = 0; v < m.vertexCount; ++v)
                std::fprintf(f, "vt %.6f %.6f\n", m.texCoords[v].u, m.texCoords[v].v);
            if (normals)
                for (int v = 0; v < m.vertexCount; ++v)
                    std::fprintf(f, "vn %.4f %.4f %.4f\n", m.normals[v].x, m.normals[v].y, m.normals[v].z);
            const cFaceGroup& g = m.groups[0];
            for (int t = 0; quads && t + 1 < g.faceCount; t += 2) {
                const int a = g.indices[3 * t] + base + 1, b = g.indices[3 * t + 1] + base + 1,
                          d = g.indices[3 * t + 2] + base + 1, c = g.indices[3 * t + 5] + base + 1;
                std::fprintf(f, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, d, d, c, c);
            }
            for (int t = 0; !quads && t < g.faceCount; ++t) {
                int a = g.indices[3 * t] + base + 1, b = g.indices[3 * t + 1] + base + 1,
                    c = g.indices[3 * t + 2] + base + 1;
                if (normals)
                    std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
                else
                    std::fprintf(f, "f %d/%d %d/%d %d/%d\n", a, a, b, b, c, c);
            }
            base += m.vertexCount;
        }
        std::fclose(f);
    }
};

const cModelFiles& Files() {
    static cModelFiles files;
    return files;
}

int64_t SizeOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    ReadWholeFile(path.c_str(), bytes);
    return (int64_t)bytes.size();
}

void Report(benchmark::State& state, const std::string& path, int64_t triangles) {
    state.SetBytesProcessed(SizeOf(path) * state.iterations());
    state.counters["triangles/s"] =
        benchmark::Counter((double)triangles * state.iterations(), benchmark::Counter::kIsRate);
}

const std::string& PathOf(int format) {
    const cModelFiles& f = Files();
    return format == 0 ? f.gfx : format == 1 ? f.tds : format == 2 ? f.obj : f.objNormals;
}

// Floor: the file into memory.
void BM_ReadFile(benchmark::State& state) {
    const std::string& path = PathOf((int)state.range(0));
    for (auto _ : state) {
        std::vector<uint8_t> bytes;  // a fresh block each time, as a reader gets it
        ReadWholeFile(path.c_str(), bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    Report(state, path, kTriangles);
}
BENCHMARK(BM_ReadFile)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgNames({"gfx0_3ds1_obj2_objn3"})
    ->Unit(benchmark::kMillisecond);

void BM_LoadGfx(benchmark::State& state) {
    const std::string& path = Files().gfx;
    for (auto _ : state) {
        cObject object(nullptr);
        if (!object.LoadGfx(path.c_str())) state.SkipWithError("refused");
    }
    Report(state, path, kTriangles);
}
BENCHMARK(BM_LoadGfx)->Unit(benchmark::kMillisecond);

void BM_Load3ds(benchmark::State& state) {
    const std::string& path = Files().tds;
    for (auto _ : state) {
        cObject object(nullptr);
        if (!object.Load3ds(path.c_str())) state.SkipWithError("refused");
    }
    Report(state, path, kTriangles);
}
BENCHMARK(BM_Load3ds)->Unit(benchmark::kMillisecond);

// The same grid with smoothing groups: arg 1 one group for all faces, 2 rows in two groups by turns.
void BM_Load3dsSmoothing(benchmark::State& state) {
    const std::string& path = state.range(0) == 1 ? Files().tdsSmooth : Files().tdsBands;
    for (auto _ : state) {
        cObject object(nullptr);
        if (!object.Load3ds(path.c_str())) state.SkipWithError("refused");
    }
    Report(state, path, kTriangles);
}
BENCHMARK(BM_Load3dsSmoothing)->Arg(1)->Arg(2)->ArgNames({"groups"})->Unit(benchmark::kMillisecond);

// Every face with a material of its own: arg materials, as many lists naming them.
void BM_Load3dsMaterials(benchmark::State& state) {
    const int n = (int)state.range(0);
    const std::string path = Files().dir + "/materials" + std::to_string(n) + ".3ds";
    const std::vector<uint8_t> file = scenetest::OneMaterialPerFace3ds(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    for (auto _ : state) {
        cObject object(nullptr);
        if (!object.Load3ds(path.c_str()) || object.meshes[0].groupCount != n) state.SkipWithError("refused");
    }
    Report(state, path, n);
}
BENCHMARK(BM_Load3dsMaterials)
    ->Arg(10000)
    ->Arg(40000)
    ->ArgNames({"materials"})
    ->Unit(benchmark::kMillisecond);

// Arg 0: "a/t" corners; 1: "vn" lines and "a/t/n" corners.
void BM_LoadObj(benchmark::State& state) {
    const std::string& path = PathOf(2 + (int)state.range(0));
    for (auto _ : state) {
        cObject object(nullptr);
        if (!object.LoadObj(path.c_str()) || object.meshCount != kMeshes) state.SkipWithError("refused");
    }
    Report(state, path, kTriangles);
}
BENCHMARK(BM_LoadObj)->Arg(0)->Arg(1)->ArgNames({"atn"})->Unit(benchmark::kMillisecond);

// The grid's squares as quads, each cut into its two triangles.
void BM_LoadObjQuads(benchmark::State& state) {
    const std::string& path = Files().objQuads;
    for (auto _ : state) {
        cObject object(nullptr);
        if (!object.LoadObj(path.c_str()) || object.meshCount != kMeshes) state.SkipWithError("refused");
    }
    Report(state, path, kTriangles);
}
BENCHMARK(BM_LoadObjQuads)->Unit(benchmark::kMillisecond);

// Corners that share their positions: N triangles of 3N corners, written as
// 3N positions each named once (plain), as 3 positions each face names with
// a normal of its own ("f 1//i 2//i 3//i" after N "vn" lines), and as 3
// positions with a texture coordinate per corner ("f 1/a 2/b 3/c" after 3N
// "vt" lines). Every file makes 3N vertices (a few more where a mesh is full).
struct cSharedCornerFiles {
    scenetest::TempDir dir;

    // Arg 0 plain, 1 a normal per face, 2 a texture coordinate per corner.
    const std::string& Path(int form, int faces) {
        std::string& path = paths[{form, faces}];
        if (!path.empty()) return path;
        path = dir.File("corners" + std::to_string(form) + "_" + std::to_string(faces) + ".obj");
        FILE* f = std::fopen(path.c_str(), "w");
        const int positions = form == 0 ? 3 * faces : 3;
        for (int v = 0; v < positions; ++v)
            std::fprintf(f, "v %.6f %.6f %.6f\n", (v % 3 == 1) + 0.001 * (v / 3), (double)(v % 3 == 2), 0.0);
        for (int i = 0; form == 1 && i < faces; ++i)
            std::fprintf(f, "vn %.4f %.4f %.4f\n", 0.0, 0.001 * (i % 1000), 1.0);
        for (int i = 0; form == 2 && i < 3 * faces; ++i)
            std::fprintf(f, "vt %.6f %.6f\n", 0.001 * (i % 1000), 0.001 * (i / 1000 % 1000));
        for (int i = 1; i <= faces; ++i)
            if (form == 0)
                std::fprintf(f, "f %d %d %d\n", 3 * i - 2, 3 * i - 1, 3 * i);
            else if (form == 1)
                std::fprintf(f, "f 1//%d 2//%d 3//%d\n", i, i, i);
            else
                std::fprintf(f, "f 1/%d 2/%d 3/%d\n", 3 * i - 2, 3 * i - 1, 3 * i);
        std::fclose(f);
        return path;
    }

private:
    std::map<std::pair<int, int>, std::string> paths;
};

cSharedCornerFiles& SharedCornerFiles() {
    static cSharedCornerFiles files;
    return files;
}

// Args: the form (0 plain, 1 a normal per face, 2 a texture coordinate per corner), the faces.
void BM_LoadObjSharedCorners(benchmark::State& state) {
    const int faces = (int)state.range(1);
    const std::string& path = SharedCornerFiles().Path((int)state.range(0), faces);
    for (auto _ : state) {
        cObject object(nullptr);
        if (!object.LoadObj(path.c_str())) state.SkipWithError("refused");
        int32_t vertices = 0;
        for (int k = 0; k < object.meshCount; ++k) vertices += object.meshes[k].vertexCount;
        if (vertices < 3 * faces) state.SkipWithError("corners lost");
    }
    Report(state, path, faces);
}
BENCHMARK(BM_LoadObjSharedCorners)
    ->ArgsProduct({{0, 1, 2}, {20000, 200000}})
    ->ArgNames({"plain0_vn1_vt2", "faces"})
    ->Unit(benchmark::kMillisecond);

// Concave outlines, each one face of its own positions: arg 0 1,600 stars of
// 600 corners in one file, 1 one star of 64,000 corners, 2 one polygon of
// 1,000,001 corners that winds round nearly half a turn a corner (it crosses
// itself). Triangles/s counts the triangles the cut makes.
struct cOutlineFiles {
    scenetest::TempDir dir;
    std::map<int, std::pair<std::string, int64_t>> files;  // path, triangles

    const std::pair<std::string, int64_t>& File(int kind) {
        std::pair<std::string, int64_t>& file = files[kind];
        if (!file.first.empty()) return file;
        using namespace scenetest;
        const std::vector<std::vector<OutlineCorner>> outlines =
            kind == 0   ? StarGrid(1600, 600)
            : kind == 1 ? std::vector<std::vector<OutlineCorner>>{StarOutline(64000, 3.4, 1.2)}
                        : std::vector<std::vector<OutlineCorner>>{HalfTurnOutline(1000000)};
        file.first = dir.File("outlines" + std::to_string(kind) + ".obj");
        const std::string text = OutlinesObj(outlines);
        FILE* f = std::fopen(file.first.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        for (const std::vector<OutlineCorner>& outline : outlines) file.second += (int64_t)outline.size() - 2;
        return file;
    }
};

void BM_LoadObjConcave(benchmark::State& state) {
    static cOutlineFiles outlines;
    const std::pair<std::string, int64_t>& file = outlines.File((int)state.range(0));
    for (auto _ : state) {
        cObject object(nullptr);
        if (!object.LoadObj(file.first.c_str())) state.SkipWithError("refused");
    }
    Report(state, file.first, file.second);
}
BENCHMARK(BM_LoadObjConcave)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"stars0_star1_turns2"})
    ->Unit(benchmark::kMillisecond);

#ifdef MORVANE_EXE
struct cRunTimes {
    double wall = -1, cpu = -1;  // seconds; cpu is the child's user + system time
};

double ChildCpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Runs `command` (its output to `out`); times only a run that answered 0
// and printed nothing (a load that failed says so).
cRunTimes RunQuiet(const std::string& command, const std::string& out) {
    const double cpu = ChildCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    int status = std::system((command + " > '" + out + "' 2>&1").c_str());
    auto end = std::chrono::steady_clock::now();
    cRunTimes t;
    FILE* printed = std::fopen(out.c_str(), "r");
    const bool quiet = printed && std::fgetc(printed) == EOF;
    if (printed) std::fclose(printed);
    if (status == 0 && quiet) {
        t.wall = std::chrono::duration<double>(end - start).count();
        t.cpu = ChildCpuSeconds() - cpu;
    }
    return t;
}

// The executable on a bundle whose script is `script` (the model beside it).
cRunTimes Run(const std::string& bundle, const char* script) {
    FILE* f = std::fopen((bundle + "/Contents/Resources/script.txt").c_str(), "w");
    std::fputs(script, f);
    std::fclose(f);
    return RunQuiet(
        std::string("'") + MORVANE_EXE + "' --headless --size 64x64 --until-done '" + bundle + "'",
        bundle + "/out.txt");
}

// The whole headless load: `o = load("grid"); exit;` less `exit;`, the model in the
// bundle (a hard link: a symbolic link out of the bundle is not followed).
void HeadlessLoad(benchmark::State& state, int format) {
    const std::string& path = PathOf(format);
    const std::string file = format == 1 ? "grid.3ds" : "grid.obj";
    const std::string bundle = Files().dir + "/Load" + std::to_string(format) + ".app";
    std::system(("mkdir -p '" + bundle + "/Contents/Resources' && (ln -f '" + path + "' '" + bundle +
                 "/Contents/Resources/" + file + "' || cp '" + path + "' '" + bundle +
                 "/Contents/Resources/" + file + "')")
                    .c_str());
    double cpu = 0;
    for (auto _ : state) {
        const cRunTimes base = Run(bundle, "exit;");
        const cRunTimes load = Run(bundle, "o = load(\"grid\"); exit;");
        if (base.wall < 0 || load.wall < 0)
            state.SkipWithError("the executable failed or the model did not load");
        state.SetIterationTime(std::max(load.wall - base.wall, 0.0));
        cpu += load.cpu - base.cpu;
    }
    // The executable's own CPU time for the load (the CPU column is this process's).
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000 / double(state.iterations()));
    Report(state, path, kTriangles);
}

void BM_HeadlessLoadObj(benchmark::State& state) { HeadlessLoad(state, 2 + (int)state.range(0)); }
BENCHMARK(BM_HeadlessLoadObj)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"atn"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_HeadlessLoad3ds(benchmark::State& state) { HeadlessLoad(state, 1); }
BENCHMARK(BM_HeadlessLoad3ds)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

#ifdef MORVANE_PEER_EXE
// A peer's whole load in a process of its own, as the headless load is
// measured: `peer_load PEER FILE` less `peer_load none FILE`.
void PeerProcessLoad(benchmark::State& state, const char* peer, int format) {
    const std::string& path = PathOf(format);
    const std::string out = Files().dir + "/peer_out.txt";
    auto command = [&](const char* which) {
        return std::string("'") + MORVANE_PEER_EXE + "' " + which + " '" + path + "'";
    };
    double cpu = 0;
    for (auto _ : state) {
        const cRunTimes base = RunQuiet(command("none"), out);
        const cRunTimes load = RunQuiet(command(peer), out);
        if (base.wall < 0 || load.wall < 0) {
            state.SkipWithError("the peer failed or is not built in");
            return;
        }
        state.SetIterationTime(std::max(load.wall - base.wall, 0.0));
        cpu += load.cpu - base.cpu;
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000 / double(state.iterations()));
    Report(state, path, kTriangles);
}

void BM_ProcessTinyObjLoader(benchmark::State& state) {
    PeerProcessLoad(state, "tinyobj", 2 + (int)state.range(0));
}
BENCHMARK(BM_ProcessTinyObjLoader)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"atn"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_ProcessLib3ds(benchmark::State& state) { PeerProcessLoad(state, "lib3ds", 1); }
BENCHMARK(BM_ProcessLib3ds)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#endif
#endif

#ifdef HAVE_TINYOBJ
// The same files through tinyobjloader (positions, coordinates and faces; no normals computed).
void BM_TinyObjLoader(benchmark::State& state) {
    const std::string& path = PathOf(2 + (int)state.range(0));
    for (auto _ : state)
        if (!LoadWithTinyObj(path.c_str())) state.SkipWithError("tinyobjloader refused");
    Report(state, path, kTriangles);
}
BENCHMARK(BM_TinyObjLoader)->Arg(0)->Arg(1)->ArgNames({"atn"})->Unit(benchmark::kMillisecond);
#endif

#ifdef HAVE_LIB3DS
// The same 3DS file through lib3ds (its chunks into its own records; no normals computed).
void BM_Lib3ds(benchmark::State& state) {
    const std::string& path = Files().tds;
    for (auto _ : state)
        if (!LoadWithLib3ds(path.c_str())) state.SkipWithError("lib3ds refused");
    Report(state, path, kTriangles);
}
BENCHMARK(BM_Lib3ds)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
