// Sets of files put in place together (cFileSet and its journal), on folders
// made in a temporary directory: a run killed on its way leaves the next run the
// whole old set or the whole new one, a journal that is not the engine's own
// touches nothing but itself, and a set whose journal cannot be written writes
// nothing.
#include "engine/files.h"
#include "scratch_dir.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace filestest;

namespace {

// A bundle's resource folder (with a folder "sub" in it) in a scratch folder.
struct SetFolder {
    ScratchDir dir;
    std::string bundle = dir.Dir("Test.app");
    std::string contents = dir.Dir("Test.app/Contents") + "/";
    std::string resources = dir.Dir("Test.app/Contents/Resources") + "/";
    std::string sub = dir.Dir("Test.app/Contents/Resources/sub") + "/";
    // Every temporary and journal of the resource folder and of sub.
    std::vector<std::string> LeftOvers() const {
        std::vector<std::string> out;
        for (const std::string& folder : {resources, sub})
            if (DIR* d = opendir(folder.c_str())) {
                while (dirent* e = readdir(d))
                    if (std::strstr(e->d_name, ".writing") ||
                        std::strncmp(e->d_name, ".morvane-journal", 16) == 0)
                        out.push_back(e->d_name);
                closedir(d);
            }
        return out;
    }
};

}  // namespace

