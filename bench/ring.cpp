// Command ring throughput: commands per second from post to execution, with
// the drain running flat out and with the frame's 10 ms drain rhythm (the
// design's ceiling: 100 commands per 10 ms drain).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "parser/command_ring.h"

namespace {

void FillRecord(ScriptCommand& r, uint8_t kind) {
    r.SetName("position");
    r.args[0] = 1;
    r.kind.store(kind, std::memory_order_relaxed);
}

// Poster on its own thread; this thread drains, every `drainEveryMs` (0: as
// fast as it can), at most the commands pending when each drain begins.
void RunRing(benchmark::State& state, int drainEveryMs) {
    const int perIteration = int(state.range(0));
    for (auto _ : state) {
        CommandRing ring;
        ring.Reset();
        std::thread poster([&] {
            ScriptCommand r;
            FillRecord(r, kCmdScene);
            for (int i = 0; i < perIteration; i++) ring.Post(r, false);
        });
        int done = 0;
        auto next = std::chrono::steady_clock::now();
        while (done < perIteration) {
            if (drainEveryMs) {
                std::this_thread::sleep_until(next);
                next += std::chrono::milliseconds(drainEveryMs);
            }
            for (int n = ring.PendingCount(); n > 0; n--) {
                benchmark::DoNotOptimize(ring.Front()->args[0]);
                ring.Complete(0);
                done++;
            }
        }
        poster.join();
    }
    state.SetItemsProcessed(state.iterations() * perIteration);
}

void BM_RingPostToExecute(benchmark::State& state) { RunRing(state, 0); }
BENCHMARK(BM_RingPostToExecute)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RingWithTenMsDrain(benchmark::State& state) { RunRing(state, 10); }
BENCHMARK(BM_RingWithTenMsDrain)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A request's round trip: post with wait while the other side drains at once;
// bounded by the poster's 10 ms polling step.
void BM_RingRequestRoundTrip(benchmark::State& state) {
    CommandRing ring;
    ring.Reset();
    std::atomic<bool> quit{false};
    std::thread drain([&] {
        while (!quit.load()) {
            if (ScriptCommand* s = ring.Front())
                ring.Complete(s->args[0] + 1);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    ScriptCommand r;
    FillRecord(r, kCmdStatus);
    for (auto _ : state) benchmark::DoNotOptimize(ring.Post(r, true));
    quit.store(true);
    drain.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingRequestRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
