// Sets of files put in place together, and what a stopped run's set left (see files.h).
//
// The journal is written before anything of the set is: each temporary's line is on disk
// before the temporary is made, and the staging journal becomes the journal (a rename, the
// one step that decides the set) only once every temporary is written and flushed. So a
// staging journal lists every temporary its run may have left, and under a journal the
// temporaries still there are exactly the ones not yet renamed: the set is finished by
// renaming them, in order, and undone by removing them. Whatever a journal names is checked
// before anything is renamed or removed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/files_private.h"

using namespace files_private;

namespace {

const char kJournal[] = ".morvane-journal";
const char kStaging[] = ".morvane-journal.staging";
const char kFirstLine[] = "morvane journal 1\n";
const char kArrow[] = " -> ";
constexpr size_t kArrowSize = sizeof kArrow - 1;
constexpr size_t kSuffixSize = 25;  // ".writing-" and 16 hex digits
constexpr size_t kMostJournalBytes = size_t(4) << 20;

// One file of a journal: its target relative to the folder, its temporary's suffix.
struct cEntry {
    std::string target;
    std::string suffix;
    int line = 0;
    bool present = false;  // its temporary is there
};

// The name relative to the folder in its plain form: folders and a file name joined by one
// '/', with no "." part. 0, or EPERM for a ".." part, EINVAL for a name no journal holds.
int PlainName(const std::string& relative, std::string* plain) {
    plain->clear();
    if (relative.find('\n') != std::string::npos || relative.find('\0') != std::string::npos) return EINVAL;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = relative.find('/', at);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(at, end - at);
        at = end + 1;
        if (part == "..") return EPERM;
        if (part.empty() || part == ".") continue;
        if (!plain->empty()) *plain += '/';
        *plain += part;
    }
    const bool fileName = !relative.empty() && relative.back() != '/';
    if (!fileName || plain->empty() || *plain == kJournal || *plain == kStaging) return EINVAL;
    return 0;
}

// An entry line: "<target><suffix> -> <target>", the suffix ".writing-" and 16 hex digits.
// The target's length follows from the line's, so no name can make it ambiguous.
bool ParseLine(const std::string& line, cEntry* entry, std::string* why) {
    const std::string at = "line " + std::to_string(entry->line);
    const size_t fixed = kSuffixSize + kArrowSize;
    if (line.size() <= fixed || (line.size() - fixed) % 2 != 0) {
        *why = at + " does not parse";
        return false;
    }
    const size_t n = (line.size() - fixed) / 2;
    entry->target = line.substr(n + fixed);
    entry->suffix = line.substr(n, kSuffixSize);
    const bool parses = line.compare(0, n, entry->target) == 0 &&
                        entry->suffix.compare(0, 9, ".writing-") == 0 &&
                        entry->suffix.find_first_not_of("0123456789abcdef", 9) == std::string::npos &&
                        line.compare(n + kSuffixSize, kArrowSize, kArrow) == 0;
    std::string plain;
    const int name = PlainName(entry->target, &plain);
    if (parses && (entry->target[0] == '/' || name == EPERM)) {
        *why = at + " leads out of the folder";
        return false;
    }
    if (!parses || name != 0 || plain != entry->target) {
        *why = at + " does not parse";
        return false;
    }
    return true;
}

// The entries of a journal's text, a target staged again by its last line. A staging
// journal may end in a line cut short (its temporary was never made); a journal may not.
bool ParseJournal(const std::string& text, bool staging, std::vector<cEntry>* entries, std::string* why) {
    std::vector<cEntry> all;
    int line = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        ++line;
        if (end == std::string::npos) {
            const std::string cut = text.substr(at);
            if (staging && (line > 1 || std::string(kFirstLine).compare(0, cut.size(), cut) == 0)) break;
            *why = "it is cut short";
            return false;
        }
        const std::string whole = text.substr(at, end + 1 - at);
        at = end + 1;
        if (line == 1) {
            if (whole == kFirstLine) continue;
            *why = "line 1 is not a journal's first line";
            return false;
        }
        cEntry entry;
        entry.line = line;
        if (!ParseLine(whole.substr(0, whole.size() - 1), &entry, why)) return false;
        all.push_back(entry);
    }
    if (line == 0 && !staging) {
        *why = "it is empty";
        return false;
    }
    entries->clear();
    for (size_t i = 0; i < all.size(); ++i) {
        bool last = true;
        for (size_t j = i + 1; j < all.size() && last; ++j) last = all[j].target != all[i].target;
        if (last) entries->push_back(all[i]);
    }
    return true;
}