// A run puts three files in place as a set and is killed (SIGKILL) on its way:
// while it stages them, once they are decided, after one rename, after its
// last. The next run (FinishLeftFileSet) leaves the whole old set where the
// set was not decided, else the whole new one, no temporary and no journal,
// and says what it did; a temporary that went missing after the kill leaves
// its old file, and is said.
TEST(Files, SetOfAKilledRunIsWholeOnceTheNextRunStarts) {
    const std::string names[] = {"room_00_lite.tga", "sub/room_01_lite.tga", "room.gfx"};
    struct Case {
        const char* what;
        int staged;  // files staged before the kill (or before the set is decided)
        bool decided;
        int committed;     // renames done before the kill
        int removed;       // a temporary removed after the kill, -1 none
        const char* want;  // 'o' old, 'n' new, per file
        std::string said;  // after the folder's name
    };
    const std::string stopped = "morvane: a run was stopped while putting its files into ";
    const Case cases[] = {
        {"killed while staging", 2, false, 0, -1, "ooo",
         "morvane: a run was stopped before putting its files into @: the 2 it had written are removed, the "
         "old ones stay\n"},
        {"killed once decided", 3, true, 0, -1, "nnn",
         stopped + "@: it is finished, 3 of its 3 files put in place now\n"},
        {"killed after its first rename", 3, true, 1, -1, "nnn",
         stopped + "@: it is finished, 2 of its 3 files put in place now\n"},
        {"killed after its last rename", 3, true, 3, -1, "nnn", ""},
        {"killed after its first rename, the last temporary gone since", 3, true, 1, 2, "nno",
         stopped + "@: room.gfx stays as it was, its new file is gone\n" + stopped +
             "@: it is finished, 1 of its 3 files put in place now\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFolder f;
        ASSERT_FALSE(f.dir.path.empty());
        for (int k = 0; k < 3; k++) f.dir.File("Test.app/Contents/Resources/" + names[k], "old " + names[k]);
        std::fflush(nullptr);
        const pid_t run = fork();
        if (run == 0) {
            cFileSet set(f.resources.c_str(), f.bundle.c_str());
            for (int k = 0; k < c.staged; k++) {
                const std::string path = f.resources + names[k], bytes = "new " + names[k];
                const cFilePiece piece = {bytes.data(), bytes.size()};
                cStagedFile* staged = set.Add(path, nullptr);
                if (!staged || !StageFile(path.c_str(), &piece, 1, staged, f.bundle.c_str())) _exit(1);
            }
            if (c.decided && !set.Decide()) _exit(2);
            for (int k = 0; k < c.committed; k++)
                if (!CommitFile(&set.files[size_t(k)])) _exit(3);
            raise(SIGKILL);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(run, &status, 0), run);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended with " << WEXITSTATUS(status);
        if (c.removed >= 0) {
            const std::string folder =
                f.resources + names[c.removed].substr(0, names[c.removed].rfind('/') + 1);
            std::vector<std::string> left = Temporaries(folder);
            const std::string leaf = Leaf(names[c.removed]);
            for (const std::string& t : left)
                if (t.compare(0, leaf.size(), leaf) == 0) {
                    ASSERT_EQ(std::remove((folder + t).c_str()), 0);
                }
        }

        testing::internal::CaptureStderr();
        FinishLeftFileSet(f.resources.c_str(), f.bundle.c_str());
        std::string said = c.said;
        for (size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, f.resources);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(ReadWholeFile(f.resources + names[k]), (c.want[k] == 'n' ? "new " : "old ") + names[k]);
        EXPECT_EQ(f.LeftOvers(), std::vector<std::string>{});
    }
}

// A journal that is not the engine's own, or whose names lead where a set never
// goes (out of the folder, through a link, to a temporary that is a link or
// that a running program holds), renames and removes nothing but itself, and
// one line on standard error says why; the sound line before the bad one is
// not put in place either.
TEST(Files, HostileJournalTouchesNothingButItself) {
    const std::string hex = ".writing-0123456789abcdef";
    const std::string first = "morvane journal 1\n", sound = "in.tga" + hex + " -> in.tga\n";
    auto entry = [&](const std::string& target) { return target + hex + " -> " + target + "\n"; };
    enum Form { kText, kLink, kFolder };
    struct Case {
        const char* what;
        bool staging;
        Form form;
        std::string
            text;   // the journal's bytes (or those of the file the link leads to); @ the Contents folder
        bool hold;  // the sound line's temporary is held by this program
        std::string why;
    };
    const Case cases[] = {
        {"a name out of the folder", false, kText, first + sound + entry("../out.tga"), false,
         "line 3 leads out of the folder"},
        {"an absolute name", false, kText, first + sound + entry("@out.tga"), false,
         "line 3 leads out of the folder"},
        {"a name through a link", false, kText, first + sound + entry("linked/x.tga"), false,
         "line 3 leads through a link"},
        {"a temporary that is a link", false, kText, first + sound + entry("a.tga"), false,
         "line 3 names a temporary that is not a regular file"},
        {"a temporary held by a running program", false, kText, first + sound, true,
         "line 2 names a temporary that a running program holds"},
        {"a temporary of another name", false, kText, first + sound + "in.tga" + hex + " -> out.tga\n", false,
         "line 3 does not parse"},
        {"a line of nothing", false, kText, first + sound + "\n", false, "line 3 does not parse"},
        {"another first line", false, kText, "hello\n" + sound, false,
         "line 1 is not a journal's first line"},
        {"a journal cut short", false, kText, first + sound.substr(0, sound.size() - 1), false,
         "it is cut short"},
        {"an empty journal", false, kText, "", false, "it is empty"},
        {"a staging journal with a name out of the folder", true, kText, first + sound + entry("../out.tga"),
         false, "line 3 leads out of the folder"},
        {"a staging journal through a link", true, kText, first + sound + entry("linked/x.tga"), false,
         "line 3 leads through a link"},
        {"a journal that is a link", false, kLink, first + sound, false, "it is a link"},
        {"a folder at the journal's name", false, kFolder, "", false, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFolder f;
        ScratchDir outside;
        ASSERT_FALSE(f.dir.path.empty());
        ASSERT_FALSE(outside.path.empty());
        std::string text = c.text;
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, f.contents);
        const std::vector<std::pair<std::string, std::string>> files = {
            {f.resources + "in.tga", "old in"},      {f.resources + "in.tga" + hex, "new in"},
            {f.contents + "out.tga", "old out"},     {f.contents + "out.tga" + hex, "new out"},
            {outside.path + "x.tga", "old x"},       {outside.path + "x.tga" + hex, "new x"},
            {outside.path + "secret.tga", "secret"}, {outside.path + "journal", text},
        };
        for (const auto& [path, bytes] : files)
            ASSERT_TRUE(WriteFile(path.c_str(), bytes.data(), bytes.size()));
        ASSERT_EQ(symlink(outside.path.c_str(), (f.resources + "linked").c_str()), 0);
        ASSERT_EQ(symlink((outside.path + "secret.tga").c_str(), (f.resources + "a.tga" + hex).c_str()), 0);
        const std::string name = c.staging ? ".morvane-journal.staging" : ".morvane-journal";
        const std::string journal = f.resources + name;
        bool made = c.form != kText || WriteFile(journal.c_str(), text.data(), text.size());
        if (c.form == kLink) made = symlink((outside.path + "journal").c_str(), journal.c_str()) == 0;
        if (c.form == kFolder) made = mkdir(journal.c_str(), 0755) == 0;
        ASSERT_TRUE(made);
        const int held = c.hold ? open((f.resources + "in.tga" + hex).c_str(), O_RDONLY | O_CLOEXEC) : -1;
        ASSERT_TRUE(!c.hold || flock(held, LOCK_EX) == 0);

        testing::internal::CaptureStderr();
        FinishLeftFileSet(f.resources.c_str(), f.bundle.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "morvane: " + journal + " is not a journal of this engine (" + c.why + "): " +
                      (c.form == kFolder ? "left as it is" : "removed") + ", no other file touched\n");
        if (held >= 0) close(held);
        for (const auto& [path, bytes] : files) EXPECT_EQ(ReadWholeFile(path), bytes) << path;
        EXPECT_TRUE(IsLink(f.resources + "a.tga" + hex));
        EXPECT_TRUE(IsLink(f.resources + "linked"));
        EXPECT_NE(access((f.resources + "a.tga").c_str(), F_OK), 0);
        struct stat st;
        EXPECT_EQ(lstat(journal.c_str(), &st) == 0, c.form == kFolder);
    }
}

// A set whose journal cannot be written (the file-size limit below its first
// line) refuses before any file of it is written: the journal is named, and
// neither the journal nor a temporary is left.
TEST(Files, SetWhoseJournalCannotBeWrittenWritesNothing) {
    SetFolder f;
    ASSERT_FALSE(f.dir.path.empty());
    const std::string target = f.dir.File("Test.app/Contents/Resources/room.gfx", "old");
    struct Run {
        std::string resources, bundle, target, notWritten;
    } run{f.resources, f.bundle, target, ""};
    const int status = RunWithFileSizeLimit(
        10,
        [](void* data) {
            Run* r = static_cast<Run*>(data);
            cFileSet set(r->resources.c_str(), r->bundle.c_str());
            std::string notWritten;
            const bool refused = set.Add(r->target, &notWritten) == nullptr && errno == EFBIG;
            return refused && notWritten == r->resources + ".morvane-journal.staging" ? 0 : 1;
        },
        &run);
    EXPECT_EQ(status, 0) << "the set was not refused with EFBIG and its journal's name";
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(f.LeftOvers(), std::vector<std::string>{});
}
