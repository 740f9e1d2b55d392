// The .gfx reader and writer on fixtures written byte by byte.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <functional>

#include <cstring>
#include <string>
#include <vector>

#include "engine/files.h"
#include "same_meshes.h"
#include "scene/object.h"
#include "scene_fixtures.h"

using namespace scenetest;

namespace {

// Two triangles sharing the edge v0-v2, facing +z and +x.
GfxMesh TwoTriangles(bool withNormals) {
    GfxMesh m;
    m.name = "tri";
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    m.texCoords = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    GfxGroup g;
    g.texture = "wood";
    g.indices = {0, 1, 2, 0, 3, 2};
    if (withNormals) {
        m.normals = {{0.5f, 0, 0.5f}, {0, 0, 1}, {0.5f, 0, 0.5f}, {1, 0, 0}};
        g.faceNormals = {{0, 0, 1}, {1, -0.0f, 0}};  // the cross product gives -0 for y
    }
    m.groups = {g};
    return m;
}

void ExpectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

void ExpectEmpty(const cObject& o) {
    EXPECT_EQ(o.meshCount, 0);
    EXPECT_EQ(o.meshes, nullptr);
    EXPECT_EQ(o.hasTransparent, 0);
    EXPECT_EQ(o.wantsTangents, 0);
}

}  // namespace

TEST(Gfx, Version2InBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        GfxMesh second;
        second.name = "";
        second.positions = {{5, 6, 7}};
        second.normals = {{0, 1, 0}};
        GfxMesh first = TwoTriangles(true);
        first.groups[0].lightmap = {1, 2, 0, 64, 3, 4,  0, 64, 5,  6,  0, 64,
                                    7, 8, 0, 64, 9, 10, 0, 64, 11, 12, 0, 64};
        Bytes file = GfxFile({first, second}, 2, big);
        cObject o(nullptr);
        ASSERT_EQ(o.LoadGfxMemory(file.data.data(), file.Size(), nullptr), 1);
        ASSERT_EQ(o.meshCount, 2);
        const cMesh& m = o.meshes[0];
        EXPECT_STREQ(m.name, "tri");
        ASSERT_EQ(m.vertexCount, 4);
        ExpectVec(m.positions[3], 0, 0, -1);
        ExpectVec(m.normals[0], 0.5f, 0, 0.5f);
        ASSERT_EQ(m.texCoordCount, 4);
        EXPECT_FLOAT_EQ(m.texCoords[3].u, 1);
        EXPECT_FLOAT_EQ(m.texCoords[3].v, 1);
        ASSERT_EQ(m.groupCount, 1);
        const cFaceGroup& g = m.groups[0];
        ASSERT_EQ(g.faceCount, 2);
        EXPECT_EQ(g.visibleCount, 2);
        const uint16_t want[6] = {0, 1, 2, 0, 3, 2};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(g.indices[i], want[i]);
            EXPECT_EQ(g.visibleIndices[i], want[i]);
        }
        ExpectVec(g.faceNormals[1], 1, 0, 0);
        ASSERT_NE(g.lightmapCoords, nullptr);
        EXPECT_EQ(g.lightmapCoords[0], 1);
        EXPECT_EQ(g.lightmapCoords[23], 64);
        EXPECT_FLOAT_EQ(g.ambient[2], 0.3f);
        EXPECT_FLOAT_EQ(g.diffuse[3], 0.75f);
        EXPECT_FLOAT_EQ(g.specular[0], 0.7f);
        EXPECT_STREQ(g.materialName, "wood");
        EXPECT_EQ(g.transparent, 0);  // the diffuse alpha does not mark it
        EXPECT_EQ(g.adjacency, nullptr);
        const cMesh& n = o.meshes[1];
        EXPECT_STREQ(n.name, "unknow");
        EXPECT_EQ(n.texCoordCount, 1);  // T = 0 gives V zero pairs
        EXPECT_FLOAT_EQ(n.texCoords[0].u, 0);
        EXPECT_EQ(n.groupCount, 0);
        EXPECT_EQ(n.groups, nullptr);
    }
}

