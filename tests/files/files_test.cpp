// File lookup, paths and strings, files written whole or not at all, numbers,
// pixels and bundles, on files made in a temporary directory (sets of files put
// in place together: file_set_test.cpp).
#include "engine/files.h"
#include "engine/pixels.h"
#include "scratch_dir.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace filestest;

// ---- existence and size ------------------------------------------------------------------

TEST(Files, ExistsAndSizeAnswerNoForDirectoriesAndMissingFiles) {
    // Names are added straight onto dir.path, which ends in a slash.
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string file = dir.File("data.bin", std::string(1234, 'a'));
    std::string empty = dir.File("empty.bin", "");
    std::string folder = dir.Dir("folder");

    // FileExists answers 1 only for a regular file, the empty one included. It answers 0 for a
    // folder, a missing name, an empty string and null.
    EXPECT_EQ(FileExists(file.c_str()), 1);
    EXPECT_EQ(FileExists(empty.c_str()), 1);
    EXPECT_EQ(FileExists(folder.c_str()), 0);
    EXPECT_EQ(FileExists((dir.path + "missing").c_str()), 0);
    EXPECT_EQ(FileExists(""), 0);
    EXPECT_EQ(FileExists(nullptr), 0);

    // FileSize answers the byte count of a regular file and 0 for everything else. So 0 alone does
    // not tell an empty file apart from a missing one.
    EXPECT_EQ(FileSize(file.c_str()), 1234);
    EXPECT_EQ(FileSize(empty.c_str()), 0);
    EXPECT_EQ(FileSize(folder.c_str()), 0);
    EXPECT_EQ(FileSize((dir.path + "missing").c_str()), 0);

    // Opening a FIFO for reading would block until a writer comes: it is no file.
    std::string fifo = dir.path + "pipe.gfx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The FIFO is no file for these calls. The probe also passes over it, both under its exact
    // name and as a case variant, so it is never opened.
    EXPECT_EQ(FileExists(fifo.c_str()), 0);
    EXPECT_EQ(FileSize(fifo.c_str()), 0);
    EXPECT_EQ(ProbeFileKind(dir.path.c_str(), "pipe"), kFileNone);
    EXPECT_EQ(ProbeFileKind(dir.path.c_str(), "PIPE"), kFileNone);
}

// ---- the probe -----------------------------------------------------------------------------

TEST(Files, ProbeFileKindTable) {
    // Each case builds its own folder, so files made for one case never reach another.
    struct Case {
        const char* what;
        std::vector<std::string> files;  // names made in a fresh directory; a trailing '/' makes a directory
        const char* base;
        int kind;
        const char* found;  // leaf of the file found, "" for none
    };
    // Exact names come first, in a fixed order of extensions: gfx beats 3ds and obj, obj beats
    // png, jpg beats png, and vp beats fp. Case variants of the name are looked at only after
    // every exact candidate fails, in strcmp order, where upper case sorts first. Directories
    // never count, under either spelling.
    const std::vector<Case> cases = {
        {"nothing", {}, "scene", kFileNone, ""},
        {"obj beats png", {"scene.obj", "scene.png"}, "scene", kFileModel, "scene.obj"},
        {"gfx beats 3ds and obj", {"scene.obj", "scene.3ds", "scene.gfx"}, "scene", kFileModel, "scene.gfx"},
        {"jpg beats png", {"pic.png", "pic.jpg"}, "pic", kFileImage, "pic.jpg"},
        {"png alone", {"pic.png"}, "pic", kFileImage, "pic.png"},
        {"vertex program", {"shade.vp", "shade.fp"}, "shade", kFileVertexProgram, "shade.vp"},
        {"only the fp file", {"shade.fp"}, "shade", kFileFragmentProgram, "shade.fp"},
        {"base name alone is no file", {"scene"}, "scene", kFileNone, ""},
        {"a directory named like a model", {"scene.gfx/", "scene.png"}, "scene", kFileImage, "scene.png"},
        {"only directories", {"scene.gfx/", "scene.jpg/"}, "scene", kFileNone, ""},
        {"model in another case", {"SCENE.GFX"}, "scene", kFileModel, "SCENE.GFX"},
        {"exact later extension beats case variant",
         {"Scene.GFX", "scene.png"},
         "scene",
         kFileImage,
         "scene.png"},
        {"case variant of the name", {"Wood.jpg"}, "WOOD", kFileImage, "Wood.jpg"},
        {"several variants: strcmp order",
         {"wood.JPG", "WOOD.jpg", "Wood.jpg"},
         "wood",
         kFileImage,
         "WOOD.jpg"},
        {"case variant that is a directory", {"SCENE.GFX/"}, "scene", kFileNone, ""},
        {"different name is no variant", {"scenes.gfx", "scen.gfx"}, "scene", kFileNone, ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_FALSE(dir.path.empty());
        for (const std::string& name : c.files) {
            if (!name.empty() && name.back() == '/')
                dir.Dir(name.substr(0, name.size() - 1));
            else
                dir.File(name);
        }
        // The buffer is seeded with text, so a case that finds nothing shows that the probe clears
        // it to an empty string.
        char found[kProbePathSize] = "stale";
        EXPECT_EQ(ProbeFileKind(dir.path.c_str(), c.base, found, sizeof found), c.kind) << c.what;
        std::string expected = *c.found ? dir.path + c.found : std::string();
        EXPECT_EQ(std::string(found), expected) << c.what;
        // Called without a found buffer, the probe must still answer the same kind.
        EXPECT_EQ(ProbeFileKind(dir.path.c_str(), c.base), c.kind) << c.what << " (no found buffer)";
    }
}

TEST(Files, ProbeOfANameTooLongForItsBufferIsNotFound) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    // Directory, name and ".gfx" just fit the 256-byte buffer with the zero ...
    size_t fitting = kProbePathSize - 1 - dir.path.size() - 4;
    // With a 256-byte buffer and a 20-byte directory, fitting is 256 - 1 - 20 - 4 = 231. The name
    // plus ".gfx" must also stay a leaf the file system accepts.
    ASSERT_LT(fitting + 4, 256u) << "temporary directory too long for this test";
    std::string fits(fitting, 'a');
    dir.File(fits + ".gfx");
    EXPECT_EQ(ProbeFileKind(dir.path.c_str(), fits.c_str()), kFileModel);
    // ... one more character does not, however the file exists (and nothing is overrun).
    std::string tooLong(fitting + 1, 'b');
    // The file is made, so a kNone answer can only come from the length check.
    dir.File(tooLong + ".gfx");
    EXPECT_EQ(ProbeFileKind(dir.path.c_str(), tooLong.c_str()), kFileNone);
    std::string huge(4000, 'c');
    // A name, or a directory, far past the buffer is refused in the same way rather than cut
    // short.
    EXPECT_EQ(ProbeFileKind(dir.path.c_str(), huge.c_str()), kFileNone);
    EXPECT_EQ(ProbeFileKind(huge.c_str(), "x"), kFileNone);
    // A found buffer too small for the path gets an empty string, the kind is still told.
    char small[8] = "stale";
    // The kind is still found, but the path does not fit the 8-byte buffer, so the buffer is left
    // empty.
    EXPECT_EQ(ProbeFileKind(dir.path.c_str(), fits.c_str(), small, sizeof small), kFileModel);
    EXPECT_STREQ(small, "");
}

