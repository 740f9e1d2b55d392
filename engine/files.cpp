// File and path utilities (see files.h for the lookup rule).
//
// The case fallback stands in for the case-insensitive file system that model files and
// scripts were written against: "WOOD.JPG" named by a model finds "wood.jpg", and
// "MAPS/WOOD.JPG" finds "maps/wood.jpg" inside the resource directory. It is tried
// only after every exact candidate, so an exact file of a later extension still wins over a
// case variant of an earlier one.
#include "engine/files.h"

#include "engine/files_private.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

// A regular file that opens for reading. On Linux a directory opens too, and opening a FIFO
// would block, so the kind is checked before the file is opened.
bool OpensAsFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
    return *a == *b;
}

// The names in the directories a lookup looks into, each read once for all its candidates;
// a list stays where it is while others are read.
struct DirectoryListing {
    std::map<std::string, std::vector<std::string>> read;

    const std::vector<std::string>& Of(const std::string& dir) {
        auto found = read.find(dir);
        if (found != read.end()) return found->second;
        std::vector<std::string>& names = read[dir];
        if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
            while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

// A real folder: not a link, whatever it leads to.
bool IsRealFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file at `at` (a directory ending in '/', or empty) named `rest` in another letter case:
// its last component in any case and, with foldFolders, each of its folders too, a folder
// spelled as given before the real folders (not links) spelled otherwise. At each step the
// names are taken in strcmp order; a spelling that is exactly `rest` is not counted, as that
// is the exact lookup's. Empty when there is none.
std::string FindCaseVariant(const std::string& at, const std::string& rest, bool foldFolders, bool exact,
                            DirectoryListing& listing) {
    const size_t slash = foldFolders ? rest.find('/') : std::string::npos;
    if (slash == std::string::npos) {
        if (rest.empty()) return std::string();
        const std::string* best = nullptr;
        for (const std::string& name : listing.Of(at)) {
            if ((exact && name == rest) || !EqualIgnoringCase(name.c_str(), rest.c_str())) continue;
            if (best != nullptr && name >= *best) continue;
            if (OpensAsFile((at + name).c_str())) best = &name;
        }
        return best == nullptr ? std::string() : at + *best;
    }
    const std::string part = rest.substr(0, slash), tail = rest.substr(slash + 1);
    if (part.empty() || part == "." || IsFolder(at + part)) {
        std::string found = FindCaseVariant(at + part + "/", tail, true, exact, listing);
        if (!found.empty() || part.empty() || part == ".") return found;
    }
    std::vector<std::string> folders;
    for (const std::string& name : listing.Of(at))
        if (name != part && EqualIgnoringCase(name.c_str(), part.c_str()) && IsRealFolder(at + name))
            folders.push_back(name);
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : folders) {
        std::string found = FindCaseVariant(at + name + "/", tail, true, false, listing);
        if (!found.empty()) return found;
    }
    return std::string();
}

std::string Candidate(const char* dir, const char* base, const char* extension) {
    std::string path = dir != nullptr ? dir : "";
    path += base;
    if (extension != nullptr && extension[0] != '\0') {
        path += '.';
        path += extension;
    }
    return path;
}

// A name with a ".." component climbs out of the directory it is given in.
bool HasParentComponent(const char* name) {
    for (const char* p = name; *p != '\0';) {
        const char* end = std::strchr(p, '/');
        size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
        if (length == 2 && p[0] == '.' && p[1] == '.') return true;
        if (end == nullptr) break;
        p = end + 1;
    }
    return false;
}

// The file at path, every link followed, lies inside dir.
bool ResolvesInside(const char* dir, const std::string& path) {
    char root[PATH_MAX], file[PATH_MAX];
    if (realpath(dir, root) == nullptr || realpath(path.c_str(), file) == nullptr) return false;
    size_t n = std::strlen(root);
    if (n > 0 && root[n - 1] == '/') --n;  // the root directory itself
    return std::strncmp(file, root, n) == 0 && file[n] == '/';
}

// Copies text into out when it fits with its zero; else empties out.
bool CopyIfFits(const std::string& text, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return false;
    if (text.size() + 1 > outSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// The lookup on the path held in a buffer; the path found replaces it. False, buffer unchanged,
// when nothing is found. A path that begins with root is looked up as a name inside root.
bool ResolveInPlace(char* path, size_t pathSize, const char* const* extensions, int count, const char* root) {
    std::string given(path, strnlen(path, pathSize));
    std::string dir;
    if (root != nullptr && root[0] != '\0' && given.compare(0, std::strlen(root), root) == 0) {
        dir = root;
        given.erase(0, dir.size());
    }
    std::vector<char> found(pathSize);
    if (FindResourceFile(dir.c_str(), given.c_str(), extensions, count, found.data(), pathSize) < 0)
        return false;
    std::memcpy(path, found.data(), std::strlen(found.data()) + 1);
    return true;
}

}  // namespace

// ---- file kinds and lookup -------------------------------------------------------------

int FileExists(const char* path) { return OpensAsFile(path) ? 1 : 0; }

int64_t FileSize(const char* path) {
    if (!OpensAsFile(path)) return 0;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    int64_t size = 0;
    if (fseeko(f, 0, SEEK_END) == 0) {
        off_t end = ftello(f);
        if (end > 0) size = int64_t(end);
    }
    std::fclose(f);
    return size;
}

int FindResourceFile(const char* dir, const char* base, const char* const* extensions, int count, char* out,
                     size_t outSize, int after) {
    if (out != nullptr && outSize > 0) out[0] = '\0';
    if (base == nullptr || count <= 0 || out == nullptr || outSize == 0) return -1;
    // A name inside a directory stays there: no climbing out, no link that leads out.
    const bool confined = dir != nullptr && dir[0] != '\0';
    if (confined && HasParentComponent(base)) return -1;
    DirectoryListing listing;
    for (int attempt = std::max(after + 1, 0); attempt < 2 * count; ++attempt) {
        std::string path =
            Candidate(dir, base, extensions != nullptr ? extensions[attempt % count] : nullptr);
        // A path that cannot be held is not found; its case variants have the same length.
        if (path.size() + 1 > outSize) continue;
        std::string found;
        if (attempt < count) {
            if (OpensAsFile(path.c_str())) found = path;
        } else if (confined) {  // the folders inside dir in any case too
            found = FindCaseVariant(dir, path.substr(std::strlen(dir)), true, true, listing);
        } else {
            const size_t slash = path.rfind('/');
            const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
            found = FindCaseVariant(path.substr(0, leaf), path.substr(leaf), false, true, listing);
        }
        if (found.empty() || (confined && !ResolvesInside(dir, found))) continue;
        if (CopyIfFits(found, out, outSize)) return attempt;
    }
    out[0] = '\0';
    return -1;
}

int ResolveResourcePath(char* path, size_t pathSize, const char* root) {
    if (path == nullptr || pathSize == 0) return 0;
    return ResolveInPlace(path, pathSize, nullptr, 1, root) ? 1 : 0;
}

int ResolveImagePath(char* path, size_t pathSize, const char* root) {
    static const char* const kImageCandidates[] = {nullptr, "jpg", "png"};
    if (path == nullptr || pathSize == 0) return 0;
    if (ResolveInPlace(path, pathSize, kImageCandidates, 3, root)) return 1;
    std::string png = std::string(path, strnlen(path, pathSize)) + ".png";
    if (png.size() + 1 <= pathSize) std::memcpy(path, png.c_str(), png.size() + 1);
    return 0;
}

int ProbeFileKind(const char* directory, const char* baseName, char* found, size_t foundSize) {
    static const char* const kProbeExtensions[] = {"gfx", "3ds", "obj", "jpg", "png", "vp", "fp"};
    static const int kProbeKinds[] = {kFileModel, kFileModel,         kFileModel,          kFileImage,
                                      kFileImage, kFileVertexProgram, kFileFragmentProgram};
    static_assert(sizeof(kProbeExtensions) / sizeof(kProbeExtensions[0]) ==
                      sizeof(kProbeKinds) / sizeof(kProbeKinds[0]),
                  "one kind per probed extension");
    if (found != nullptr && foundSize > 0) found[0] = '\0';
    if (baseName == nullptr) return kFileNone;
    char path[kProbePathSize];
    int attempt = FindResourceFile(directory, baseName, kProbeExtensions, 7, path, sizeof path);
    if (attempt < 0) return kFileNone;
    if (found != nullptr) CopyIfFits(path, found, foundSize);
    return kProbeKinds[attempt % 7];
}

// ---- paths and strings ---------------------------------------------------------------------

int DirectoryOfPath(char* destination, const char* path, size_t destinationSize) {
    if (destination == nullptr || destinationSize == 0) return 0;
    if (path == nullptr) {
        destination[0] = '\0';
        return 1;
    }
    size_t length = std::strlen(path);
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr && slash != path) length = size_t(slash - path) + 1;
    int fits = length + 1 <= destinationSize;
    if (!fits) length = destinationSize - 1;
    std::memmove(destination, path, length);
    destination[length] = '\0';
    return fits;
}

int BundleFromDirectory(const char* directory, char* bundlePath, size_t size) {
    if (directory == nullptr || bundlePath == nullptr || size == 0) return 0;
    struct stat st;
    char absolute[PATH_MAX];
    if (stat(directory, &st) != 0 || !S_ISDIR(st.st_mode) || realpath(directory, absolute) == nullptr)
        return 0;
    std::string path = absolute;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return CopyIfFits(path, bundlePath, size) ? 1 : 0;
}

/* Not called by the engine itself. */

void ReplaceExtension(char* path, const char* extension) {
    if (path == nullptr || extension == nullptr) return;
    size_t length = std::strlen(path);
    if (length < 3 || strnlen(extension, 3) < 3) return;
    std::memcpy(path + length - 3, extension, 3);
}

int SplitPath(char* directory, char* path, char* extension, size_t size) {
    if (directory == nullptr || path == nullptr || size == 0) return 0;
    const char* slash = std::strrchr(path, '/');
    const char* point = std::strrchr(path, '.');
    if (slash == nullptr || slash == path) return 0;
    if (point == path) point = nullptr;
    if (point != nullptr && point < slash) point = nullptr;
    if (extension != nullptr && point == nullptr) return 0;
    std::string dir(path, size_t(slash - path) + 1);
    std::string name = point != nullptr ? std::string(slash + 1, size_t(point - slash - 1)) : std::string();
    std::string ext = point != nullptr ? std::string(point) : std::string();
    if (dir.size() + 1 > size || name.size() + 1 > size || ext.size() + 1 > size) return 0;
    std::memcpy(directory, dir.c_str(), dir.size() + 1);
    if (extension != nullptr) std::memcpy(extension, ext.c_str(), ext.size() + 1);
    std::memcpy(path, name.c_str(), name.size() + 1);
    return 1;
}

void RemoveSpaces(char* text) {
    if (text == nullptr) return;
    char* to = text;
    for (const char* from = text; *from != '\0'; ++from)
        if (*from != ' ') *to++ = *from;
    *to = '\0';
}

void CutExtension(char* text) {
    if (text == nullptr) return;
    char* point = std::strrchr(text, '.');
    if (point != nullptr && point != text) *point = '\0';
}

void TrimQuotes(char* text) {
    if (text == nullptr) return;
    auto trimmed = [](char c) { return c == ' ' || c == '"'; };
    size_t start = 0, end = std::strlen(text);
    while (start < end && trimmed(text[start])) ++start;
    while (end > start && trimmed(text[end - 1])) --end;
    std::memmove(text, text + start, end - start);
    text[end - start] = '\0';
}

namespace {

// A new temporary name beside the target, in the target's folder. Random bits; should the
// kernel give none, the process, the time and a count (the exclusive creation decides).
std::string TemporaryName(const std::string& target) {
    static const char kHex[] = "0123456789abcdef";
    static std::atomic<uint64_t> count{0};
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits)) {
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        bits = (uint64_t(getpid()) << 40) ^ (uint64_t(now.tv_sec) << 20) ^ uint64_t(now.tv_nsec) ^
               (count.fetch_add(1) << 52);
    }
    std::string name = target + ".writing-";
    for (int i = 0; i < 16; ++i, bits >>= 4) name += kHex[bits & 15];
    return name;
}

