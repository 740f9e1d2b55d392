// Command ring: the only data the script task and the render thread share.
//
// 100 fixed 44-byte records in a circle. The script task fills the slot at
// writeIndex: word and values first, the kind byte last with release order,
// so a slot turns busy only once it is complete. The render thread reads a
// slot's kind first with acquire order, executes it, stores the answer in
// args[0] and frees the slot by writing kind = kCmdFree last, again with
// release; a poster that waits for the answer reads the kind with acquire
// before it reads args[0]. writeIndex belongs to the script task, readIndex
// to the render thread; both are reset only before the task starts.
//
// Every wait of the poster (ring full, answer pending) is a 10 ms sleep on the
// ring's stop signal, so a stop request wakes it at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// ScriptCommand::kind values.
enum CommandKind : uint8_t {
    kCmdScene = 0,
    kCmdObject = 1,
    kCmdTexgfx = 2,
    kCmdWater = 3,
    kCmdParticle = 4,
    kCmdFlare = 5,
    kCmdLight = 6,
    kCmdSkybox = 7,
    kCmdFramer = 8,
    kCmdDeform = 9,
    kCmdRadio = 10,
    kCmdBloom = 11,
    kCmdBlur = 12,
    kCmdShadow = 13,
    kCmdCSG = 14,
    kCmdFluide = 15,
    kCmdGlow = 16,
    kCmdLoad = 50,
    kCmdDelete = 51,
    kCmdNew = 52,
    kCmdStatus = 53,
    kCmdFree = 99,  // the character 'c': free slot, or executed
};

enum {
    kCommandWordSize = 23,  // 22 characters and the terminating zero
    kCommandRingSize = 100,
    kCommandPollMs = 10,  // poster's polling step
};

// One command record. The kind byte is the hand-over flag (see above).
struct ScriptCommand {
    std::atomic<uint8_t> kind{kCmdFree};
    char name[kCommandWordSize] = {0};  // command, class or query word, or file base name
    float args[5] = {0, 0, 0, 0, 0};    // values; args[0] carries the answer back

    // Copies at most 22 characters of `word` into name, always terminated.
    void SetName(const char* word);
};
static_assert(sizeof(ScriptCommand) == 44, "a command record is 44 bytes");
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the kind byte must be a plain byte");

// A stop request that every sleep of the script task waits on.
class cStopSignal {
public:
    void Raise();
    void Clear();
    bool Raised() const { return flag.load(std::memory_order_acquire); }
    // Blocks until the deadline now + ms (a negative count is that many
    // microseconds; 0 returns at once); answers false when a stop request cut
    // it short, or for 0 when one is raised.
    bool Sleep(int32_t ms);

private:
    std::atomic<bool> flag{false};
    std::mutex mutex;
    std::condition_variable wake;
};

struct CommandRing {
    ScriptCommand slots[kCommandRingSize];
    int32_t writeIndex = 0;  // script task only
    int32_t readIndex = 0;   // render thread only
    cStopSignal stop;

    // Every slot free, both indices 0, stop cleared. Only while no task runs.
    void Reset();

    // Script task: copies `record` (its name, args and kind) into the next
    // slot, sleeping in 10 ms steps while that slot is busy. With `wait`, sleeps
    // in 10 ms steps until the render thread has executed it and answers the
    // integer of its first value; else answers 0 at once. A stop request ends
    // every wait: the record is then dropped and the answer is 0.
    int32_t Post(const ScriptCommand& record, bool wait);

    // Render thread: the slot at readIndex when it is busy, else nullptr.
    ScriptCommand* Front();
    // Render thread: answer into the front slot, free it, advance readIndex.
    void Complete(float answer);
    // Render thread: busy slots from readIndex on, at most the ring's size.
    int PendingCount();
    // Any thread: no slot is busy.
    bool Empty() const;
};