TEST(Gfx, MeshNamesAndTextureCoordinateCounts) {
    GfxMesh m = TwoTriangles(true);
    m.name = "abcdefghijklmnopqrst";  // 20 characters keep 8
    m.texCoords = {{0.5f, 0.25f}};    // fewer than the vertices: padded
    GfxMesh more = TwoTriangles(true);
    more.texCoords = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};  // more: kept
    Bytes file = GfxFile({m, more}, 2, false);
    cObject o(nullptr);
    ASSERT_EQ(o.LoadGfxMemory(file.data.data(), file.Size(), nullptr), 1);
    EXPECT_STREQ(o.meshes[0].name, "abcdefgh");
    EXPECT_EQ(o.meshes[0].texCoordCount, 4);
    EXPECT_FLOAT_EQ(o.meshes[0].texCoords[0].v, 0.25f);
    EXPECT_FLOAT_EQ(o.meshes[0].texCoords[3].u, 0);
    EXPECT_EQ(o.meshes[1].texCoordCount, 6);
    EXPECT_FLOAT_EQ(o.meshes[1].texCoords[5].v, 6);
}

TEST(Gfx, NonZeroFlagIsRefusedAndNothingChanges) {
    Bytes file = GfxFile({TwoTriangles(true)}, 2, false, 1);
    cObject o(nullptr);
    EXPECT_EQ(o.LoadGfxMemory(file.data.data(), file.Size(), nullptr), 0);
    ExpectEmpty(o);
}

// A file of the older version is warned about, gets computed normals and is
// rewritten as the version-2 file the layout gives for the same data.
TEST(Gfx, OlderVersionIsRewrittenAsVersion2) {
    for (int version : {0, 1}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << version << (big ? " big" : " little"));
            TempDir dir;
            dir.Write("old.gfx", GfxFile({TwoTriangles(false)}, version, big).data);
            std::string path = dir.File("old.gfx");
            cObject o(nullptr);
            testing::internal::CaptureStdout();
            ASSERT_EQ(o.LoadGfx(path.c_str()), 1);
            EXPECT_EQ(testing::internal::GetCapturedStdout(),
                      "*** warning " + path + " will be updated ***\n");
            ExpectVec(o.meshes[0].normals[0], 0.5f, 0, 0.5f);
            ExpectVec(o.meshes[0].groups[0].faceNormals[0], 0, 0, 1);
            EXPECT_EQ(dir.Read("old.gfx"), GfxFile({TwoTriangles(true)}, 2, false).data);
            EXPECT_TRUE(dir.Read("old.gfx.writing").empty());

            cObject again(nullptr);
            testing::internal::CaptureStdout();
            ASSERT_EQ(again.LoadGfx(path.c_str()), 1);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            ExpectVec(again.meshes[0].normals[3], 1, 0, 0);
        }
    }
}

// The update rewrites the file that was read, also when its extension is not
// lower case (found by the case-insensitive lookup): no second file appears.
TEST(Gfx, UpdateRewritesTheFileRead) {
    TempDir dir;
    dir.Write("Old.GFX", GfxFile({TwoTriangles(false)}, 1, false).data);
    std::string path = dir.File("Old.GFX");
    cObject o(nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(o.LoadGfx(path.c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir.Read("Old.GFX"), GfxFile({TwoTriangles(true)}, 2, false).data);
    EXPECT_TRUE(dir.Read("Old.gfx").empty());
}

// What a child process said (stdout and stderr together) and how it ended.
struct ChildRun {
    int status = 0;  // as waitpid gives it
    std::string said;
};

// Runs body in a forked child, whose answer is its exit status.
ChildRun InChild(const std::function<int()>& body) {
    ChildRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[1]);
        const int answer = body();
        std::fflush(nullptr);
        _exit(answer);
    }
    close(out[1]);
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.said.append(buf, size_t(n));
    close(out[0]);
    if (pid < 0 || waitpid(pid, &run.status, 0) != pid) run.status = -1;
    return run;
}