// A name that a write of `target` may have left: target + ".writing-" and 16 hex digits, or
// an older engine's ".writing" to ".writing7".
bool IsTemporaryOf(const std::string& target, const char* entry) {
    const size_t n = target.size();
    if (std::strncmp(entry, target.c_str(), n) != 0 || std::strncmp(entry + n, ".writing", 8) != 0) return false;
    const char* rest = entry + n + 8;
    if (rest[0] == '\0' || (rest[0] >= '1' && rest[0] <= '7' && rest[1] == '\0')) return true;
    if (rest[0] != '-' || std::strlen(rest + 1) != 16) return false;
    return std::strspn(rest + 1, "0123456789abcdef") == 16;
}

}  // namespace

namespace files_private {

// The folder's entry `name` is the file open as fd (not removed or replaced meanwhile).
bool NamesFile(int folder, const char* name, int fd) {
    struct stat named, open;
    return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace files_private

using namespace files_private;

namespace {

// Removes the temporaries of `target` that no run holds (see files.h); the others stay.
void RemoveLeftTemporaries(int folder, const std::string& target) {
    const int listed = dup(folder);
    DIR* d = listed >= 0 ? fdopendir(listed) : nullptr;
    if (d == nullptr) {
        if (listed >= 0) close(listed);
        return;
    }
    std::vector<std::string> left;
    while (dirent* e = readdir(d))
        if (IsTemporaryOf(target, e->d_name)) left.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& name : left) {
        struct stat st;
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesFile(folder, name.c_str(), fd))
            unlinkat(folder, name.c_str(), 0);
        close(fd);
    }
}

}  // namespace