// Inside a directory the folders of a name are matched in any letter case as
// its last part is, after every exact candidate: a folder spelled as given
// first, then the others in strcmp order; only real folders, never a link or a file.
TEST(Files, FoldersInsideTheDirectoryInAnyCase) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // a trailing '/' makes a directory, "a -> b" a link
        const char* base;
        const char* found;  // path of the file found below the directory, "" for none
    };
    // A folder spelled as given is tried before any case variant of it. Variant folders are tried
    // in strcmp order, and a folder without the file sends the search on to the next one. A link
    // counts only when spelled exactly as given, and a file never counts as a folder.
    const std::vector<Case> cases = {
        {"folder in another case", {"maps/", "maps/wood.png"}, "MAPS/wood", "maps/wood.png"},
        {"every folder and the name",
         {"A/", "A/b/", "A/b/C/", "A/b/C/wood.png"},
         "a/B/c/WOOD",
         "A/b/C/wood.png"},
        {"exact folder first",
         {"maps/", "maps/WOOD.png", "Maps/", "Maps/wood.png"},
         "maps/wood",
         "maps/WOOD.png"},
        {"then strcmp order",
         {"maps/", "maps/wood.png", "Maps/", "Maps/wood.png"},
         "MAPS/wood",
         "Maps/wood.png"},
        {"exact later extension first",
         {"maps/", "maps/wood", "Maps/", "Maps/wood.png"},
         "Maps/wood",
         "Maps/wood.png"},
        {"the next folder when one holds no such file",
         {"MAPS/", "Maps/", "Maps/wood.png"},
         "maps/wood",
         "Maps/wood.png"},
        {"a file is no folder", {"MAPS"}, "Maps/wood", ""},
        {"a link is no folder in another case", {"real/", "real/wood.png", "maps -> real"}, "MAPS/wood", ""},
        {"a link spelled as given is followed",
         {"real/", "real/wood.png", "maps -> real"},
         "maps/WOOD",
         "maps/wood.png"},
        {"no such folder", {"maps/", "maps/wood.png"}, "textures/wood", ""},
    };
    // The extension list starts with an empty entry, so the name exactly as given is a candidate
    // before the name with ".png" added.
    const char* const images[] = {"", "png"};
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_FALSE(dir.path.empty());
        for (const std::string& name : c.files) {
            const size_t arrow = name.find(" -> ");
            // An entry with " -> " makes a symbolic link whose target is the text after the arrow,
            // resolved from the link's own folder.
            if (arrow != std::string::npos)
                EXPECT_EQ(symlink(name.substr(arrow + 4).c_str(), (dir.path + name.substr(0, arrow)).c_str()),
                          0);
            else if (name.back() == '/')
                dir.Dir(name.substr(0, name.size() - 1));
            else
                dir.File(name);
        }
        char out[256];
        // FindResourceFile answers the index of the attempt that found the file. When nothing is
        // found it answers a negative number and leaves out empty.
        const int attempt = FindResourceFile(dir.path.c_str(), c.base, images, 2, out, sizeof out);
        EXPECT_EQ(std::string(out), *c.found ? dir.path + c.found : std::string()) << c.what;
        EXPECT_EQ(attempt >= 0, *c.found != '\0') << c.what;
    }
}

// The model loader goes on with the next attempt when a reader refuses a file.
TEST(Files, FindResourceFileGoesOnAfterARefusedCandidate) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    // Ship.GFX can only be reached as a case variant, while ship.obj is an exact candidate.
    dir.File("Ship.GFX");
    dir.File("ship.obj");
    const char* const models[] = {"gfx", "3ds", "obj"};
    char out[256];
    std::vector<std::string> order;
    // Each call is given the attempt found last time and resumes after it, as the model loader
    // does when a reader refuses a file. Starting at -1 begins with the first candidate.
    for (int attempt = -1;;) {
        attempt = FindResourceFile(dir.path.c_str(), "ship", models, 3, out, sizeof out, attempt);
        if (attempt < 0) break;
        order.push_back(std::to_string(attempt) + " " + Leaf(out));
    }
    // The exact ship.obj is attempt 2, for the third extension. The case variant Ship.GFX comes
    // only after every exact candidate, at attempt 3. The next call answers a negative number and
    // empties out.
    EXPECT_EQ(order, (std::vector<std::string>{"2 ship.obj", "3 Ship.GFX"}));
    EXPECT_STREQ(out, "");
}