// The journal's bytes: a regular file (no link followed) of at most kMostJournalBytes.
bool ReadJournal(int folder, const char* name, std::string* text, std::string* why) {
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? "it is a link" : std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) *why = "it is not a regular file";
    char chunk[16384];
    while (ok) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *why = std::strerror(errno);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text->append(chunk, size_t(n));
        if (text->size() > kMostJournalBytes) {
            *why = "it is larger than 4 MB";
            ok = false;
        }
    }
    close(fd);
    return ok;
}

// Someone holds the file's flock: a run that is still writing it.
bool Held(int folder, const std::string& name) {
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// Every entry's folder opens inside the folder without a link on the way, and a temporary
// that is there is a regular file that no run holds; marks the temporaries there.
bool CheckEntries(const std::string& dir, const std::string& within, std::vector<cEntry>* entries,
                  std::string* why) {
    for (cEntry& e : *entries) {
        const std::string at = "line " + std::to_string(e.line);
        std::string name;
        const int folder = OpenTargetFolder(dir + e.target, within, &name);
        if (folder < 0) {
            if (errno == ENOENT || errno == ENOTDIR) continue;  // its folder went, with its temporary
            *why = at + (errno == ELOOP ? " leads through a link" : std::string(": ") + std::strerror(errno));
            return false;
        }
        const std::string temporary = name + e.suffix;
        struct stat st;
        e.present = fstatat(folder, temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool regular = !e.present || S_ISREG(st.st_mode);
        const bool held = e.present && regular && Held(folder, temporary);
        close(folder);
        if (!regular) *why = at + " names a temporary that is not a regular file";
        if (held) *why = at + " names a temporary that a running program holds";
        if (!regular || held) return false;
    }
    return true;
}

// Renames the temporaries still there over their targets, in order: the set goes in whole.
void FinishSet(const std::string& dir, const std::string& within, const std::vector<cEntry>& entries) {
    const char* said = "morvane: a run was stopped while putting its files into";
    int renamed = 0;
    bool seen = false;
    for (const cEntry& e : entries) {
        if (!e.present) {
            if (seen)
                std::fprintf(stderr, "%s %s: %s stays as it was, its new file is gone\n", said, dir.c_str(),
                             e.target.c_str());
            continue;
        }
        seen = true;
        std::string name;
        const int folder = OpenTargetFolder(dir + e.target, within, &name);
        const std::string temporary = name + e.suffix;
        if (folder >= 0 && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) {
            fsync(folder);
            ++renamed;
        } else {
            std::fprintf(stderr, "%s %s: %s stays as it was: %s\n", said, dir.c_str(), e.target.c_str(),
                         std::strerror(errno));
            if (folder >= 0) unlinkat(folder, temporary.c_str(), 0);
        }
        if (folder >= 0) close(folder);
    }
    if (renamed > 0)
        std::fprintf(stderr, "%s %s: it is finished, %d of its %zu files put in place now\n", said,
                     dir.c_str(), renamed, entries.size());
}

// Removes the temporaries still there: every old file stays.
void UndoSet(const std::string& dir, const std::string& within, const std::vector<cEntry>& entries) {
    int removed = 0;
    for (const cEntry& e : entries) {
        if (!e.present) continue;
        std::string name;
        const int folder = OpenTargetFolder(dir + e.target, within, &name);
        if (folder < 0) continue;
        if (unlinkat(folder, (name + e.suffix).c_str(), 0) == 0) {
            fsync(folder);
            ++removed;
        }
        close(folder);
    }
    if (removed > 0)
        std::fprintf(stderr,
                     "morvane: a run was stopped before putting its files into %s: the %d it had written are "
                     "removed, the old ones stay\n",
                     dir.c_str(), removed);
}

// The journal or the staging journal of the folder (open and locked as fd), when there is one.
void FinishJournal(int fd, const std::string& dir, const std::string& within, bool staging) {
    const char* name = staging ? kStaging : kJournal;
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    std::string text, why;
    std::vector<cEntry> entries;
    const bool sound = ReadJournal(fd, name, &text, &why) && ParseJournal(text, staging, &entries, &why) &&
                       CheckEntries(dir, within, &entries, &why);
    if (sound) {
        if (staging)
            UndoSet(dir, within, entries);
        else
            FinishSet(dir, within, entries);
    }
    const bool removed = unlinkat(fd, name, 0) == 0;
    fsync(fd);
    if (!sound)
        std::fprintf(stderr,
                     "morvane: %s%s is not a journal of this engine (%s): %s, no other file touched\n",
                     dir.c_str(), name, why.c_str(), removed ? "removed" : "left as it is");
}

// Takes the folder's flock, waiting while a run holds it, and finishes what a stopped run
// left there. Where the file system has no flock, it goes on alone.
void LockAndFinishLeft(int fd, const std::string& dir, const std::string& within) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    FinishJournal(fd, dir, within, false);
    FinishJournal(fd, dir, within, true);
}

std::string FolderPath(const char* folder) {
    std::string dir = folder != nullptr ? folder : "";
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

void FinishLeftFileSet(const char* folder, const char* within) {
    const std::string dir = FolderPath(folder);
    struct stat st;
    if (dir.empty() ||
        (lstat((dir + kJournal).c_str(), &st) != 0 && lstat((dir + kStaging).c_str(), &st) != 0))
        return;
    std::string name;
    const int fd = OpenTargetFolder(dir + kJournal, within != nullptr ? within : "", &name);
    if (fd < 0) {
        std::fprintf(stderr, "morvane: %s%s is left as it is: %s\n", dir.c_str(), kJournal,
                     std::strerror(errno));
        return;
    }
    LockAndFinishLeft(fd, dir, within != nullptr ? within : "");
    close(fd);  // the lock goes with it
}

cFileSet::cFileSet(const char* setFolder, const char* setWithin)
    : folder(FolderPath(setFolder)), within(setWithin != nullptr ? setWithin : "") {}

cFileSet::~cFileSet() {
    files.clear();  // what was not committed goes before its journal
    if (journalFd >= 0) close(journalFd);
    if (folderFd >= 0) {
        unlinkat(folderFd, decided ? kJournal : kStaging, 0);
        fsync(folderFd);
        close(folderFd);  // the lock goes with it
    }
}

std::string cFileSet::JournalPath(bool staging) const { return folder + (staging ? kStaging : kJournal); }

cStagedFile* cFileSet::Add(const std::string& path, std::string* notWritten) {
    if (folderFd < 0) {
        std::string name;
        const int fd = OpenTargetFolder(JournalPath(true), within, &name);
        if (fd < 0) {
            if (notWritten != nullptr) *notWritten = path;
            return nullptr;
        }
        LockAndFinishLeft(fd, folder, within);
        const int journal =
            openat(fd, kStaging, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0666);
        const bool ok = journal >= 0 && WriteWhole(journal, kFirstLine, sizeof kFirstLine - 1) &&
                        fsync(journal) == 0 && fsync(fd) == 0;
        if (!ok) {
            const int why = errno;
            if (journal >= 0) {
                close(journal);
                unlinkat(fd, kStaging, 0);
            }
            close(fd);
            if (notWritten != nullptr) *notWritten = JournalPath(true);
            errno = why;
            return nullptr;
        }
        folderFd = fd;
        journalFd = journal;
    }
    for (size_t i = 0; i < files.size(); i++)
        if (files[i].path == path) {
            files.erase(files.begin() + long(i));
            break;
        }
    files.emplace_back();
    files.back().set = this;
    return &files.back();
}

bool cFileSet::Record(const std::string& target, const std::string& suffix) {
    if (broken || decided || journalFd < 0 || suffix.size() != kSuffixSize) {
        errno = broken ? EIO : EINVAL;
        return false;
    }
    std::string relative;
    const int refused = target.compare(0, folder.size(), folder) != 0
                            ? EPERM
                            : PlainName(target.substr(folder.size()), &relative);
    if (refused != 0) {
        errno = refused;
        return false;
    }
    const std::string line = relative + suffix + kArrow + relative + "\n";
    if (!WriteWhole(journalFd, line.data(), line.size()) || fsync(journalFd) != 0) {
        broken = true;  // a line cut short may stand last, never inside
        return false;
    }
    return true;
}

bool cFileSet::Decide() {
    if (broken || decided || journalFd < 0) {
        errno = broken ? EIO : EINVAL;
        return false;
    }
    close(journalFd);  // each line was flushed as it was written
    journalFd = -1;
    // The temporaries' names reach the disk before the journal does: under a journal, a
    // temporary that is not there was renamed.
    std::vector<std::string> flushed;
    for (const cStagedFile& f : files) {
        const std::string dir = f.path.substr(0, f.path.rfind('/') + 1);
        if (std::find(flushed.begin(), flushed.end(), dir) != flushed.end()) continue;
        flushed.push_back(dir);
        std::string name;
        const int fd = OpenTargetFolder(f.path, f.within, &name);
        const bool ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) CloseKeepingErrno(fd);
        if (!ok) {
            broken = true;
            return false;
        }
    }
    if (renameat(folderFd, kStaging, folderFd, kJournal) != 0) {
        broken = true;
        return false;
    }
    decided = true;
    return fsync(folderFd) == 0;
}