namespace files_private {

bool WriteWhole(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w == 0) errno = EIO;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Closes fd keeping errno.
void CloseKeepingErrno(int fd) {
    const int why = errno;
    close(fd);
    errno = why;
}

// Opens the folder that holds path and answers it, its name for the file in `name`; -1 and
// errno on failure. Within a folder (see files.h) every folder below it is opened one at a
// time without following links.
int OpenTargetFolder(const std::string& path, const std::string& within, std::string* name) {
    const size_t slash = path.rfind('/');
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name->empty() || *name == "." || *name == "..") {
        errno = EISDIR;
        return -1;
    }
    if (within.empty()) {
        const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
        return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    size_t root = within.size();
    while (root > 1 && within[root - 1] == '/') --root;
    if (path.compare(0, root, within, 0, root) != 0 || (within[root - 1] != '/' && path[root] != '/')) {
        errno = EPERM;
        return -1;
    }
    int folder = open(within.substr(0, root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t p = root; folder >= 0 && p < slash;) {
        const size_t end = path.find('/', p);
        const std::string part = path.substr(p, end - p);
        p = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            close(folder);
            errno = EPERM;
            return -1;
        }
        int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (next < 0 && fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            errno = ELOOP;  // O_DIRECTORY may have said ENOTDIR of the link
        CloseKeepingErrno(folder);
        folder = next;
    }
    return folder;
}

}  // namespace files_private

cStagedFile::cStagedFile(cStagedFile&& other) noexcept
    : path(std::move(other.path)),
      temporary(std::move(other.temporary)),
      within(std::move(other.within)),
      fd(other.fd),
      set(other.set) {
    other.temporary.clear();
    other.fd = -1;
}

cStagedFile& cStagedFile::operator=(cStagedFile&& other) noexcept {
    if (this != &other) {
        DiscardFile(this);
        path = std::move(other.path);
        temporary = std::move(other.temporary);
        within = std::move(other.within);
        fd = other.fd;
        set = other.set;
        other.temporary.clear();
        other.fd = -1;
    }
    return *this;
}

cStagedFile::~cStagedFile() { DiscardFile(this); }

namespace {

// Creates a temporary of `name` in the folder, open and locked: its descriptor, its name in
// *temporary; -1 and errno on failure. For a set, each name tried is written down first.
int CreateTemporary(int folder, const std::string& name, mode_t mode, std::string* temporary,
                    const cStagedFile& staged) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        *temporary = TemporaryName(name);
        if (staged.set != nullptr && !staged.set->Record(staged.path, temporary->substr(name.size())))
            return -1;
        const int fd = openat(folder, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Between the creation and the lock another run may take it for left over: then it
        // is that run's to remove, and another name is tried.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            close(fd);
            continue;
        }
        if (!NamesFile(folder, temporary->c_str(), fd)) {
            close(fd);
            continue;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool StageFile(const char* path, const cFilePiece* pieces, size_t count, cStagedFile* staged,
               const char* within) {
    if (staged) DiscardFile(staged);
    if (staged == nullptr || path == nullptr || path[0] == '\0' || (count > 0 && pieces == nullptr)) {
        errno = EINVAL;
        return false;
    }
    staged->path = path;
    staged->within = within ? within : "";
    std::string name;
    const int folder = OpenTargetFolder(staged->path, staged->within, &name);
    if (folder < 0) return false;
    struct stat st;
    const bool old = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (old && S_ISDIR(st.st_mode)) {
        close(folder);
        errno = EISDIR;  // rename would refuse it too, but only once the others are in place
        return false;
    }
    const bool keepMode = old && S_ISREG(st.st_mode);
    RemoveLeftTemporaries(folder, name);
    std::string temporary;
    const int fd = CreateTemporary(folder, name, keepMode ? 0600 : 0666, &temporary, *staged);
    if (fd < 0) {
        CloseKeepingErrno(folder);
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        if (pieces[i].size > 0 && pieces[i].data == nullptr) errno = EINVAL;
        ok = pieces[i].size == 0 || (pieces[i].data != nullptr && WriteWhole(fd, pieces[i].data, pieces[i].size));
    }
    if (ok && keepMode && fchmod(fd, st.st_mode & 0777) != 0) ok = false;
    if (ok && fsync(fd) != 0) ok = false;
    const int why = errno;
    if (ok) {
        staged->temporary = temporary;
        staged->fd = fd;
    } else {
        unlinkat(folder, temporary.c_str(), 0);
        close(fd);
    }
    close(folder);
    errno = why;
    return ok;
}

bool CommitFile(cStagedFile* staged) {
    if (staged == nullptr || staged->temporary.empty()) {
        errno = EINVAL;
        return false;
    }
    std::string name;
    const int folder = OpenTargetFolder(staged->path, staged->within, &name);
    if (folder < 0) {
        const int why = errno;
        DiscardFile(staged);
        errno = why;
        return false;
    }
    const bool ok = renameat(folder, staged->temporary.c_str(), folder, name.c_str()) == 0;
    const int why = errno;
    if (ok)
        fsync(folder);  // the rename itself on disk
    else
        unlinkat(folder, staged->temporary.c_str(), 0);
    close(folder);
    close(staged->fd);  // flushed before: the close has nothing left to report
    staged->fd = -1;
    staged->temporary.clear();
    errno = why;
    return ok;
}

void DiscardFile(cStagedFile* staged) {
    if (staged == nullptr) return;
    const int why = errno;
    if (!staged->temporary.empty()) {
        std::string name;
        const int folder = OpenTargetFolder(staged->path, staged->within, &name);
        if (folder >= 0) {
            unlinkat(folder, staged->temporary.c_str(), 0);
            close(folder);
        }
    }
    if (staged->fd >= 0) close(staged->fd);  // the lock goes with it, after the unlink
    staged->fd = -1;
    staged->temporary.clear();
    errno = why;
}

bool ReplaceFile(const char* path, const cFilePiece* pieces, size_t count, const char* within) {
    cStagedFile staged;
    return StageFile(path, pieces, count, &staged, within) && CommitFile(&staged);
}

void SayNotWritten(const char* path, const char* reason) {
    std::fprintf(stderr, "*** %s was not written: %s ***\n", path, reason);
}

namespace {

// The path that the links at `path` lead to, one after the other (relative ones from the
// folder of the link), where something other than a link is or nothing is yet; false with
// ELOOP after 40 links.
bool FollowLinks(const char* path, std::string* target) {
    std::string at = path;
    for (int links = 0; links <= 40; ++links) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return true;
        }
        char next[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), next, sizeof next - 1);
        if (n < 0) return false;
        next[n] = '\0';
        const size_t slash = at.rfind('/');
        at = next[0] == '/' || slash == std::string::npos ? std::string(next) : at.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

bool WriteNamedFile(const char* path, const void* data, size_t size) {
    if (path == nullptr || path[0] == '\0' || (size > 0 && data == nullptr)) {
        errno = EINVAL;
        return false;
    }
    std::string target;
    if (!FollowLinks(path, &target)) return false;
    struct stat st;
    if (stat(target.c_str(), &st) != 0) return errno == ENOENT && ReplaceFile(target.c_str(), data, size);
    if (S_ISREG(st.st_mode)) return ReplaceFile(target.c_str(), data, size);
    int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteWhole(fd, data, size);
    // A pipe or a terminal has nothing to flush to disk.
    if (ok && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    int why = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    errno = why;
    return ok;
}

bool CheckNamedFileWritable(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return false;
    }
    std::string target;
    if (!FollowLinks(path, &target)) return false;
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        return access(target.c_str(), W_OK) == 0;  // a device or a pipe, written in place
    }
    cStagedFile probe;
    return StageFile(target.c_str(), nullptr, 0, &probe);  // discarded as it goes
}

int DeleteFileIfExists(const char* path) {
    if (!OpensAsFile(path)) return 0;
    return std::remove(path);
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, size_t maxBytes) {
    bytes.clear();
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    // A regular file's size is only a hint (the reads decide); a directory's says nothing.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && uint64_t(st.st_size) <= maxBytes)
        bytes.reserve(size_t(st.st_size));
    bool ok = true;
    uint8_t chunk[16384];
    size_t n;
    while (ok && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (n > maxBytes - bytes.size()) ok = false;
        else bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    if (!ok) std::vector<uint8_t>().swap(bytes);
    return ok;
}

int WriteFile(const char* path, const void* data, size_t length) {
    if (path == nullptr || data == nullptr) return 0;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return 0;
    size_t written = std::fwrite(data, 1, length, f);
    int closed = std::fclose(f);
    return written == length && closed == 0 ? 1 : 0;
}

int RandomFileInFolder(const char* folder, char* destination, size_t destinationSize) {
    if (folder == nullptr || destination == nullptr || destinationSize == 0) return 0;
    DIR* d = opendir(folder);
    if (d == nullptr) return 0;
    std::vector<std::string> names;
    while (names.size() < 1000) {
        dirent* e = readdir(d);
        if (e == nullptr) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    if (names.empty()) return 0;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += names[size_t(std::rand()) % names.size()];
    if (path.size() > 255) return 0;
    return CopyIfFits(path, destination, destinationSize) ? 1 : 0;
}

int CopyPlatformString(const std::string& text, char destination[kPlatformStringSize]) {
    if (destination == nullptr) return 0;
    size_t length = std::min(text.size(), kPlatformStringSize - 1);
    // Never end inside a UTF-8 sequence: step back over continuation bytes of a cut character.
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
    return int(length);
}

int PlatformStringLength(const char* text) {
    if (text == nullptr) return 0;
    int count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        if ((*p & 0xC0) != 0x80) ++count;
    return count;
}
