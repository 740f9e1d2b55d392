// File and path utilities shared by the engine, the readers and the effects.
//
// Stateless free functions.
//
// Finding files. A name given by a script or a model is looked up by ONE rule, held by
// FindResourceFile (every reader, texture load and program load goes through it or through
// one of the wrappers below):
//   1. every candidate path is tried under its exact spelling, in the order given;
//   2. only then each candidate, in the same order, under another letter case of its last
//      path component (the file name) and, for a name looked up inside a directory, of the
//      folders the name gives below it (the directory itself is never case-folded). A folder
//      spelled as given comes before the others; one found in another case must be a real
//      folder, not a link. When several names match, the one that sorts first (strcmp) is
//      taken, folder by folder.
// A name looked up inside a directory (a non-empty dir below) stays inside it: a name with a
// ".." component, or a file that resolves outside the directory once every link is followed,
// is not found; the case fallback never widens this.
// Only a regular file counts (a directory or a FIFO never does). A path that does not fit
// the caller's buffer is simply not found. The path written out is the file actually found:
// read that one and, when the file is rewritten (a .gfx update), replace that one.
//
//   exact name only .............. FileExists(path)            (no case fallback)
//   one name with the fallback ... ResolveResourcePath(path, size)
//   image by name ................ ResolveImagePath(path, size): P, P.jpg, P.png, then the
//                                  same three under another case
//   the script's `load` probe .... ProbeFileKind(dir, base, found, foundSize)
//   model formats with retry ..... FindResourceFile(dir, base, {"gfx","3ds","obj"}, 3, ...,
//                                  after) — call again with after = last answer to go on
//                                  when a reader refuses the file found.
//
// Plain C++ throughout: numbers and pixel operations are in pixels.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Vec3;

// ---- file kinds and lookup -------------------------------------------------------------

// Answer of ProbeFileKind.
enum FileKind {
    kFileModel = 0,            // .gfx, .3ds or .obj
    kFileImage = 1,            // .jpg or .png
    kFileVertexProgram = 2,    // .vp
    kFileFragmentProgram = 3,  // .fp
    kFileNone = 4,
};

// Size of the probe's path buffer: directory, name and ".xxx" must fit with the zero.
constexpr size_t kProbePathSize = 256;

// 1 when path names a regular file (not a directory, FIFO or device) that opens for reading,
// else 0. Exact name only.
int FileExists(const char* path);

// Size in bytes of the file; 0 when it does not open or is not a regular file.
int64_t FileSize(const char* path);

// The lookup rule above. Candidate k is dir + base + "." + extensions[k], or dir + base itself
// when extensions[k] is null or "". Attempts are numbered: 0..count-1 exact, count..2*count-1
// the case fallback of the same candidates. Tries the attempts after `after` (-1 = from the
// start) and answers the number of the first that finds a file, writing its path to out;
// -1 when none does (out is then left empty when outSize > 0). The candidate is answer % count.
int FindResourceFile(const char* dir, const char* base, const char* const* extensions, int count, char* out,
                     size_t outSize, int after = -1);

// One path with the case fallback: when `path` (zero-terminated, in a buffer of pathSize
// bytes) is not found exactly, a file whose name differs only in case is looked for. On
// success the buffer holds the path found and the answer is 1; else 0, buffer unchanged.
// A path that begins with root (a directory ending in '/') is confined to root.
int ResolveResourcePath(char* path, size_t pathSize, const char* root = nullptr);

// The image reader's candidates: P, P.jpg, P.png exact, then the same with the fallback.
// On success the buffer holds the path found and the answer is 1. On failure the answer is 0
// and the buffer holds P.png (as the reader leaves it) when that fits, else P. Confined to
// root as ResolveResourcePath.
int ResolveImagePath(char* path, size_t pathSize, const char* root = nullptr);

// FileKind of base name N in directory D: N.gfx, N.3ds, N.obj (model), N.jpg, N.png (image),
// N.vp, N.fp exact in this order, then the same order with the case fallback. The first file
// found decides. A path that does not fit kProbePathSize is not found. When `found` is given,
// the path of the file found is written there (empty string for kFileNone).
int ProbeFileKind(const char* directory, const char* baseName, char* found = nullptr, size_t foundSize = 0);

// ---- writing files ---------------------------------------------------------------------

