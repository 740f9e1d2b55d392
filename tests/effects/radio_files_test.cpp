// What the baker's finish writes into a bundle, run through the executable:
// a bake whose files cannot all be written leaves every old file whole and
// ends the run with status 1, the lightmap names of many meshes and groups
// stay apart, and a bundle whose resource folder is a link is read but not
// written through; two runs that bake one bundle at once leave the whole set
// of one of them; a run killed while it puts its set in place leaves the next
// run the whole old set or the whole new one.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "scene/object.h"
#include "scene/scene_fixtures.h"
#include "support/headless.h"

namespace {

// A 4 x 4 floor of two triangles facing up.
const char kFloor[] = "v -2 0 -2\nv 2 0 -2\nv -2 0 2\nv 2 0 2\nf 1 3 2\nf 2 3 4\n";

// Loads `model` lit and bakes it with lightmaps of `side` texels.
std::string BakeScript(const std::string& model, int side) {
    return "scene color(0.2, 0.2, 0.2);\n"
           "f = load(\"" +
           model +
           "\");\n"
           "object f lighted(1);\n"
           "object f active(1);\n"
           "new cRadiosity;\n"
           "radio lmsize(" +
           std::to_string(side) +
           ");\n"
           "radio scrsize(16);\n"
           "radio calc;\n"
           "delete cRadio;\n";
}

const std::vector<std::string> kRun = {"--headless", "--size", "160x120", "--until-done"};

ProcessResult RunBundle(const std::string& bundle, const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = before;
    argv.push_back(MORVANE_EXE);
    argv.insert(argv.end(), kRun.begin(), kRun.end());
    argv.push_back(bundle);
    return RunProgram(argv);
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& n : Names(dir))
        if (n.find(".writing") != std::string::npos) out.push_back(n);
    return out;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What a run left of the puttings in place: temporaries and journals.
std::vector<std::string> LeftOvers(const std::string& dir) {
    std::vector<std::string> out = Temporaries(dir);
    for (const std::string& n : Names(dir))
        if (n.compare(0, 16, ".morvane-journal") == 0) out.push_back(n);
    return out;
}

// A blocked lock of the process in /proc/locks: it waits for a folder's flock.
bool WaitsForALock(int pid) {
    std::FILE* locks = std::fopen("/proc/locks", "r");
    if (!locks) return false;
    char line[256];
    bool waits = false;
    while (!waits && std::fgets(line, sizeof line, locks)) {
        int id = 0, waiter = 0;
        waits = std::sscanf(line, "%d: -> %*s %*s %*s %d", &id, &waiter) == 2 && waiter == pid;
    }
    std::fclose(locks);
    return waits;
}

// The floor baked under a sky of `sky` (three values) with lightmaps of `side` texels.
std::string SkyBake(const std::string& sky, int side) {
    std::string script = BakeScript("floor", side);
    return "scene color(" + sky + ");\n" + script.substr(script.find('\n') + 1);
}

// The baked floor drawn facing the camera, by its lightmap.
const char kShowFloor[] =
    "scene color(0, 0, 0);\n"
    "f = load(\"floor\");\n"
    "object f diffuse(0.5, 0.5, 0.5);\n"
    "object f rotation(90, 0, 0);\n"
    "object f position(0, 0, 6);\n"
    "object f active(1);\n";

// A bundle's baked files and its frame when a script of `script` ends (--grab).
struct BakedSet {
    std::string lightmap, model, err;
    Frame shown;
    int status = -1;
};
BakedSet RunAndGrab(const TestBundle& b, const std::string& script) {
    b.Write("script.txt", script);
    const std::string grab = b.root.path + "/shown.png";
    std::remove(grab.c_str());
    BakedSet set;
    const ProcessResult r =
        RunExecutable({"--headless", "--size", "160x120", "--until-done", "--grab", grab, b.bundlePath});
    set.status = r.status;
    set.err = r.err;
    set.lightmap = b.Read("floor_00_lite.tga");
    set.model = b.Read("floor.gfx");
    EXPECT_TRUE(ReadImageFile(grab, &set.shown)) << r.err;
    return set;
}

// The frames differ by at most tol in any channel of any pixel.
::testing::AssertionResult FramesNear(const Frame& got, const Frame& want, int tol) {
    if (got.width != want.width || got.height != want.height || got.rgba.size() != want.rgba.size())
        return ::testing::AssertionFailure() << "frames of " << got.width << "x" << got.height << " and "
                                             << want.width << "x" << want.height;
    for (size_t i = 0; i < got.rgba.size(); i++)
        if (std::abs(int(got.rgba[i]) - int(want.rgba[i])) > tol)
            return ::testing::AssertionFailure()
                   << "pixel " << (i / 4) % size_t(got.width) << ", " << (i / 4) / size_t(got.width)
                   << " channel " << i % 4 << " is " << int(got.rgba[i]) << ", wanted " << int(want.rgba[i])
                   << " (frame written to " << SaveFrame(got, FailureImagePath()) << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace

// A floor baked once at 64 texels is baked again at 128 while its new
// lightmap cannot be written: a folder stands at its name, or the file-size
// limit lies between the size of the .gfx and that of the lightmap; or while
// the set's journal cannot be written (the limit below its first line). The
// model and the old lightmap stay byte for byte, both are said on stderr (the
// file not written named), no temporary or journal is left, and the run ends
// with status 1 (not killed by SIGXFSZ).
TEST(RadioFiles, LightmapNotWrittenKeepsTheModel) {
    struct Case {
        const char* what;
        bool folder;  // else the file-size limit
        const char* reason;
        bool journal = false;  // the limit below the journal's first line
    };
    const Case cases[] = {
        {"a folder at the lightmap's name", true, "Is a directory"},
        {"the file-size limit", false, "File too large"},
        {"the journal's file-size limit", false, "File too large", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBundle b;
        b.Write("floor.obj", kFloor);
        b.Write("script.txt", BakeScript("floor", 64));
        ProcessResult first = RunBundle(b.bundlePath);
        ASSERT_EQ(first.status, 0) << first.err;
        const std::string tga = b.resourceDir + "floor_00_lite.tga";
        const std::string model = b.Read("floor.gfx"), lightmap = ReadWholeFile(tga);
        ASSERT_GT(model.size(), 37u);
        ASSERT_EQ(lightmap.size(), 18u + 3 * 64 * 64);

        b.Write("script.txt", BakeScript("floor", 128));
        std::vector<std::string> before;
        if (c.folder) {
            ASSERT_EQ(std::remove(tga.c_str()), 0);
            ASSERT_EQ(mkdir(tga.c_str(), 0755), 0);
        } else {
            const size_t newLightmap = 18 + 3 * 128 * 128;
            ASSERT_LT(model.size(), newLightmap);
            const size_t limit = c.journal ? 10 : (model.size() + newLightmap) / 2;
            before = {"/usr/bin/prlimit", "--fsize=" + std::to_string(limit)};
        }
        ProcessResult r = RunBundle(b.bundlePath, before);
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string notWritten = c.journal ? b.resourceDir + ".morvane-journal.staging" : tga;
        EXPECT_NE(r.err.find("*** " + notWritten + " was not written: " + c.reason + " ***\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("radio: bake not saved, its lightmaps and models left as they were\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(b.Read("floor.gfx"), model) << "the model was re-saved beside a lightmap not written";
        if (c.folder)
            EXPECT_TRUE(IsFolder(tga));
        else
            EXPECT_EQ(ReadWholeFile(tga), lightmap);
        EXPECT_EQ(LeftOvers(b.resourceDir), std::vector<std::string>{});
    }
}

// Mesh 1 group 10 and mesh 11 group 0 once shared "_110_": a model of 12
// meshes whose mesh 1 holds 11 groups bakes its 22 groups into 22 files, the
// names of groups below 10 as they always were, and each group loads its own
// lightmap again.
TEST(RadioFiles, LightmapNamesOfManyMeshesAndGroupsStayApart) {
    std::vector<scenetest::GfxMesh> meshes(12);
    for (size_t m = 0; m < meshes.size(); m++) {
        scenetest::GfxMesh& mesh = meshes[m];
        mesh.name = "m" + std::to_string(m);
        const float x = 3.0f * float(m);
        for (int g = 0; g < (m == 1 ? 11 : 1); g++) {
            const float z = 3.0f * float(g);
            const uint16_t v = uint16_t(mesh.positions.size());
            mesh.positions.insert(mesh.positions.end(), {{x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z}});
            mesh.normals.insert(mesh.normals.end(), 3, {0, 1, 0});
            mesh.texCoords.insert(mesh.texCoords.end(), 3, {0, 0});
            scenetest::GfxGroup group;
            group.indices = {v, uint16_t(v + 1), uint16_t(v + 2)};
            group.faceNormals = {{0, 1, 0}};
            mesh.groups.push_back(group);
        }
    }
    const std::vector<uint8_t> model = scenetest::GfxFile(meshes, 2, false).data;
    TestBundle b;
    b.WriteBytes("many.gfx", model.data(), model.size());
    b.Write("script.txt", BakeScript("many", 16));
    ProcessResult r = RunBundle(b.bundlePath);
    ASSERT_EQ(r.status, 0) << r.err;

    // The group's file: the digits alone for groups below 10, a dash before the group beyond.
    auto fileOf = [](int m, int g) {
        return "many_" + std::to_string(m) + (g < 10 ? "" : "-") + std::to_string(g) + "_lite.tga";
    };
    EXPECT_EQ(fileOf(1, 9), "many_19_lite.tga");
    EXPECT_EQ(fileOf(1, 10), "many_1-10_lite.tga");
    EXPECT_EQ(fileOf(11, 0), "many_110_lite.tga");
    std::set<std::string> want, got;
    for (size_t m = 0; m < meshes.size(); m++)
        for (size_t g = 0; g < meshes[m].groups.size(); g++) want.insert(fileOf(int(m), int(g)));
    ASSERT_EQ(want.size(), 22u);
    for (const std::string& n : Names(b.resourceDir))
        if (n.size() > 9 && n.compare(n.size() - 9, 9, "_lite.tga") == 0) got.insert(n);
    EXPECT_EQ(got, want);

    b.Write("script.txt", "m = load(\"many\");\nobject m active(1);\n");
    HeadlessEngine h(b, 32, 32);
    HangGuard guard("the script loading the baked model");
    while (!h.engine->ScriptDone() && !guard.Passed()) h.Frames(1);
    const cObject* o = h.engine->objects[0];
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->meshCount, 12);
    std::set<int> slots;
    for (int m = 0; m < o->meshCount; m++)
        for (int g = 0; g < o->meshes[m].groupCount; g++) {
            const cFaceGroup& group = o->meshes[m].groups[g];
            ASSERT_NE(group.lightmapCoords, nullptr) << m << " " << g;
            ASSERT_GT(group.lightmap, 0) << m << " " << g;
            EXPECT_EQ(h.engine->textures[group.lightmap].name, fileOf(m, g)) << m << " " << g;
            slots.insert(group.lightmap);
        }
    EXPECT_EQ(slots.size(), 22u);
}

// Contents/Resources is a link to a folder elsewhere: the script and the
// models are read from it, but nothing is written there: the bake's lightmap
// and the update of an older .gfx are refused, said on stderr, and the run
// ends with status 1.
TEST(RadioFiles, LinkedResourceFolderIsReadButNotWrittenThrough) {
    TestBundle b;
    TempDir elsewhere("morvane-elsewhere");
    scenetest::GfxMesh tri;
    tri.name = "tri";
    tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    scenetest::GfxGroup group;
    group.indices = {0, 1, 2};
    tri.groups = {group};
    const std::vector<uint8_t> old = scenetest::GfxFile({tri}, 1, false).data;
    const std::string folder = elsewhere.path + "/";
    const std::string script = "o = load(\"old\");\n" + BakeScript("floor", 32);
    ASSERT_TRUE(WriteFile((folder + "floor.obj").c_str(), kFloor, std::strlen(kFloor)));
    ASSERT_TRUE(WriteFile((folder + "old.gfx").c_str(), old.data(), old.size()));
    ASSERT_TRUE(WriteFile((folder + "script.txt").c_str(), script.data(), script.size()));
    const std::string resources = b.bundlePath + "/Contents/Resources";
    ASSERT_EQ(rmdir(resources.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.path.c_str(), resources.c_str()), 0);

    ProcessResult r = RunBundle(b.bundlePath);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string refused = " was not written: Too many levels of symbolic links ***\n";
    EXPECT_NE(r.err.find("*** " + b.resourceDir + "floor_00_lite.tga" + refused), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("*** warning " + b.resourceDir + "old.gfx will be updated ***\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("*** " + b.resourceDir + "old.gfx was not updated: Too many levels of symbolic links ***\n"),
              std::string::npos)
        << r.err;
    std::vector<std::string> names = Names(elsewhere.path);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"floor.obj", "old.gfx", "script.txt"}));
    EXPECT_EQ(ReadWholeFile(folder + "old.gfx"), std::string(old.begin(), old.end()));
}

// Another run in the middle of its finish holds its own staged lightmap and
// model of the same bundle while this run bakes and writes them: neither run
// touches the other's temporaries, both put whole files in place, and the
// temporary that a killed run left beside the lightmap goes.
TEST(RadioFiles, TwoRunsBakingOneBundleNeverMeet) {
    TestBundle b;
    b.Write("floor.obj", kFloor);
    b.Write("script.txt", BakeScript("floor", 64));
    const std::string tga = b.resourceDir + "floor_00_lite.tga", gfx = b.resourceDir + "floor.gfx";
    const std::string killed = tga + ".writing-0123456789abcdef";
    ASSERT_TRUE(WriteFile(killed.c_str(), "cut", 3));
    const std::string theirLightmap = "the other run's lightmap", theirModel = "the other run's model";
    cStagedFile lightmap, model;
    const cFilePiece lightmapBytes = {theirLightmap.data(), theirLightmap.size()};
    const cFilePiece modelBytes = {theirModel.data(), theirModel.size()};
    ASSERT_TRUE(StageFile(tga.c_str(), &lightmapBytes, 1, &lightmap, b.bundlePath.c_str()));
    ASSERT_TRUE(StageFile(gfx.c_str(), &modelBytes, 1, &model, b.bundlePath.c_str()));

    ProcessResult r = RunBundle(b.bundlePath);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("was not written"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(tga).size(), 18u + 3 * 64 * 64);
    {
        cObject baked(nullptr);
        ASSERT_EQ(baked.LoadGfx(gfx.c_str()), 1);
        ASSERT_EQ(baked.meshCount, 1);
        EXPECT_NE(baked.meshes[0].groups[0].lightmapCoords, nullptr);
    }
    EXPECT_EQ(Temporaries(b.resourceDir).size(), 2u) << "the other run's two temporaries, and no more";

    ASSERT_TRUE(CommitFile(&lightmap)) << std::strerror(errno);
    ASSERT_TRUE(CommitFile(&model)) << std::strerror(errno);
    EXPECT_EQ(ReadWholeFile(tga), theirLightmap);
    EXPECT_EQ(ReadWholeFile(gfx), theirModel);
    EXPECT_EQ(Temporaries(b.resourceDir), std::vector<std::string>{});
}

// Two runs bake one bundle of four floors at once, with lightmaps of 64 and
// of 128 texels. The first is held right after it has put the first file of
// its set in place, until the second has ended or waits for the bundle (a
// blocked lock of its own in /proc/locks). Every lightmap and model then comes
// from one run, the second, which landed last; both runs end with status 0.
TEST(RadioFiles, TwoDifferingBakesAtOnceLeaveOneWholeSet) {
    TestBundle b;
    const int kFloors = 4;
    auto script = [&](int side) {
        std::string s = "scene color(0.2, 0.2, 0.2);\n";
        for (int k = 0; k < kFloors; k++) {
            const std::string f = "f" + std::to_string(k);
            s += f + " = load(\"floor" + std::to_string(k) + "\");\nobject " + f + " lighted(1);\nobject " + f +
                 " active(1);\n";
        }
        return s + "new cRadiosity;\nradio lmsize(" + std::to_string(side) +
               ");\nradio scrsize(16);\nradio calc;\ndelete cRadio;\n";
    };
    for (int k = 0; k < kFloors; k++) {
        const int x = 5 * k;
        b.Write("floor" + std::to_string(k) + ".obj",
                "v " + std::to_string(x - 2) + " 0 -2\nv " + std::to_string(x + 2) + " 0 -2\nv " +
                    std::to_string(x - 2) + " 0 2\nv " + std::to_string(x + 2) + " 0 2\nf 1 3 2\nf 2 3 4\n");
    }
    TempDir hold("morvane-hold");
    const std::string held = hold.path + "/held", release = hold.path + "/release";
    auto released = [&] { WriteFile(release.c_str(), "", 0); };

    b.Write("script.txt", script(64));
    ProcessResult first;
    std::thread firstRun([&] {
        first = RunExecutable({"--headless", "--size", "160x120", "--until-done", b.bundlePath},
                              kHangGuardSeconds,
                              {std::string("LD_PRELOAD=") + MORVANE_HOLD_RENAME, "MORVANE_HOLD_DIR=" + hold.path});
    });
    // The first run has read its script before it bakes; it is held inside its finish.
    HangGuard guard("the wait for the first run's hold");
    while (!FileExists(held.c_str()) && !guard.Passed()) usleep(10000);
    if (!FileExists(held.c_str())) {
        released();
        firstRun.join();
        FAIL() << "the first run was not held: " << first.err;
    }
    b.Write("script.txt", script(128));
    const ProcessResult second = RunExecutableWhen(
        {"--headless", "--size", "160x120", "--until-done", b.bundlePath},
        [](int pid, const std::string&) { return WaitsForALock(pid); }, [&](int) { released(); });
    released();
    firstRun.join();
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;

    // The side each file was baked with: a lightmap's width, a model's lightmap coordinates.
    std::string sides;
    for (int k = 0; k < kFloors; k++) {
        const std::string name = "floor" + std::to_string(k);
        const std::string tga = b.Read(name + "_00_lite.tga");
        const int width = tga.size() >= 18 ? uint8_t(tga[12]) | uint8_t(tga[13]) << 8 : 0;
        sides += name + "_00_lite.tga " + std::to_string(width) +
                 (tga.size() == 18 + 3 * size_t(width) * size_t(width) ? "" : " cut") + ", ";
        cObject baked(nullptr);
        const std::string gfx = b.resourceDir + name + ".gfx";
        const bool read = baked.LoadGfx(gfx.c_str()) == 1 && baked.meshCount == 1 &&
                          baked.meshes[0].groupCount == 1 && baked.meshes[0].groups[0].lightmapCoords;
        sides += name + ".gfx " + (read ? std::to_string(baked.meshes[0].groups[0].lightmapCoords[3]) : "none") +
                 (k + 1 < kFloors ? ", " : "");
    }
    std::string want;
    for (int k = 0; k < kFloors; k++)
        want += "floor" + std::to_string(k) + "_00_lite.tga 128, floor" + std::to_string(k) + ".gfx 128" +
                (k + 1 < kFloors ? ", " : "");
    EXPECT_EQ(sides, want);
    EXPECT_EQ(Temporaries(b.resourceDir), std::vector<std::string>{});
}

// A run baking a bundle that holds an older bake is killed (SIGKILL) while it
// puts its set in place: after the first of its files went in (the old model
// still beside the new lightmap), or before the first rename of its commit.
// The next run, whatever its script, finds the whole set before it reads
// anything: the new bake's once the set was decided, else the old one's, byte
// for byte as the clean runs of the same bakes left them, with no temporary
// and no journal; it says what it did, and the floor shows as a clean run of
// the same bakes shows it.
TEST(RadioFiles, RunKilledAmidItsCommitLeavesTheNextRunAWholeSet) {
    const std::string oldBake = SkyBake("0.05, 0.05, 0.05", 64), newBake = SkyBake("0.5, 0.5, 0.5", 128);
    TestBundle clean;
    clean.Write("floor.obj", kFloor);
    const BakedSet oldSet = RunAndGrab(clean, oldBake), cleanOld = RunAndGrab(clean, kShowFloor);
    const BakedSet newSet = RunAndGrab(clean, newBake), cleanNew = RunAndGrab(clean, kShowFloor);
    ASSERT_EQ(oldSet.status, 0) << oldSet.err;
    ASSERT_EQ(newSet.status, 0) << newSet.err;
    ASSERT_EQ(oldSet.lightmap.size(), 18u + 3 * 64 * 64);
    ASSERT_EQ(newSet.lightmap.size(), 18u + 3 * 128 * 128);
    ASSERT_NE(oldSet.model, newSet.model);
    // The two bakes show apart: the floor's middle is brighter under the brighter sky.
    ASSERT_GT(int(cleanNew.shown.At(80, 60)[0]), int(cleanOld.shown.At(80, 60)[0]) + 20);

    struct Case {
        const char* what;
        bool beforeFirstRename;  // else held after its first
        bool draws;              // the next run draws the floor; else it loads nothing
    };
    const Case cases[] = {
        {"after its first rename, the next run draws the floor", false, true},
        {"after its first rename, the next run loads nothing", false, false},
        {"before its first rename, the next run draws the floor", true, true},
        {"before its first rename, the next run loads nothing", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBundle b;
        b.Write("floor.obj", kFloor);
        b.Write("script.txt", oldBake);
        ASSERT_EQ(RunBundle(b.bundlePath).status, 0);

        b.Write("script.txt", newBake);
        TempDir hold("morvane-hold");
        const std::string held = hold.path + "/held";
        std::vector<std::string> environment = {std::string("LD_PRELOAD=") + MORVANE_HOLD_RENAME,
                                                "MORVANE_HOLD_DIR=" + hold.path};
        if (c.beforeFirstRename) environment.push_back("MORVANE_HOLD_BEFORE=1");
        const ProcessResult killed = RunExecutableWhen(
            {"--headless", "--size", "160x120", "--until-done", b.bundlePath},
            [&](int, const std::string&) { return FileExists(held.c_str()) == 1; },
            [](int pid) { kill(pid, SIGKILL); }, kHangGuardSeconds, environment);
        ASSERT_EQ(killed.status, 128 + SIGKILL) << "the run was not held: " << killed.err;

        const BakedSet next = RunAndGrab(b, c.draws ? kShowFloor : "scene color(0, 0, 0);\n");
        EXPECT_EQ(next.status, 0) << next.err;
        const std::string said =
            c.beforeFirstRename
                ? "morvane: a run was stopped before putting its files into " + b.resourceDir +
                      ": the 2 it had written are removed, the old ones stay\n"
                : "morvane: a run was stopped while putting its files into " + b.resourceDir +
                      ": it is finished, 1 of its 2 files put in place now\n";
        EXPECT_EQ(next.err, said);
        EXPECT_EQ(LeftOvers(b.resourceDir), std::vector<std::string>{});
        const BakedSet& want = c.beforeFirstRename ? oldSet : newSet;
        EXPECT_TRUE(next.lightmap == want.lightmap)
            << "the lightmap is not the one of the " << (c.beforeFirstRename ? "old" : "new") << " bake";
        EXPECT_TRUE(next.model == want.model)
            << "the model is not the one of the " << (c.beforeFirstRename ? "old" : "new") << " bake";
        const BakedSet shown = c.draws ? next : RunAndGrab(b, kShowFloor);
        EXPECT_TRUE(FramesNear(shown.shown, (c.beforeFirstRename ? cleanOld : cleanNew).shown, 1));
    }
}

// Another run is in the midst of putting its set of this bundle in place (a
// set of this process, its first file renamed, the folder's lock held): a run
// that starts then waits for it at its start, touching neither its journal nor
// its temporary, and goes on once that set is in place, with nothing to say.
TEST(RadioFiles, JournalOfARunStillPuttingItsSetInPlaceIsWaitedFor) {
    TestBundle b;
    b.Write("floor.obj", kFloor);
    b.Write("script.txt", BakeScript("floor", 64));
    ASSERT_EQ(RunBundle(b.bundlePath).status, 0);
    const std::string tga = b.resourceDir + "floor_00_lite.tga", gfx = b.resourceDir + "floor.gfx";
    const std::string theirLightmap = "the other run's lightmap", theirModel = "the other run's model";
    auto set = std::make_unique<cFileSet>(b.resourceDir.c_str(), b.bundlePath.c_str());
    for (const auto& [path, bytes] : {std::pair{tga, theirLightmap}, std::pair{gfx, theirModel}}) {
        std::string notWritten;
        cStagedFile* staged = set->Add(path, &notWritten);
        ASSERT_NE(staged, nullptr) << notWritten << ": " << std::strerror(errno);
        const cFilePiece piece = {bytes.data(), bytes.size()};
        ASSERT_TRUE(StageFile(path.c_str(), &piece, 1, staged, b.bundlePath.c_str())) << std::strerror(errno);
    }
    ASSERT_TRUE(set->Decide()) << std::strerror(errno);
    ASSERT_TRUE(CommitFile(&set->files[0])) << std::strerror(errno);
    const std::string journal = ReadWholeFile(b.resourceDir + ".morvane-journal");
    ASSERT_NE(journal, "");

    b.Write("script.txt", "scene color(0, 0, 0);\n");
    bool waited = false;
    const ProcessResult r = RunExecutableWhen(
        {"--headless", "--size", "160x120", "--until-done", b.bundlePath},
        [](int pid, const std::string&) { return WaitsForALock(pid); },
        [&](int) {
            waited = true;
            EXPECT_EQ(ReadWholeFile(b.resourceDir + ".morvane-journal"), journal);
            EXPECT_EQ(ReadWholeFile(b.resourceDir + set->files[1].temporary), theirModel);
            EXPECT_TRUE(CommitFile(&set->files[1])) << std::strerror(errno);
            set.reset();  // the journal goes, then the lock
        });
    EXPECT_TRUE(waited) << "the run did not wait for the set in place";
    set.reset();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadWholeFile(tga), theirLightmap);
    EXPECT_EQ(ReadWholeFile(gfx), theirModel);
    EXPECT_EQ(LeftOvers(b.resourceDir), std::vector<std::string>{});
}
