// Writes of the executable that cannot be done: the command line's grab and
// the script's "deskop", into a file that cannot grow (a file-size limit),
// a device that is full, a folder in the file's place. Each says why on
// standard error and leaves an old file whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/headless.h"

namespace {

const char* const kNoSpace = "No space left on device";
const char* const kTooLarge = "File too large";

// The program's argv under a limit of `fileSize` bytes on every file it
// writes (0: none), SIGXFSZ ignored so that a write past it fails with EFBIG.
std::vector<std::string> Limited(size_t fileSize, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {MORVANE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    if (fileSize == 0) return argv;
    std::string command = "trap '' XFSZ; exec /usr/bin/prlimit --fsize=" + std::to_string(fileSize);
    for (const std::string& a : argv) command += " '" + a + "'";
    return {"/bin/sh", "-c", command};
}

// Names in the folder that a safe write leaves behind when it fails.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".writing") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && written;
}

const std::vector<std::string> kNoShaderCache = {"MESA_SHADER_CACHE_DISABLE=true"};

TEST(FailedWrites, GrabSaysWhyExitsOneAndLeavesTheOldFileWhole) {
    struct Case {
        const char* name;
        const char* file;    // in the output folder
        const char* device;  // the file is a link to it; null: an old file is there
        size_t fileSize;     // limit on the program's files, 0 none
        const char* reason;
    };
    const Case cases[] = {
        {"TGA over an old one, file size limited", "old.tga", nullptr, 100, kTooLarge},
        {"PNG over an old one, file size limited", "old.png", nullptr, 100, kTooLarge},
        {"TGA into a link to a full device", "full.tga", "/dev/full", 0, kNoSpace},
        {"PNG into a link to a full device", "full.png", "/dev/full", 0, kNoSpace},
    };
    TestBundle b({{"script.txt", "scene color(0, 1, 0);\n"}});
    for (const Case& c : cases) {
        TempDir out;
        const std::string path = out.path + "/" + c.file;
        const std::string old = "an old grab that stays whole";
        if (c.device) {
            ASSERT_EQ(symlink(c.device, path.c_str()), 0);
        } else {
            ASSERT_TRUE(WriteText(path, old));
        }
        const ProcessResult r = RunProgram(
            Limited(c.fileSize,
                    {"--headless", "--size", "64x48", "--until-done", "--grab", path, b.bundlePath}),
            kHangGuardSeconds, kNoShaderCache);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err, "morvane: cannot write the grab " + path + ": " + c.reason + "\n") << c.name;
        if (!c.device) {
            EXPECT_EQ(ReadWholeFile(path), old) << c.name;
        }
        EXPECT_TRUE(Temporaries(out.path).empty()) << c.name;
    }
    // Devices named as the grab: the full one fails, one that takes anything
    // (and cannot be flushed to disk) does not.
    const ProcessResult r =
        RunExecutable({"--headless", "--size", "64x48", "--until-done", "--grab", "/dev/full", b.bundlePath});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("morvane: cannot write the grab /dev/full: ") + kNoSpace + "\n");
    const ProcessResult null =
        RunExecutable({"--headless", "--size", "64x48", "--until-done", "--grab", "/dev/null", b.bundlePath});
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_EQ(null.err, "");

    // A link to a regular file stays a link; the file it leads to is replaced whole.
    TempDir out;
    const std::string target = out.path + "/target.png", link = out.path + "/link.png";
    ASSERT_TRUE(WriteText(target, "old"));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const ProcessResult linked =
        RunExecutable({"--headless", "--size", "64x48", "--until-done", "--grab", link, b.bundlePath});
    ASSERT_EQ(linked.status, 0) << linked.err;
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    Frame frame;
    ASSERT_TRUE(ReadImageFile(target, &frame));
    EXPECT_TRUE(PixelNear(frame, 60, 2, {0, 255, 0, 255}));
}

// "deskop" writes desktop.tga beside the bundle; when it cannot, one line says
// why, the command is still handled and the run's status is kept.
TEST(FailedWrites, DeskopSaysWhyOnOneLine) {
    struct Case {
        const char* name;
        bool folder;      // a folder named desktop.tga is there; else an old file
        size_t fileSize;  // limit on the program's files, 0 none
        bool readOnly;    // the bundle's folder cannot be written
        const char* reason;
    };
    const Case cases[] = {
        {"a folder in its place", true, 0, false, "Is a directory"},
        {"file size limited", false, 100, false, kTooLarge},
        {"read-only folder", false, 0, true, "Permission denied"},
    };
    for (const Case& c : cases) {
        if (c.readOnly && geteuid() == 0) continue;  // root writes into read-only folders
        TestBundle b({{"script.txt", "scene color(0, 1, 0);\nscene deskop;\n"}});
        const std::string path = b.root.path + "/desktop.tga";
        const std::string old = "an old desktop.tga";
        if (c.folder) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else {
            ASSERT_TRUE(WriteText(path, old));
        }
        if (c.readOnly) chmod(b.root.path.c_str(), 0555);
        const ProcessResult r =
            RunProgram(Limited(c.fileSize, {"--headless", "--size", "64x48", "--until-done", b.bundlePath}),
                       kHangGuardSeconds, kNoShaderCache);
        if (c.readOnly) chmod(b.root.path.c_str(), 0755);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err, "*** " + path + " was not written: " + c.reason + " ***\n") << c.name;
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(path)) << c.name;
        } else {
            EXPECT_EQ(ReadWholeFile(path), old) << c.name;
        }
        EXPECT_TRUE(Temporaries(b.root.path).empty()) << c.name;
    }
}

}  // namespace