// Every file the engine writes into a bundle (models, lightmaps, the screen grab) is written
// by ReplaceFile, so that the file at the path is always either the old one, whole, or the
// whole new one, and nothing planted there is written through.
//
// The bytes go to a new file beside the target, created exclusively (O_CREAT | O_EXCL |
// O_NOFOLLOW: no link is followed and nothing that exists is opened) under a name of its own,
// path + ".writing-" and 16 random hex digits, so that two runs writing the same file never
// meet; it is flushed to disk (fsync) and renamed over the target, which replaces a link at
// the path instead of writing through it. An old regular file's permission bits (the low
// 0777) pass to the new one; a new file gets 0666 less the umask.
//
// The run that writes a temporary holds an exclusive flock(2) on it until it is committed or
// discarded, so a temporary that no one holds was left by a run that was killed (or by an
// older engine, under ".writing" to ".writing7"): each write of a file first removes those of
// its own name, and leaves alone the ones another run holds, links and anything that is not a
// regular file. Where the file system has no flock, nothing is taken for left over.
//
// A folder at the path is not replaced (EISDIR). On any failure the temporary goes, the old
// file stays as it was, errno says why and the answer is false.
//
// With `within` (a folder, the bundle), the file goes only into a real folder of it: the path
// must begin with within + '/' and hold no ".." component, and every folder below `within`
// on its way is opened without following a link, so a folder that is a link (a bundle's
// Contents/Resources leading elsewhere) refuses the write with ELOOP; a path outside gives
// EPERM. `within` itself is taken as it stands; null or "" confines nothing.

// One piece of the new file's contents; the pieces are written in order.
struct cFilePiece {
    const void* data;
    size_t size;
};

bool ReplaceFile(const char* path, const cFilePiece* pieces, size_t count, const char* within = nullptr);
inline bool ReplaceFile(const char* path, const void* data, size_t size, const char* within = nullptr) {
    const cFilePiece piece = {data, size};
    return ReplaceFile(path, &piece, 1, within);
}

// ReplaceFile in two steps, for files that change together: each is staged (its temporary
// written and flushed beside it), and only once every one is staged are they committed
// (renamed into place); a failure before that discards them all and every old file stays.
// A staged file not committed is discarded when it goes. A file staged for a cFileSet (set)
// has its temporary written down in the set's journal before it is made.
struct cFileSet;
struct cStagedFile {
    std::string path;       // the target
    std::string temporary;  // its temporary, written; empty when there is none
    std::string within;     // the confinement it was staged under
    int fd = -1;            // the temporary, open and locked until commit or discard
    cFileSet* set = nullptr;  // the set whose journal lists it, or none
    cStagedFile() = default;
    cStagedFile(cStagedFile&& other) noexcept;
    cStagedFile& operator=(cStagedFile&& other) noexcept;
    ~cStagedFile();
};
bool StageFile(const char* path, const cFilePiece* pieces, size_t count, cStagedFile* staged,
               const char* within = nullptr);
// Renames the temporary over the target (the same confinement walked again); on failure
// the temporary goes, errno says why.
bool CommitFile(cStagedFile* staged);
void DiscardFile(cStagedFile* staged);

// ---- sets of files put in place together ------------------------------------------------
//
// A set of files that change together (a bake's lightmaps and models) goes into a folder so
// that, once the next run has started, the folder holds the whole old set or the whole new
// one, whatever point a run was killed at or the power cut. The set writes down what it does
// in a journal in the folder, under a hidden name that no script's name reaches:
//
//   1. The set's first Add takes an exclusive flock(2) on the folder (held to the set's end,
//      waiting while another run holds it), finishes a set that a stopped run left there
//      (FinishLeftFileSet), and creates ".morvane-journal.staging" (exclusively, no link
//      followed; flushed, and the folder with it) with its first line, "morvane journal 1".
//      So runs putting sets into one folder do it one after the other, and the set of the
//      run that lands last stands whole.
//   2. Each file staged for the set (StageFile with cStagedFile::set) adds its line, flushed,
//      before its temporary is made: "<temporary> -> <target>", names relative to the folder,
//      the temporary being the target's name, ".writing-" and 16 hex digits. When a target
//      is staged again, its last line counts.
//   3. Decide renames the staging journal to ".morvane-journal" (the folder flushed): from
//      here on the set goes in whole. The files are then committed in the order of their
//      lines, and the set's end removes the journal (after discarding what is left).
//
// What a stopped run left is found by its journal, under the same lock, so a journal whose
// run still puts its set in place (it holds the lock) is waited for, never touched:
//   - ".morvane-journal": the set is finished. Renames follow the lines, so the temporaries
//     still there are those not yet renamed: each is renamed over its target, in order. One
//     that is gone after one still there was removed by something else: its target stays as
//     it is, and standard error says so.
//   - ".morvane-journal.staging": the set was not decided: the temporaries it lists go (its
//     last line may be cut, its temporary then not made) and every old file stays.
// Either way the journal goes and standard error says what was done. A journal that does not
// parse, or whose names lead out of the folder or through a link, or to a temporary that is
// not a regular file or that a run holds, renames and removes nothing but the journal itself
// (a folder at its name stays), and standard error says so in one line. Where the file system
// has no flock the journal's run is taken as stopped. A process puts one set at a time (a
// second would wait for the first one's lock).
struct cFileSet {
    std::string folder;              // the set's folder, with its trailing '/'
    std::string within;              // its confinement (ReplaceFile's `within`)
    int folderFd = -1;               // the folder, open and locked from the first Add to the end
    int journalFd = -1;              // the staging journal, open for its lines
    bool decided = false;            // the staging journal was renamed to the journal
    bool broken = false;             // a line was not written: nothing more is staged or decided
    std::vector<cStagedFile> files;  // in the order of their last lines
    cFileSet(const char* folder, const char* within);
    ~cFileSet();  // discards what was not committed, then removes the journal and unlocks
    cFileSet(const cFileSet&) = delete;
    cFileSet& operator=(const cFileSet&) = delete;
    // The entry to stage the file at path into (StageFile, then CommitFile in order), an
    // earlier entry of the same path discarded. The first begins the set; when that fails the
    // answer is null, errno says why and *notWritten names the file not written: the journal,
    // or path itself when the folder does not open.
    cStagedFile* Add(const std::string& path, std::string* notWritten);
    // The set goes in whole from here on: false with errno (nothing put in place) when not.
    bool Decide();
    // StageFile's line for a temporary of target (a path in the folder) named by target's own
    // name followed by `suffix`; false with errno when it is not written.
    bool Record(const std::string& target, const std::string& suffix);
    std::string JournalPath(bool staging) const;
};