// When the new file cannot be written the old one stays as it was: here no
// temporary can be made beside it (the child may open no more files than the
// folder it writes into).
TEST(Gfx, FailedRewriteKeepsTheOriginal) {
    TempDir dir;
    std::vector<uint8_t> old = GfxFile({TwoTriangles(false)}, 1, false).data;
    dir.Write("old.gfx", old);
    const ChildRun run = InChild([&] {
        const int lowest = dup(0);  // the lowest free descriptor: the folder's
        close(lowest);
        const rlimit r{rlim_t(lowest + 1), rlim_t(lowest + 1)};
        if (lowest < 0 || setrlimit(RLIMIT_NOFILE, &r) != 0) return 3;
        cObject o(nullptr);
        return o.LoadGfx(dir.File("old.gfx").c_str()) == 1 ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.said;
    const std::string path = dir.File("old.gfx");
    EXPECT_EQ(run.said, "*** warning " + path + " will be updated ***\n*** " + path +
                            " was not updated: Too many open files ***\n");
    EXPECT_EQ(dir.Read("old.gfx"), old);

    char missing[256];
    std::snprintf(missing, sizeof missing, "%s/none/x.obj", dir.path.c_str());
    cObject o(nullptr);
    EXPECT_EQ(o.SaveGfx(missing, 0), 0);
    EXPECT_EQ(std::string(missing).substr(std::strlen(missing) - 3), "gfx");  // the caller's buffer changes
}

// Links planted where the rewrite's temporaries go, under the names of an
// older engine and under the form of today's, are never written through nor
// removed; the rewrite makes a temporary of its own. Temporary files that no
// run holds (left by a kill) go with the next rewrite.
TEST(Gfx, RewriteNeverWritesThroughPlantedLinks) {
    TempDir dir, outside;
    std::vector<uint8_t> old = GfxFile({TwoTriangles(false)}, 1, false).data;
    const std::vector<uint8_t> secret = {'k', 'e', 'e', 'p'};
    outside.Write("target", secret);
    const std::vector<std::string> planted = {"old.gfx.writing", "old.gfx.writing1", "old.gfx.writing7",
                                              "old.gfx.writing-0123456789abcdef"};
    dir.Write("old.gfx", old);
    for (const std::string& name : planted)
        ASSERT_EQ(symlink(outside.File("target").c_str(), dir.File(name).c_str()), 0);
    {
        cObject o(nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(o.LoadGfx(dir.File("old.gfx").c_str()), 1);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(outside.Read("target"), secret);
    for (const std::string& name : planted) {
        struct stat st;
        EXPECT_TRUE(lstat(dir.File(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << name;
        std::remove(dir.File(name).c_str());
    }
    EXPECT_EQ(dir.Read("old.gfx"), GfxFile({TwoTriangles(true)}, 2, false).data);

    // Stale temporary files, of either form, go with the next rewrite; a file
    // whose name only begins like one stays.
    const std::vector<std::string> stale = {"old.gfx.writing", "old.gfx.writing3", "old.gfx.writing-00000000deadbeef"};
    dir.Write("old.gfx", old);
    for (const std::string& name : stale) dir.Write(name, std::vector<uint8_t>{1, 2, 3});
    dir.Write("old.gfx.writing-notes", std::vector<uint8_t>{4});
    cObject o(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(o.LoadGfx(dir.File("old.gfx").c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir.Read("old.gfx"), GfxFile({TwoTriangles(true)}, 2, false).data);
    for (const std::string& name : stale) {
        struct stat st;
        EXPECT_NE(lstat(dir.File(name).c_str(), &st), 0) << "stale temporary left: " << name;
    }
    EXPECT_EQ(dir.Read("old.gfx.writing-notes"), std::vector<uint8_t>{4});
}

// Files of the folder whose name holds ".writing" (the rewrite's temporaries).
std::vector<std::string> Temporaries(const TempDir& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strstr(e->d_name, ".writing")) out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// A write that fails partway (the file-size limit lies in the middle of the
// new file): with SIGXFSZ ignored, write() fails, the update and SaveGfx answer
// failure, the update says so on stderr, the old files stay whole and no
// temporary is left; with the signal's default action the process is killed
// in the middle of the write, the old file stays whole and the next load
// replaces it and clears the temporary the kill left.
TEST(Gfx, WriteFailingPartwayKeepsTheOldFiles) {
    const std::vector<uint8_t> old = GfxFile({TwoTriangles(false)}, 1, false).data;
    const std::vector<uint8_t> updated = GfxFile({TwoTriangles(true)}, 2, false).data;
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
    for (bool ignore : {true, false}) {
        SCOPED_TRACE(ignore ? "SIGXFSZ ignored" : "SIGXFSZ kills");
        TempDir dir;
        dir.Write("old.gfx", old);
        dir.Write("saved.gfx", kept);
        const ChildRun run = InChild([&] {
            const rlim_t limit = updated.size() / 2;
            const rlimit r{limit, limit};
            signal(SIGXFSZ, ignore ? SIG_IGN : SIG_DFL);
            if (setrlimit(RLIMIT_FSIZE, &r) != 0) return 3;
            cObject o(nullptr);
            const int loaded = o.LoadGfx(dir.File("old.gfx").c_str());
            std::fflush(stdout);
            std::string saved = dir.File("saved.obj");
            const int wrote = o.SaveGfx(saved.data(), 0);
            return loaded == 1 && wrote == 0 ? 0 : 4;
        });
        const int status = run.status;
        const std::string& said = run.said;
        EXPECT_EQ(dir.Read("old.gfx"), old);
        EXPECT_EQ(dir.Read("saved.gfx"), kept);
        const std::string path = dir.File("old.gfx");
        if (ignore) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was taken as success\n" << said;
            EXPECT_EQ(said, "*** warning " + path + " will be updated ***\n*** " + path +
                                " was not updated: File too large ***\n");
            EXPECT_TRUE(Temporaries(dir).empty()) << Temporaries(dir)[0];
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
            EXPECT_EQ(Temporaries(dir).size(), 1u) << "the kill should leave its partial temporary";
            cObject o(nullptr);
            testing::internal::CaptureStdout();
            EXPECT_EQ(o.LoadGfx(path.c_str()), 1);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(dir.Read("old.gfx"), updated);
            EXPECT_TRUE(Temporaries(dir).empty());
        }
    }
}

// Every prefix of a valid file, absurd counts and bad indices load nothing.
TEST(Gfx, DamagedFilesLoadNothing) {
    GfxMesh m = TwoTriangles(true);
    m.groups[0].lightmap.assign(24, 3);
    std::vector<uint8_t> good = GfxFile({m, TwoTriangles(true)}, 2, false).data;
    for (size_t n = 0; n < good.size(); ++n) {
        cObject o(nullptr);
        ASSERT_EQ(o.LoadGfxMemory(good.data(), n, nullptr), 0) << "prefix " << n;
        ExpectEmpty(o);
    }
    // Offsets of the counts in a one-mesh file with the name "tri".
    const size_t meshCount = 37, vertexCount = 37 + 4 + 4 + 1 + 3;
    const size_t texCount = vertexCount + 4 + 4 * 24, groupCount = texCount + 4 + 4 * 8;
    const size_t faceCount = groupCount + 4 + 1 + 4, firstIndex = faceCount + 4;
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        int bytes;
    } cases[] = {
        {"mesh count huge", meshCount, 0x7fffffff, 4},
        {"mesh count negative", meshCount, 0xffffffff, 4},
        {"mesh count one more", meshCount, 2, 4},
        {"vertex count huge", vertexCount, 0x40000000, 4},
        {"vertex count negative", vertexCount, 0x80000000, 4},
        {"texture count huge", texCount, 0x20000000, 4},
        {"group count huge", groupCount, 0x10000000, 4},
        {"face count huge", faceCount, 0x2aaaaaab, 4},
        {"face count negative", faceCount, 0xfffffffe, 4},
        {"index past the vertices", firstIndex, 4, 2},
        {"index far past", firstIndex + 2, 0xffff, 2},
    };
    std::vector<uint8_t> one = GfxFile({TwoTriangles(true)}, 2, false).data;
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = one;
        for (int i = 0; i < c.bytes; ++i) bad[c.offset + i] = (uint8_t)(c.value >> (8 * i));
        cObject o(nullptr);
        EXPECT_EQ(o.LoadGfxMemory(bad.data(), bad.size(), nullptr), 0) << c.what;
        ExpectEmpty(o);
    }
    {
        cObject o(nullptr);
        EXPECT_EQ(o.LoadGfxMemory(one.data(), one.size(), nullptr), 1) << "the unchanged file loads";
    }
}

// What the writer writes reads back equal, field by field.
TEST(Gfx, WriterRoundTrip) {
    TempDir dir;
    GfxMesh m = TwoTriangles(true);
    m.groups[0].lightmap.assign(24, 0);
    for (int i = 0; i < 24; ++i) m.groups[0].lightmap[i] = i * 7 - 3;
    GfxGroup plain;
    plain.indices = {1, 2, 3};
    plain.faceNormals = {{0.25f, 0.5f, 0.75f}};
    m.groups.push_back(plain);
    GfxMesh empty;
    empty.name = "e";
    Bytes file = GfxFile({m, empty}, 2, true);
    cObject a(nullptr);
    ASSERT_EQ(a.LoadGfxMemory(file.data.data(), file.Size(), nullptr), 1);
    char path[256];
    std::snprintf(path, sizeof path, "%s", dir.File("copy.gfx").c_str());
    ASSERT_EQ(a.SaveGfx(path, 0), 1);
    cObject b(nullptr);
    ASSERT_EQ(b.LoadGfx(path), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectSameMeshes(b, a));
    for (int k = 0; k < a.meshCount; ++k) {
        const cMesh &x = a.meshes[k], &y = b.meshes[k];
        EXPECT_STREQ(x.name, y.name);
        for (int g = 0; g < x.groupCount; ++g) {
            const cFaceGroup &p = x.groups[g], &q = y.groups[g];
            EXPECT_STREQ(p.materialName, q.materialName);
            EXPECT_EQ(std::memcmp(p.faceNormals, q.faceNormals, 12 * p.faceCount), 0);
            ASSERT_EQ(p.lightmapCoords == nullptr, q.lightmapCoords == nullptr);
            if (p.lightmapCoords) {
                EXPECT_EQ(std::memcmp(p.lightmapCoords, q.lightmapCoords, 48 * p.faceCount), 0);
            }
            EXPECT_EQ(std::memcmp(p.ambient, q.ambient, 16), 0);
            EXPECT_EQ(std::memcmp(p.diffuse, q.diffuse, 16), 0);
            EXPECT_EQ(std::memcmp(p.specular, q.specular, 16), 0);
        }
    }
    // Written in the little-endian order with the "I" magic, whatever was read.
    EXPECT_EQ(dir.Read("copy.gfx"), GfxFile({m, empty}, 2, false).data);

    // "lmreset": no coordinates remain, and a save writes flag 0.
    b.FreeLightmapCoords();
    EXPECT_EQ(b.meshes[0].groups[0].lightmapCoords, nullptr);
    ASSERT_EQ(b.SaveGfx(path, 0), 1);
    GfxMesh reset = m;
    reset.groups[0].lightmap.clear();
    EXPECT_EQ(dir.Read("copy.gfx"), GfxFile({reset, empty}, 2, false).data);
}

TEST(Gfx, HeaderFunctions) {
    TempDir dir;
    FILE* f = std::fopen(dir.File("h.gfx").c_str(), "w+b");
    ASSERT_EQ(WriteGfxHeader(f, 3), 1);
    std::rewind(f);
    int swap = -1, version = -1;
    EXPECT_EQ(ReadGfxHeader(f, &swap, &version), 3);
    EXPECT_EQ(swap, 0);
    EXPECT_EQ(version, 2);
    std::fclose(f);
    std::vector<uint8_t> header = dir.Read("h.gfx");
    ASSERT_EQ(header.size(), 37u);
    EXPECT_EQ(header[0], 34);
    EXPECT_EQ(std::string(header.begin() + 1, header.begin() + 35), "IX86 MorvaneEngine <****velto****>");
}
