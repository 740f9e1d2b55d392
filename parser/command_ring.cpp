// Command ring: record hand-over between the script task and the render thread.
#include "parser/command_ring.h"

#include <chrono>
#include <cstring>

#include "parser/tree.h"  // ScriptInteger

void ScriptCommand::SetName(const char* word) {
    // Zeroing the whole field first leaves no characters of an earlier name and keeps the copy
    // terminated.
    std::memset(name, 0, sizeof name);
    if (!word) return;
    size_t n = std::strlen(word);
    // A 30-character word keeps its first 22 characters.
    if (n > kCommandWordSize - 1) n = kCommandWordSize - 1;  // longer names are cut
    std::memcpy(name, word, n);
}

void cStopSignal::Raise() {
    {
        // Setting the flag under the mutex keeps a Sleep between its predicate check and its wait
        // from missing the notify.
        std::lock_guard<std::mutex> lock(mutex);
        flag.store(true, std::memory_order_release);
    }
    wake.notify_all();
}

void cStopSignal::Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    flag.store(false, std::memory_order_release);
}

bool cStopSignal::Sleep(int32_t ms) {
    using namespace std::chrono;
    if (ms == 0) return !Raised();  // the deadline has passed: no clock, lock or wait
    // A deadline, not a relative sleep; negative counts are microseconds.
    auto deadline =
        steady_clock::now() + (ms >= 0 ? duration_cast<steady_clock::duration>(milliseconds(ms))
                                       : duration_cast<steady_clock::duration>(microseconds(-int64_t(ms))));
    std::unique_lock<std::mutex> lock(mutex);
    // With a predicate, wait_until answers the flag's value, so the negation is false on a stop
    // and true once the deadline passes; ms = -500 waits 500 microseconds.
    return !wake.wait_until(lock, deadline, [this] { return flag.load(std::memory_order_acquire); });
}

void CommandRing::Reset() {
    for (ScriptCommand& s : slots) {
        std::memset(s.name, 0, sizeof s.name);
        for (float& a : s.args) a = 0;
        s.kind.store(kCmdFree, std::memory_order_release);
    }
    writeIndex = 0;
    readIndex = 0;
    stop.Clear();
}

int32_t CommandRing::Post(const ScriptCommand& record, bool wait) {
    ScriptCommand& slot = slots[writeIndex];
    // The slot is still busy when the render thread has not yet executed the record from a full
    // lap earlier; a stop returns 0 with writeIndex unchanged.
    while (slot.kind.load(std::memory_order_acquire) != kCmdFree)
        if (!stop.Sleep(kCommandPollMs)) return 0;
    std::memcpy(slot.name, record.name, sizeof slot.name);
    slot.name[kCommandWordSize - 1] = 0;  // the render thread reads it as a C string
    std::memcpy(slot.args, record.args, sizeof slot.args);
    // Storing the kind last with release makes the name and args visible to the render thread's
    // acquire load.
    slot.kind.store(record.kind.load(std::memory_order_relaxed), std::memory_order_release);
    int32_t answer = 0;
    if (wait) {
        // Waits for Complete to free the slot; the acquire load makes the answer in args[0]
        // visible. A stop returns 0 without advancing writeIndex.
        while (slot.kind.load(std::memory_order_acquire) != kCmdFree)
            if (!stop.Sleep(kCommandPollMs)) return 0;
        answer = ScriptInteger(slot.args[0]);
    }
    writeIndex = (writeIndex + 1) % kCommandRingSize;
    return answer;
}

ScriptCommand* CommandRing::Front() {
    ScriptCommand& slot = slots[readIndex];
    return slot.kind.load(std::memory_order_acquire) != kCmdFree ? &slot : nullptr;
}

void CommandRing::Complete(float answer) {
    ScriptCommand& slot = slots[readIndex];
    // The answer is written before the kind is freed, so a waiting Post reads it after its acquire
    // load.
    slot.args[0] = answer;
    slot.kind.store(kCmdFree, std::memory_order_release);
    readIndex = (readIndex + 1) % kCommandRingSize;
}

int CommandRing::PendingCount() {
    int n = 0;
    // Counting stops at the first free slot, so busy slots beyond a free one are not counted.
    while (n < kCommandRingSize &&
           slots[(readIndex + n) % kCommandRingSize].kind.load(std::memory_order_acquire) != kCmdFree)
        n++;
    return n;
}

bool CommandRing::Empty() const {
    // Every slot is checked, not only the one at readIndex.
    for (const ScriptCommand& s : slots)
        if (s.kind.load(std::memory_order_acquire) != kCmdFree) return false;
    return true;
}