// Finishes or undoes the set that a stopped run left in folder (within as there), as above.
// Nothing but two lstat calls when there is no journal.
void FinishLeftFileSet(const char* folder, const char* within);

// The line on standard error for a file that the engine could not write:
// "*** <path> was not written: <reason> ***".
void SayNotWritten(const char* path, const char* reason);

// A file that the user names (the command line's grab, outside any bundle). Links at the
// path are followed to the file they lead to, also when nothing is there yet (a dangling
// link): the links stay links. A regular file, or a name where nothing is yet, is written by
// ReplaceFile: the file is the old one or the whole new one. Anything else that is there (a
// device, a pipe) is opened and written in place, and each write, the flush to disk and the
// close are checked. False with errno on any failure.
bool WriteNamedFile(const char* path, const void* data, size_t size);
// Whether WriteNamedFile(path) can be done, asked before there is anything to write: the
// links are followed as there; where a file is to be replaced, a temporary is made beside
// it and removed again (the folder exists and takes new files); a device or a pipe must be
// writable. Nothing at the path changes. False with errno when it cannot.
bool CheckNamedFileWritable(const char* path);

// ---- paths and strings ---------------------------------------------------------------------

// Copies path and cuts it right after its last '/' (the slash stays); a path whose only slash
// is its first character, or that has none, is copied whole. Never writes more than
// destinationSize bytes (always zero-terminated); answers 0 when the result had to be cut.
int DirectoryOfPath(char* destination, const char* path, size_t destinationSize);
template <size_t N>
inline int DirectoryOfPath(char (&destination)[N], const char* path) {
    return DirectoryOfPath(destination, path, N);
}

// The bundle path of a directory: absolute, links resolved, without a trailing slash (the
// form the engine is given). 1 done; 0 when it is not a directory or the path does not fit
// size bytes.
int BundleFromDirectory(const char* directory, char* bundlePath, size_t size);

/* Not called by the engine itself. */

// Overwrites the last three characters of path with the three of `extension`; nothing when
// either is null or path is shorter than three characters.
void ReplaceExtension(char* path, const char* extension);

// Splits path at its last '/' and last '.' (neither counted at index 0). Writes the directory
// with its trailing slash to `directory` and, when `extension` is given, the extension with
// its point; path is replaced by the part between. Answers 0 (nothing written) without a slash,
// or without a point when an extension is asked for; 1 otherwise. Each output buffer is
// `size` bytes; a part that does not fit answers 0.
int SplitPath(char* directory, char* path, char* extension, size_t size);

// Removes every space, in place.
void RemoveSpaces(char* text);
// Cuts the string at its last '.' (a point at index 0 does not count).
void CutExtension(char* text);
// Removes leading and trailing spaces and double quotes, in place.
void TrimQuotes(char* text);

// Removes the file when it opens for reading: answers remove()'s result (0 done); 0 when the
// file does not open.
int DeleteFileIfExists(const char* path);
// The whole file into bytes: true when it opened and was read to its end; false, with bytes
// empty, when it does not open, cannot be read or holds more than maxBytes bytes.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, size_t maxBytes = SIZE_MAX);
// Writes length bytes to path ("wb"): 1 done, 0 when it cannot be created or data is null.
int WriteFile(const char* path, const void* data, size_t length);
// Picks one entry of a flat folder listing (at most 1000 entries, "." and ".." skipped) with
// rand() % count and writes folder + "/" + name (or folder + name when it ends in '/') to
// destination (at most destinationSize bytes, and at most 255 characters). 1 done; 0 when the
// folder does not open, is empty or the path does not fit.
int RandomFileInFolder(const char* folder, char* destination, size_t destinationSize);

// Strings as the system hands them on: UTF-8 in 255-byte buffers.
constexpr size_t kPlatformStringSize = 255;
// Copies text into destination, cut to 254 bytes at a whole character; answers the length.
int CopyPlatformString(const std::string& text, char destination[kPlatformStringSize]);
// Characters of a UTF-8 string (every byte that does not continue a sequence counts one).
int PlatformStringLength(const char* text);