TEST(Files, ResolvePathsWithTheCaseFallback) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    dir.File("wood.jpg");
    dir.File("Marble");
    dir.File("stone.png");
    dir.Dir("GRASS.jpg");

    struct Case {
        const char* name;
        int imageAnswer;
        const char* imageLeaf;  // buffer's leaf after ResolveImagePath
        int plainAnswer;
        const char* plainLeaf;  // after ResolveResourcePath
    };
    // ResolveImagePath tries the name as given, then with image extensions, with the leaf in any
    // letter case, and writes the file found into the buffer. ResolveResourcePath only folds the
    // case of the name as given. GRASS.jpg is a directory, so "grass" fails and, like "missing",
    // ends with ".png" added.
    const Case cases[] = {
        {"WOOD.JPG", 1, "wood.jpg", 1, "wood.jpg"},  {"WOOD", 1, "wood.jpg", 0, "WOOD"},
        {"wood", 1, "wood.jpg", 0, "wood"},          {"marble", 1, "Marble", 1, "Marble"},
        {"Stone", 1, "stone.png", 0, "Stone"},       {"grass", 0, "grass.png", 0, "grass"},
        {"missing", 0, "missing.png", 0, "missing"},
    };
    for (const Case& c : cases) {
        char image[256], plain[256];
        std::snprintf(image, sizeof image, "%s%s", dir.path.c_str(), c.name);
        std::snprintf(plain, sizeof plain, "%s%s", dir.path.c_str(), c.name);
        EXPECT_EQ(ResolveImagePath(image, sizeof image), c.imageAnswer) << c.name;
        EXPECT_EQ(Leaf(image), c.imageLeaf) << c.name;
        EXPECT_EQ(ResolveResourcePath(plain, sizeof plain), c.plainAnswer) << c.name;
        EXPECT_EQ(Leaf(plain), c.plainLeaf) << c.name;
    }

    // The directory part is taken as given (only the file name is case-folded).
    std::string upperDir = dir.path.substr(0, dir.path.size() - 1);
    // Upper-casing the whole directory gives a path that does not exist. Since only the leaf is
    // folded, the file is not found.
    for (char& ch : upperDir) ch = char(std::toupper(ch));
    char other[256];
    std::snprintf(other, sizeof other, "%s/wood.jpg", upperDir.c_str());
    EXPECT_EQ(ResolveResourcePath(other, sizeof other), 0);

    // A buffer that can hold the name but not the extension added to it.
    std::string exact = dir.path + "wood";
    // The buffer holds exactly the name and its zero, so no extension can be added. The call
    // answers 0 and leaves the text as it was.
    std::vector<char> tight(exact.begin(), exact.end());
    tight.push_back('\0');
    EXPECT_EQ(ResolveImagePath(tight.data(), tight.size()), 0);
    EXPECT_EQ(std::string(tight.data()), exact);
}

// ---- paths and strings ---------------------------------------------------------------------

TEST(Files, DirectoryOfPathTable) {
    struct Case {
        const char* path;
        const char* directory;
    };
    // DirectoryOfPath keeps everything up to and including the last slash. A path with no slash,
    // or whose only slash is its first byte, is copied whole. Every case answers 1.
    const Case cases[] = {
        {"/a/b/name.app", "/a/b/"},
        {"name.app", "name.app"},
        {"/name.app", "/name.app"},
        {"/a/", "/a/"},
        {"a/b", "a/"},
        {"", ""},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        char out[255];
        EXPECT_EQ(DirectoryOfPath(out, c.path), 1) << c.path;
        EXPECT_STREQ(out, c.directory) << c.path;
    }
    // The 4-byte buffer cannot hold "/abc/", so the call answers 0 and keeps the first three bytes
    // and a zero.
    char small[4] = "zzz";
    EXPECT_EQ(DirectoryOfPath(small, "/abc/def"), 0);
    EXPECT_STREQ(small, "/ab");
}

TEST(Files, StringHelpers) {
    struct Case {
        void (*op)(char*);
        const char* in;
        const char* out;
    };
    // TrimQuotes drops the spaces around the text and one pair of quotes only when they enclose
    // all of it. RemoveSpaces drops every space. CutExtension cuts at the last dot of the leaf,
    // and leaves a leaf that starts with a dot as it is.
    const Case cases[] = {
        {TrimQuotes, "  \"name\" ", "name"},
        {TrimQuotes, "\"\"", ""},
        {TrimQuotes, "a \"b\" c", "a \"b\" c"},
        {RemoveSpaces, " a b  c ", "abc"},
        {RemoveSpaces, "", ""},
        {CutExtension, "dir.v2/file.tga", "dir.v2/file"},
        {CutExtension, ".hidden", ".hidden"},
        {CutExtension, "plain", "plain"},
        {CutExtension, "a.b.c", "a.b"},
    };
    for (const Case& c : cases) {
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.in);
        c.op(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }

    char path[32] = "model.3ds";
    ReplaceExtension(path, "gfx");
    EXPECT_STREQ(path, "model.gfx");
    // "ab" in its 4-byte buffer comes back unchanged, and a null extension changes nothing.
    char shortPath[4] = "ab";
    ReplaceExtension(shortPath, "gfx");
    EXPECT_STREQ(shortPath, "ab");
    ReplaceExtension(path, nullptr);
    EXPECT_STREQ(path, "model.gfx");
}

TEST(Files, SplitPathTable) {
    struct Case {
        const char* path;
        bool wantExtension;
        int answer;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // The answer is 1 only when the path has a directory part and, if an extension is asked for, a
    // dot in its leaf. A dot in a folder name does not count. An answer of 0 leaves the whole path
    // in name and the other two buffers empty.
    const Case cases[] = {
        {"/res/ship.gfx", true, 1, "/res/", "ship", ".gfx"},
        {"/res/ship.gfx", false, 1, "/res/", "ship", ""},
        {"/res/ship", false, 1, "/res/", "", ""},
        {"/res/ship", true, 0, "", "/res/ship", ""},
        {"ship.gfx", true, 0, "", "ship.gfx", ""},
        {"/a.b/ship", true, 0, "", "/a.b/ship", ""},
    };
    for (const Case& c : cases) {
        char directory[64] = "", name[64], extension[64] = "";
        std::snprintf(name, sizeof name, "%s", c.path);
        // The name buffer holds the path on entry and the split-off part on return.
        EXPECT_EQ(SplitPath(directory, name, c.wantExtension ? extension : nullptr, sizeof name), c.answer)
            << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
    }
}

TEST(Files, WriteDeleteAndRandomFile) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string file = dir.path + "out.bin";
    const char data[] = "0123456789";
    EXPECT_EQ(WriteFile(file.c_str(), data, 10), 1);
    EXPECT_EQ(FileSize(file.c_str()), 10);
    // A null data pointer and a path into a missing folder both answer 0.
    EXPECT_EQ(WriteFile(file.c_str(), nullptr, 10), 0);
    EXPECT_EQ(WriteFile((dir.path + "no/such/dir").c_str(), data, 10), 0);

    char picked[256];
    // out.bin is the only file here, so the random pick is certain. An empty or missing folder
    // answers 0, and so does a 4-byte buffer too small for the path.
    EXPECT_EQ(RandomFileInFolder(dir.path.c_str(), picked, sizeof picked), 1);
    EXPECT_EQ(std::string(picked), file);
    std::string folder = dir.Dir("empty");
    EXPECT_EQ(RandomFileInFolder(folder.c_str(), picked, sizeof picked), 0);
    EXPECT_EQ(RandomFileInFolder((dir.path + "missing").c_str(), picked, sizeof picked), 0);
    char tiny[4];
    EXPECT_EQ(RandomFileInFolder(dir.path.c_str(), tiny, sizeof tiny), 0);

    // DeleteFileIfExists answers 0 every time here: when it removes the file, when nothing is
    // there, and when it meets a directory, which it leaves in place.
    EXPECT_EQ(DeleteFileIfExists(folder.c_str()), 0);
    struct stat st;
    EXPECT_EQ(stat(folder.c_str(), &st), 0) << "a directory is not deleted as a file";
    EXPECT_EQ(DeleteFileIfExists(file.c_str()), 0);
    EXPECT_EQ(FileExists(file.c_str()), 0);
    EXPECT_EQ(DeleteFileIfExists(file.c_str()), 0);
}

