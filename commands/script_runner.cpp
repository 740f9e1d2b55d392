// Script runner: the parse, the script task and the drain of the command ring.
//
// The drain is the render thread's half of the ring protocol (command_ring.h):
// it counts the busy slots when it begins and executes at most that many, so a
// script that posts without pause cannot keep the frame from drawing. A
// command that is not recognised stops draining for good and leaves its slot
// busy; a command that retired this runner ("cleanup", delete "all") ends the
// drain at once. A request (load, new, delete, status) is answered only in a
// pass that draws a frame: while the limiter holds frames back the drain stops
// before it, so each request waits for a frame under "wantfps" too. While a
// bake gathers over frames nothing is drained, so the commands after its
// "calc" run once it has ended.
#include "commands/script_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "effects/radio.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "parser/evaluator.h"

namespace {

// The causes of a parse error that its line on standard output does not name,
// one line each on standard error.
void SayWhatTheMessagesLeaveOut(const char* fileName, const ScriptFrontEnd& f) {
    if (f.byteOrderMark)
        std::fprintf(stderr,
                     "morvane: %s begins with a UTF-8 byte-order mark: a script must be saved without one\n",
                     fileName);
    if (f.tooLarge)
        std::fprintf(stderr, "morvane: %s is too large: its syntax tree would pass %zu MB\n", fileName,
                     kMaxTreeBytes >> 20);
    if (!f.refusedArray.empty()) {
        if (f.refusedArraySize < 0 || f.refusedArraySize > kMaxArraySize)
            std::fprintf(stderr, "morvane: %s is too large: its array %s would pass %d elements\n", fileName,
                         f.refusedArray.c_str(), int(kMaxArraySize));
        else
            std::fprintf(
                stderr,
                "morvane: %s is too large: the memory for its array %s of %d elements cannot be had\n",
                fileName, f.refusedArray.c_str(), int(f.refusedArraySize));
    }
    if (f.nestingLine)
        std::fprintf(stderr,
                     "morvane: %s nests too deeply at line %d: its open constructs pass the parser's %d "
                     "stack entries\n",
                     fileName, int(f.nestingLine), int(kMaxParseDepth));
    if (f.carriageReturnLine)
        std::fprintf(stderr,
                     "morvane: %s has a carriage return at line %d: a script must use newline line ends\n",
                     fileName, int(f.carriageReturnLine));
    std::fflush(stderr);
}

// Why the entry at path, which the lookup did not take as a readable file,
// cannot be read: the system's error (a link that leads nowhere or in a loop,
// a folder, no permission); 0 when nothing is there.
int UnreadableError(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    if (stat(path, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

void SayCannotBeRead(const char* path, int error) {
    std::fprintf(stderr, "morvane: %s cannot be read: %s: the scene stays empty\n", path, std::strerror(error));
    std::fflush(stderr);
}

}  // namespace

cScriptRunner::cScriptRunner(cEngine* owner, const char* fileName) : engine(owner) {
    running = 0;
    ring.Reset();
    interval = 10;
    nextTick = engine->now + 10;
    task = nullptr;
    std::srand(unsigned(std::time(nullptr)));

    // Found as any resource is, with the letter-case fallback; missing or unreadable: idle,
    // as an empty script, said on stderr.
    static const char* const kAsNamed[] = {""};
    char path[256];
    if (!fileName) return;
    if (FindResourceFile(engine->resourceDir, fileName, kAsNamed, 1, path, sizeof path) < 0) {
        // There under its own name, but not a file that opens: said as unreadable.
        const int n = std::snprintf(path, sizeof path, "%s%s", engine->resourceDir, fileName);
        if (const int error = n > 0 && size_t(n) < sizeof path ? UnreadableError(path) : 0) {
            SayCannotBeRead(path, error);
            return;
        }
        std::fprintf(stderr, "morvane: no %s found in %s: the scene stays empty\n", fileName, engine->resourceDir);
        std::fflush(stderr);
        return;
    }
    FILE* file = std::fopen(path, "r");
    if (!file) {
        SayCannotBeRead(path, errno);
        return;
    }
    frontEnd.stopCheck = engine->stopFn;
    frontEnd.ParseStream(file);  // closes the file
    if (frontEnd.result == kParseStopped) return;  // idle: the run ends
    SayWhatTheMessagesLeaveOut(fileName, frontEnd);
    if (!frontEnd.Succeeded() || !frontEnd.scriptProgram) {
        failed = true;
        return;
    }

    cScriptTask* t = new cScriptTask;
    if (t->Start(frontEnd.scriptProgram, &ring)) {
        task = t;
        running = 1;
    } else {
        std::fprintf(stderr, "morvane: the script task cannot start: %s (its stack: %zu KB)\n",
                     std::strerror(t->startError), kScriptStackBytes / 1024);
        std::fflush(stderr);
        failed = true;
        delete t;
    }
}

cScriptRunner::~cScriptRunner() {
    if (deletedFlag) *deletedFlag = true;
    Stop();
}

void cScriptRunner::Stop() {
    running = 0;
    if (task) {
        task->Stop();
        delete task;
        task = nullptr;
    }
}

namespace {

// A bake spans frames: the commands after its "calc" wait until it has ended.
bool BakeHolds(const cEngine* e) {
    const cRadio* r = e->radio;
    return r && r->Baking();
}

}  // namespace

bool cScriptRunner::Done() const {
    if (BakeHolds(engine)) return false;
    if (!running) return true;
    return !task || (task->Ended() && ring.Empty());
}

bool cScriptRunner::RunPendingCommands() {
    if (engine->now < nextTick || BakeHolds(engine)) return false;
    nextTick = engine->now + interval;
    cEngine* owner = engine;
    bool deleted = false;
    deletedFlag = &deleted;
    for (int pending = ring.PendingCount(); pending > 0; pending--) {
        ScriptCommand* slot = ring.Front();
        if (!slot) break;
        const uint8_t kind = slot->kind.load(std::memory_order_relaxed);
        // A request is answered in a pass that draws a frame.
        if (kind >= kCmdLoad && owner->FrameHeldBack()) break;
        int64_t answer = 0;
        owner->commandWaits = 0;
        if (slot->name[0]) {
            if (Dispatch(this, kind, slot->name, &answer, slot->args[0], slot->args[1], slot->args[2],
                         slot->args[3], slot->args[4]) == 1) {
                deletedFlag = nullptr;
                running = 0;
                failed = true;
                std::printf("script error\nunrecognized command: <%s>\n", slot->name);
                std::fflush(stdout);
                return false;
            }
        }
        if (deleted) return true;   // the command deleted this runner
        if (owner->commandWaits) {  // its answer needs a frame: asked again next drain
            owner->commandWaits = 0;
            break;
        }
        ring.Complete(float(answer));
        if (owner->scriptRunner != this) break;  // retired: freed once the drain returns
        if (BakeHolds(owner)) break;             // "calc" began a bake
    }
    deletedFlag = nullptr;
    return true;
}

// The shell's --until-done query, asked before each pass. The first time the
// runner is done it still answers 0, so one more pass draws a frame: a script
// that never ran (missing, or a parse error) still shows the empty scene, and
// the last commands' frame is drawn. A pass that the limiter held back drew
// nothing, so the answer stays 0 until a pass draws. Without a runner
// ("cleanup" deleted it inside a drawn frame) the answer is 1 at once.
int cEngine::ScriptDone() {
    cScriptRunner* r = scriptRunner;
    if (!r) return 1;
    if (!r->Done()) return 0;
    if (!r->doneReported) {
        r->doneReported = true;
        return 0;
    }
    return lastPassHeld ? 0 : 1;
}

int cEngine::ScriptFailed() {
    cScriptRunner* r = scriptRunner;
    return r && r->failed ? 1 : 0;
}

/* Not called by the engine itself. */

void cScriptRunner::SetRunning(int flag) {
    running = uint8_t(flag != 0);
    engine->SetFramersPlaying(running);
}