TEST(Files, ReadWholeFileTable) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    // Larger than one read of the reader, with every byte value.
    std::string big(40000, 0);
    // Since 7 and 256 share no factor, i * 7 runs through every byte value, zero bytes included,
    // well inside the data.
    for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 7);
    // A limit equal to the size passes and one byte more fails. "over by chunks" checks the
    // 40000-byte file against a 20000-byte limit, which is crossed only after more than one read.
    const struct {
        const char* name;
        std::string path;
        size_t limit;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"a file", dir.File("big.bin", big), SIZE_MAX, true, big},
        {"at its limit", dir.File("ten.bin", "0123456789"), 10, true, "0123456789"},
        {"one byte over", dir.File("eleven.bin", "0123456789a"), 10, false, ""},
        {"over by chunks", dir.path + "big.bin", 20000, false, ""},
        {"empty", dir.File("empty.bin", ""), SIZE_MAX, true, ""},
        {"missing", dir.path + "missing", SIZE_MAX, false, ""},
        {"a directory", dir.Dir("folder"), SIZE_MAX, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = {1, 2, 3};  // replaced, also on failure
        EXPECT_EQ(ReadWholeFile(c.path.c_str(), bytes, c.limit), c.ok);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    }
    std::vector<uint8_t> bytes = {1};
    // A null path fails and still leaves the vector empty.
    EXPECT_FALSE(ReadWholeFile(nullptr, bytes));
    EXPECT_TRUE(bytes.empty());
}

// ---- writing files in place ----------------------------------------------------------------

// The new file replaces the old one whole, a link planted at the path is
// replaced (what it points to stays as it was), and whatever fails leaves the
// old file whole and no temporary behind.
TEST(Files, ReplaceFileIsWholeOrNothingAndNeverWritesThroughALink) {
    ScratchDir dir, outside;
    ASSERT_FALSE(dir.path.empty());
    const std::string target = dir.File("model.gfx", "old contents");
    // The null piece of length 0 adds nothing, so the three pieces make "new contents".
    const cFilePiece pieces[] = {{"new ", 4}, {nullptr, 0}, {"contents", 8}};
    ASSERT_TRUE(ReplaceFile(target.c_str(), pieces, 3));
    EXPECT_EQ(ReadWholeFile(target), "new contents");
    EXPECT_TRUE(Temporaries(dir.path).empty());

    const std::string secret = outside.File("secret.txt", "the user's own file");
    const std::string link = dir.path + "court_00_lite.tga";
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    // A link planted at the name is replaced by a regular file holding the new bytes. The file it
    // pointed to stays as it was.
    ASSERT_TRUE(ReplaceFile(link.c_str(), "lightmap", 8));
    EXPECT_EQ(ReadWholeFile(secret), "the user's own file");
    EXPECT_FALSE(IsLink(link));
    EXPECT_EQ(ReadWholeFile(link), "lightmap");

    // A directory in the file's place, a missing folder.
    const std::string folder = dir.Dir("folder.tga");
    // errno is cleared so that the check below sees only what this call set.
    errno = 0;
    EXPECT_FALSE(ReplaceFile(folder.c_str(), "x", 1));
    EXPECT_NE(errno, 0);
    struct stat st;
    EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    // A missing folder fails with ENOENT and a null path fails as well. None of the failed calls
    // leaves a temporary.
    EXPECT_FALSE(ReplaceFile((dir.path + "no/such.tga").c_str(), "x", 1));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(ReplaceFile(nullptr, "x", 1));
    EXPECT_TRUE(Temporaries(dir.path).empty());

    // A write that fails partway (the file-size limit in the middle of it).
    struct Fault {
        // The 4096 bytes overrun the 1000-byte limit below, so the write fails partway rather than
        // at its start.
        std::string path;
        std::string bytes = std::string(4096, 'n');
    } fault{target};
    // Under the file-size limit the write fails with EFBIG, and the callback returns 0 only in
    // that case.
    const int status = RunWithFileSizeLimit(1000, [](void* data) {
        Fault* f = static_cast<Fault*>(data);
        const bool replaced = ReplaceFile(f->path.c_str(), f->bytes.data(), f->bytes.size());
        return !replaced && errno == EFBIG ? 0 : 1;
    }, &fault);
    EXPECT_EQ(status, 0) << "the failed write was not reported as EFBIG";
    // The failed write leaves the contents from the first replace whole.
    EXPECT_EQ(ReadWholeFile(target), "new contents");
    EXPECT_TRUE(Temporaries(dir.path).empty());
}

// Confined to a folder (the bundle), a file goes only into real folders below
// it: a folder on the way that is a link, a ".." component or a path outside
// refuse the write, and nothing is written where the link leads.
TEST(Files, ReplaceFileWithinAFolderGoesOnlyThroughRealFolders) {
    ScratchDir dir, outside;
    ASSERT_FALSE(dir.path.empty());
    const std::string bundle = dir.Dir("Test.app");
    dir.Dir("Test.app/Contents");
    dir.Dir("Test.app/Contents/Resources");
    // Linked leads outside the bundle, while Near is a relative link that stays inside it.
    ASSERT_EQ(symlink(outside.path.c_str(), (bundle + "/Contents/Linked").c_str()), 0);
    ASSERT_EQ(symlink("Resources", (bundle + "/Contents/Near").c_str()), 0);  // even one that stays inside
    // Doubled slashes and "." components are accepted. A link anywhere on the way gives ELOOP,
    // even one that stays inside. A ".." gives EPERM even though the path ends inside. A sibling
    // whose name merely starts with the bundle's path also gives EPERM. An empty folder turns the
    // confinement off.
    const struct {
        std::string path, within;
        int error;  // 0: written
    } cases[] = {
        {bundle + "/Contents/Resources/a.gfx", bundle, 0},
        {bundle + "//Contents/./Resources/b.gfx", bundle + "/", 0},
        {bundle + "/c.gfx", bundle, 0},
        {bundle + "/Contents/Linked/d.gfx", bundle, ELOOP},
        {bundle + "/Contents/Near/e.gfx", bundle, ELOOP},
        {bundle + "/Contents/Resources/../Resources/f.gfx", bundle, EPERM},
        {outside.path + "g.gfx", bundle, EPERM},
        {bundle + "x/h.gfx", bundle, EPERM},
        {bundle + "/Contents/Missing/i.gfx", bundle, ENOENT},
        {outside.path + "j.gfx", "", 0},  // not confined
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(ReplaceFile(c.path.c_str(), "new", 3, c.within.c_str()), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        } else {
            EXPECT_EQ(ReadWholeFile(c.path), "new");
        }
    }
    // Only j.gfx, written without confinement, may appear outside. Names starting with a dot, "."
    // and ".." among them, are skipped.
    std::vector<std::string> left;
    if (DIR* d = opendir(outside.path.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') left.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(left, std::vector<std::string>{"j.gfx"});
}

// Staged files change nothing until they are committed; one discarded, or
// dropped uncommitted, leaves the old file and no temporary.
TEST(Files, StagedFilesChangeNothingUntilCommitted) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string a = dir.File("a.tga", "old a"), b = dir.File("b.gfx", "old b"), c = dir.File("c.gfx", "old c");
    const cFilePiece piece = {"new", 3};
    cStagedFile first, second;
    ASSERT_TRUE(StageFile(a.c_str(), &piece, 1, &first));
    ASSERT_TRUE(StageFile(b.c_str(), &piece, 1, &second));
    {
        cStagedFile dropped;
        ASSERT_TRUE(StageFile(c.c_str(), &piece, 1, &dropped));
        // Each staged file has its own temporary in the folder, three here.
        EXPECT_EQ(Temporaries(dir.path).size(), 3u);
    }
    // Leaving the block destroyed dropped uncommitted, and the later empty-temporaries check shows
    // its temporary went with it. No target changes before a commit.
    EXPECT_EQ(ReadWholeFile(a), "old a");
    EXPECT_EQ(ReadWholeFile(b), "old b");
    // A discarded file can no longer be committed, and its target keeps its old bytes.
    DiscardFile(&second);
    EXPECT_FALSE(CommitFile(&second));
    ASSERT_TRUE(CommitFile(&first));
    EXPECT_EQ(ReadWholeFile(a), "new");
    EXPECT_EQ(ReadWholeFile(b), "old b");
    EXPECT_EQ(ReadWholeFile(c), "old c");
    EXPECT_TRUE(Temporaries(dir.path).empty());
    const std::string folder = dir.Dir("folder.tga");
    errno = 0;
    EXPECT_FALSE(StageFile(folder.c_str(), &piece, 1, &first));  // refused before anything is written
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(Temporaries(dir.path).empty());
}

// Two runs writing one file at once (each staged file stands for a run: its
// temporary is open and locked as another process's would be) never touch
// each other's temporary: both commit, the file is whole, nothing is left.
// A temporary that a killed run left goes with the next write of the file; one
// that a live run holds stays, and that run still commits its own.
TEST(Files, WritesOfOneFileByTwoRunsNeverMeet) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string target = dir.File("terrain_00_lite.tga", "old");
    const cFilePiece first = {"first run", 9}, second = {"second run", 10};
    cStagedFile a, b;
    ASSERT_TRUE(StageFile(target.c_str(), &first, 1, &a));
    // Staging the same target a second time gives a second temporary, so neither run writes into
    // the other's.
    ASSERT_TRUE(StageFile(target.c_str(), &second, 1, &b)) << std::strerror(errno);
    EXPECT_EQ(Temporaries(dir.path).size(), 2u);
    // Each commit replaces the whole target when it happens, so the later commit wins.
    ASSERT_TRUE(CommitFile(&a)) << std::strerror(errno);
    EXPECT_EQ(ReadWholeFile(target), "first run");
    ASSERT_TRUE(CommitFile(&b)) << std::strerror(errno);
    EXPECT_EQ(ReadWholeFile(target), "second run");
    EXPECT_TRUE(Temporaries(dir.path).empty());

    // A run killed between its stage and its commit.
    std::fflush(nullptr);
    // Output was flushed first so that the child's copy of the stdio buffers cannot print it a
    // second time.
    pid_t killed = fork();
    if (killed == 0) {
        cStagedFile staged;
        const cFilePiece piece = {"killed run", 10};
        // The child kills itself right after staging, leaving its temporary with no live process
        // behind it. Exit status 1 means the staging failed.
        if (StageFile(target.c_str(), &piece, 1, &staged)) raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_TRUE(WaitWithHangGuard(killed, "the run killed after its stage", &status));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not stage its file";
    ASSERT_EQ(Temporaries(dir.path).size(), 1u);
    const std::string left = Temporaries(dir.path)[0];

    // A live run: stages, says so, waits for the word, commits.
    int staged[2], go[2];
    // The child writes one byte on staged, 's' or 'f', once it has staged, then blocks reading go
    // before it commits.
    ASSERT_EQ(pipe(staged), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t live = fork();
    if (live == 0) {
        cStagedFile mine;
        const cFilePiece piece = {"live run", 8};
        char c = StageFile(target.c_str(), &piece, 1, &mine) ? 's' : 'f';
        if (write(staged[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
        _exit(CommitFile(&mine) ? 0 : 1);
    }
    char said = 0;
    ASSERT_EQ(read(staged[0], &said, 1), 1);
    ASSERT_EQ(said, 's');
    // This replace removes the dead run's temporary but keeps the live run's, since that one is
    // still held.
    ASSERT_TRUE(ReplaceFile(target.c_str(), "this run", 8)) << std::strerror(errno);
    EXPECT_EQ(ReadWholeFile(target), "this run");
    const std::vector<std::string> now = Temporaries(dir.path);
    EXPECT_EQ(now.size(), 1u) << "the live run's temporary should stay, the killed run's go";
    EXPECT_TRUE(std::find(now.begin(), now.end(), left) == now.end()) << left << " was left";
    // The byte on go lets the live run commit, and its bytes then replace this run's.
    ASSERT_EQ(write(go[1], "c", 1), 1);
    ASSERT_TRUE(WaitWithHangGuard(live, "the live run's commit", &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the live run could not commit: " << status;
    EXPECT_EQ(ReadWholeFile(target), "live run");
    EXPECT_TRUE(Temporaries(dir.path).empty());
    for (int fd : {staged[0], staged[1], go[0], go[1]}) close(fd);
}

// A replaced file keeps its permission bits, whichever way it is written; a
// new file gets 0666 less the umask; through a link, the file it leads to
// keeps its own.
TEST(Files, ReplacementKeepsTheOldFilesMode) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    // A fixed umask of 022 makes a new file's mode known: 0666 less 022 is 0644. The old mask is
    // restored at the end.
    const mode_t mask = umask(022);
    auto modeOf = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
    };
    enum Way { kReplace, kStaged, kNamed, kNamedThroughLink };
    for (Way way : {kReplace, kStaged, kNamed, kNamedThroughLink}) {
        for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
            SCOPED_TRACE(testing::Message() << "way " << way << ", mode 0" << std::oct << mode);
            const std::string file = dir.File("grab.tga", "old");
            ASSERT_EQ(chmod(file.c_str(), mode), 0);
            std::string path = file;
            if (way == kNamedThroughLink) {
                path = dir.path + "link.tga";
                std::remove(path.c_str());
                ASSERT_EQ(symlink("grab.tga", path.c_str()), 0);
            }
            cStagedFile staged;
            const cFilePiece piece = {"new", 3};
            // kNamed and kNamedThroughLink both go through WriteNamedFile. Through the link,
            // grab.tga is the file written, and it must keep its own mode.
            const bool written = way == kReplace  ? ReplaceFile(path.c_str(), "new", 3)
                                 : way == kStaged ? StageFile(path.c_str(), &piece, 1, &staged) && CommitFile(&staged)
                                                  : WriteNamedFile(path.c_str(), "new", 3);
            ASSERT_TRUE(written) << std::strerror(errno);
            EXPECT_EQ(ReadWholeFile(file), "new");
            // The mode is read from grab.tga itself, and even the read-only 0444 must come back
            // unchanged.
            EXPECT_EQ(modeOf(file), mode);
            // Removing the file lets the next case make it again with the next mode.
            std::remove(file.c_str());
        }
    }
    const std::string fresh = dir.path + "fresh.tga";
    ASSERT_TRUE(ReplaceFile(fresh.c_str(), "new", 3));
    EXPECT_EQ(modeOf(fresh), mode_t(0644));
    umask(mask);
}

// A file named by the user through links, also links that lead to nothing
// yet: the file where they lead is made or replaced and every link stays. The
// check before a run answers as the write would, and changes nothing.
TEST(Files, NamedFileFollowsLinksToWhereTheyLead) {
    ScratchDir dir, other;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_FALSE(other.path.empty());
    dir.Dir("sub");
    const std::string regular = dir.File("plain.txt", "x");
    // An empty made field means the write is refused with the given errno.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name in dir -> what it holds
        std::string named;                                        // in dir
        std::string made;                                         // the file written; empty: refused
        int error;
    } cases[] = {
        {"an absolute dangling link", {{"abs.png", other.path + "abs-target.png"}}, "abs.png",
         other.path + "abs-target.png", 0},
        {"a relative dangling link", {{"rel.png", "sub/rel-target.png"}}, "rel.png", dir.path + "sub/rel-target.png", 0},
        {"a link to a link to nothing", {{"one.png", "two.png"}, {"two.png", "sub/end.png"}}, "one.png",
         dir.path + "sub/end.png", 0},
        {"a relative link in a folder", {{"sub/in.png", "../in-target.png"}}, "sub/in.png",
         dir.path + "in-target.png", 0},
        {"nothing at the name", {}, "none.png", dir.path + "none.png", 0},
        {"a link into a missing folder", {{"lost.png", "missing/lost.png"}}, "lost.png", "", ENOENT},
        {"a loop of links", {{"loop1.png", "loop2.png"}, {"loop2.png", "loop1.png"}}, "loop1.png", "", ELOOP},
        {"a folder", {}, "sub", "", EISDIR},
        {"a name below a file", {}, "plain.txt/x.png", "", ENOTDIR},
        {"a missing folder", {}, "missing/x.png", "", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& link : c.links) ASSERT_EQ(symlink(link.second.c_str(), (dir.path + link.first).c_str()), 0);
        const std::string named = dir.path + c.named;
        errno = 0;
        // CheckNamedFileWritable answers as WriteNamedFile will, with the same errno when it
        // refuses. It makes no file where a dangling link leads and leaves no temporary.
        EXPECT_EQ(CheckNamedFileWritable(named.c_str()), c.error == 0);
        if (c.error) {
            EXPECT_EQ(errno, c.error);
        }
        if (!c.made.empty()) {
            EXPECT_NE(access(c.made.c_str(), F_OK), 0) << "the check made " << c.made;
        }
        EXPECT_TRUE(Temporaries(dir.path).empty());
        EXPECT_TRUE(Temporaries(dir.path + "sub/").empty());
        errno = 0;
        EXPECT_EQ(WriteNamedFile(named.c_str(), "frame", 5), c.error == 0);
        if (c.error) {
            EXPECT_EQ(errno, c.error);
        } else {
            EXPECT_EQ(ReadWholeFile(c.made), "frame");
        }
        // Every link is still a link after the write, and only the file at the end of the chain
        // was made or replaced.
        for (const auto& link : c.links) EXPECT_TRUE(IsLink(dir.path + link.first)) << link.first;
    }
    // A device is written in place, so the check asks only that it can be.
    EXPECT_TRUE(CheckNamedFileWritable("/dev/null"));
    // The write to the device succeeds.
    EXPECT_TRUE(WriteNamedFile("/dev/null", "frame", 5));
}

// ---- numbers -------------------------------------------------------------------------------

TEST(Files, ByteSwaps) {
    uint8_t four[4] = {1, 2, 3, 4};
    // SwapBytes32 reverses four bytes in place, and SwapBytes16 swaps two.
    SwapBytes32(four);
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    uint8_t two[2] = {7, 9};
    SwapBytes16(two);
    EXPECT_EQ(two[0], 9);
    EXPECT_EQ(two[1], 7);
}

TEST(Files, TextureSizeLadder) {
    // LargestPowerOfTwoAtMost answers the highest power of two not above n, held between 64 and
    // 4096. So 1000 gives 512, 4095 gives 2048, 129 gives 128 and 5000 gives 4096, while 63, 0 and
    // -5 give 64.
    const std::pair<int, int> largest[] = {{63, 64},     {64, 64},     {1000, 512}, {5000, 4096}, {-5, 64},
                                           {4095, 2048}, {4096, 4096}, {129, 128},  {0, 64}};
    for (auto [n, side] : largest) EXPECT_EQ(LargestPowerOfTwoAtMost(n), side) << n;

    struct Case {
        int size, limit, answer, after;
    };
    // RoundUpToTextureSize rounds size up to a power of two, at least 64, and answers 1 when that
    // fits the limit: 800 becomes 1024 under 4096. Past the limit it answers 0 and sets size to
    // the limit, so 800 under 512 gives 512 and 65 under 100 gives 100. Sizes above 4096, or a
    // negative limit, answer 0 and leave size alone.
    const Case rounds[] = {
        {800, 4096, 1, 1024}, {800, 512, 0, 512},     {5000, 4096, 0, 5000}, {0, 4096, 1, 64},
        {-3, 4096, 1, 64},    {64, 64, 1, 64},        {4096, 8192, 1, 4096}, {65, 100, 0, 100},
        {300, -1, 0, 300},    {4097, 16384, 0, 4097},
    };
    for (const Case& c : rounds) {
        int size = c.size;
        EXPECT_EQ(RoundUpToTextureSize(size, c.limit), c.answer) << c.size << " " << c.limit;
        EXPECT_EQ(size, c.after) << c.size << " " << c.limit;
    }
}

TEST(Files, SignedUnitToByte) {
    // The expected values fit (v + 1) * 127.5 cut to an integer: -1 gives 0, 0 gives 127 and 1
    // gives 255. For 1.5 that is 318.75, cut to 318, whose low 8 bits are 62. NaN and 1e30 answer
    // 0.
    EXPECT_EQ(SignedUnitToByte(-1.0f), 0);
    EXPECT_EQ(SignedUnitToByte(0.0f), 127);
    EXPECT_EQ(SignedUnitToByte(1.0f), 255);
    EXPECT_EQ(SignedUnitToByte(1.5f), 62);  // 318 keeps its low 8 bits
    EXPECT_EQ(SignedUnitToByte(NAN), 0);
    EXPECT_EQ(SignedUnitToByte(1e30f), 0);
}

// ---- pixels --------------------------------------------------------------------------------

TEST(Files, SwapRedBlueTable) {
    struct Case {
        std::vector<uint8_t> in;
        size_t size;
        int bytesPerPixel;
        std::vector<uint8_t> out;
    };
    // SwapRedBlue swaps the first and third byte of each whole pixel below size, and only for 3 or
    // 4 bytes per pixel. With 1 or 2 bytes nothing moves, a partial last pixel stays, and bytes
    // past size are untouched.
    const Case cases[] = {
        {{1, 2, 3, 4}, 4, 4, {3, 2, 1, 4}},
        {{1, 2, 3, 4, 5, 6}, 6, 3, {3, 2, 1, 6, 5, 4}},
        {{1, 2, 3, 4}, 4, 2, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, 4, 1, {1, 2, 3, 4}},
        {{1, 2, 3, 4, 5}, 5, 3, {3, 2, 1, 4, 5}},                    // a partial last pixel is left
        {{1, 2, 3, 4, 5, 6, 7, 8}, 4, 4, {3, 2, 1, 4, 5, 6, 7, 8}},  // only below the size
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels = c.in;
        SwapRedBlue(pixels.data(), c.size, c.bytesPerPixel);
        EXPECT_EQ(pixels, c.out) << "B=" << c.bytesPerPixel << " size=" << c.size;
    }
    std::vector<uint8_t> four = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapRedBlue32(four.data(), four.size());
    // SwapRedBlue32 treats every 4 bytes as a pixel, so both pixels of the 8 bytes have their
    // first and third byte swapped.
    EXPECT_EQ(four, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(Files, FlipAndMirrorTable) {
    // Pixel bytes are numbered so that every move is visible.
    auto numbered = [](int count) {
        // Byte i holds i + 1, so a zero in the result would show a byte that was never copied.
        std::vector<uint8_t> v(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) v[size_t(i)] = uint8_t(i + 1);
        return v;
    };
    struct Case {
        const char* what;
        bool mirror;
        int width, height, bytesPerPixel;
        std::vector<uint8_t> out;
    };
    // A flip swaps whole rows top to bottom, and the middle row of an odd height stays. A mirror
    // reverses whole pixels within each row for 1, 3 or 4 bytes per pixel, keeping each pixel's
    // bytes in order. Pixels of 2 or 5 bytes are left as they are.
    const Case cases[] = {
        {"flip 1 row", false, 2, 1, 3, {1, 2, 3, 4, 5, 6}},
        {"flip 2 rows", false, 1, 2, 2, {3, 4, 1, 2}},
        {"flip 3 rows keeps the middle", false, 1, 3, 1, {3, 2, 1}},
        {"flip 4 rows", false, 2, 4, 1, {7, 8, 5, 6, 3, 4, 1, 2}},
        {"mirror B=1", true, 3, 2, 1, {3, 2, 1, 6, 5, 4}},
        {"mirror B=3", true, 2, 1, 3, {4, 5, 6, 1, 2, 3}},
        {"mirror B=4 odd width", true, 3, 1, 4, {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
        {"mirror B=2 unchanged", true, 2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"mirror B=5 unchanged", true, 2, 1, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels = numbered(c.width * c.height * c.bytesPerPixel);
        if (c.mirror)
            MirrorImageHorizontally(pixels.data(), c.width, c.height, c.bytesPerPixel);
        else
            FlipImageVertically(pixels.data(), c.width, c.height, c.bytesPerPixel);
        EXPECT_EQ(pixels, c.out) << c.what;
    }
    // Sizes that are not positive touch nothing (a null buffer would crash otherwise).
    FlipImageVertically(nullptr, 4, 4, 3);
    MirrorImageHorizontally(nullptr, 4, 4, 3);
    std::vector<uint8_t> keep = numbered(4);
    FlipImageVertically(keep.data(), -2, 2, 1);
    MirrorImageHorizontally(keep.data(), 2, -2, 1);
    // A negative width or height leaves the buffer exactly as it was numbered.
    EXPECT_EQ(keep, numbered(4));
}

TEST(Files, PixelAccessors) {
    std::vector<uint8_t> image(4 * 3 * 3, 0);
    const uint8_t red[3] = {255, 1, 2};
    // Pixel (2, 1) of a 4-wide 24-bit image starts at byte (2 + 1 * 4) * 3 = 18.
    PutPixel24(image.data(), 4, 2, 1, red);
    EXPECT_EQ(image[(2 + 1 * 4) * 3], 255);
    uint8_t back[3];
    GetPixel24(image.data(), 4, 2, 1, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), (std::vector<uint8_t>{255, 1, 2}));
}

TEST(Files, HeightToNormalMap) {
    // A flat map points straight up everywhere.
    std::vector<uint8_t> flat(5 * 4 * 3, 90);
    // A flat height field has no slope, so every normal is (0, 0, 1), stored as 127, 127, 255.
    std::vector<uint8_t> normals = HeightToNormalMap(flat.data(), 5, 4);
    ASSERT_EQ(normals.size(), flat.size());
    for (size_t i = 0; i < normals.size(); i += 3) {
        EXPECT_EQ(normals[i], 127);
        EXPECT_EQ(normals[i + 1], 127);
        EXPECT_EQ(normals[i + 2], 255);
    }

    // One raised pixel in the middle of a 3 x 3 map; neighbours wrap around.
    std::vector<uint8_t> bump(3 * 3 * 3, 0);
    // Only the first byte of the middle pixel is raised. The reads at rows 0 and 2 and columns 0
    // and 2 reach around the edges.
    bump[(1 * 3 + 1) * 3] = 255;
    normals = HeightToNormalMap(bump.data(), 3, 3);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &normals[size_t(y * 3 + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Gradient 2 along one axis: the normal (-g, 0, 1) / sqrt(5) mapped to bytes.
    const double u = 1.0 / std::sqrt(5.0);
    // With u = 1 / sqrt(5), about 0.447, low is int(0.106 * 127.5) = 13, high is int(1.894 *
    // 127.5) = 241 and up is int(1.447 * 127.5) = 184.
    const int low = int((1 - 2 * u) * 127.5), high = int((1 + 2 * u) * 127.5), up = int((1 + u) * 127.5);
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{low, 127, up}));   // bump to its right
    EXPECT_EQ(pixel(2, 1), (std::vector<int>{high, 127, up}));  // bump to its left
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{127, high, up}));  // bump in the next row
    EXPECT_EQ(pixel(1, 2), (std::vector<int>{127, low, up}));   // bump in the row before
    EXPECT_EQ(pixel(1, 1), (std::vector<int>{127, 127, 255}));  // symmetric around the top

    // A null map, or a width or height not above zero, gives an empty vector.
    EXPECT_TRUE(HeightToNormalMap(nullptr, 3, 3).empty());
    EXPECT_TRUE(HeightToNormalMap(bump.data(), 0, 3).empty());
    EXPECT_TRUE(HeightToNormalMap(bump.data(), 3, -1).empty());
}

// The stored order is the second argument, the first, the fourth, then the third, so (1, 2, 3, 4)
// reads back 2, 1, 4, 3. The int16 limits pass through unchanged.
TEST(Files, SetRectStoresTopLeftBottomRight) {
    int16_t rect[4] = {};
    SetRect(rect, 1, 2, 3, 4);  // left, top, right, bottom
    EXPECT_EQ(rect[0], 2);
    EXPECT_EQ(rect[1], 1);
    EXPECT_EQ(rect[2], 4);
    EXPECT_EQ(rect[3], 3);
    SetRect(rect, -32768, 32767, -1, 0);
    EXPECT_EQ(rect[0], 32767);
    EXPECT_EQ(rect[1], -32768);
    EXPECT_EQ(rect[2], 0);
    EXPECT_EQ(rect[3], -1);
}

// ---- bundles and platform strings -------------------------------------------------------------

TEST(Files, BundleFromDirectory) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string bundle = dir.Dir("Name.app");
    dir.Dir("Name.app/Contents");
    std::string file = dir.File("plain.txt");
    std::string link = dir.path + "link.app";
    ASSERT_EQ(symlink(bundle.c_str(), link.c_str()), 0);
    char resolved[4096];
    char real[4096];
    // realpath of the bundle is the expected answer for every accepted spelling. A trailing slash,
    // "//Contents/.." and the link all resolve to it.
    ASSERT_NE(realpath(bundle.c_str(), real), nullptr);
    struct Case {
        std::string given;
        int answer;
        std::string want;
    } cases[] = {
        {bundle, 1, real}, {bundle + "/", 1, real},           {bundle + "//Contents/..", 1, real},
        {link, 1, real},  // links resolved
        {file, 0, ""},     {dir.path + "missing.app", 0, ""}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        std::snprintf(resolved, sizeof resolved, "unchanged");
        EXPECT_EQ(BundleFromDirectory(c.given.c_str(), resolved, sizeof resolved), c.answer) << c.given;
        if (c.answer) {
            EXPECT_EQ(std::string(resolved), c.want) << c.given;
        }
    }
    // The root comes back as "/" rather than an empty string.
    EXPECT_EQ(BundleFromDirectory("/", resolved, sizeof resolved), 1);
    EXPECT_EQ(std::string(resolved), "/") << "the root keeps its slash";
    char tiny[4];
    // A 4-byte buffer too small for the resolved path answers 0, and so does a null directory.
    EXPECT_EQ(BundleFromDirectory(bundle.c_str(), tiny, sizeof tiny), 0);
    EXPECT_EQ(BundleFromDirectory(nullptr, resolved, sizeof resolved), 0);
}

TEST(Files, PlatformStrings) {
    char buffer[kPlatformStringSize];
    // CopyPlatformString answers the number of bytes it copied.
    EXPECT_EQ(CopyPlatformString("horloge", buffer), 7);
    EXPECT_STREQ(buffer, "horloge");
    EXPECT_EQ(CopyPlatformString("", buffer), 0);
    EXPECT_STREQ(buffer, "");
    // Cut to 254 bytes, never inside a character: "é" is two bytes.
    std::string ascii(300, 'a');
    // 300 ASCII bytes are cut to the 254-byte limit.
    EXPECT_EQ(CopyPlatformString(ascii, buffer), 254);
    EXPECT_EQ(std::string(buffer), std::string(254, 'a'));
    std::string accents = std::string(253, 'a') + "\xC3\xA9" + "b";  // the é would end at byte 255
    EXPECT_EQ(CopyPlatformString(accents, buffer), 253);
    EXPECT_EQ(std::string(buffer), std::string(253, 'a'));
    // 252 letters plus the two-byte é end exactly at byte 254, so all of it fits.
    std::string fits = std::string(252, 'a') + "\xC3\xA9";
    EXPECT_EQ(CopyPlatformString(fits, buffer), 254);
    EXPECT_EQ(std::string(buffer), fits);

    struct Case {
        const char* text;
        int characters;
    } cases[] = {
        {"", 0}, {"abc", 3}, {"\xC3\xA9t\xC3\xA9", 3}, {"\xE2\x82\xAC", 1}, {"\xF0\x9F\x98\x80!", 2}};
    // PlatformStringLength counts UTF-8 characters, not bytes. A two-, three- or four-byte
    // sequence counts once, so five bytes with two é in them count 3. Null answers 0.
    for (const Case& c : cases) EXPECT_EQ(PlatformStringLength(c.text), c.characters) << c.text;
    EXPECT_EQ(PlatformStringLength(nullptr), 0);
}
