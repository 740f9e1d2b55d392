// The wall-clock time from a SIGTERM to the program's end, as a user meets
// it (headless, the driver's worker threads as they come): during the bake
// of a 20,000-triangle grid, during the set-up of the largest views the bound
// takes on the tour's court (the weights of 240 million pixels), and while a
// big script is read. Each on a quiet machine (busy:0) and with a busy loop
// on every core beside it (busy:1). The tests judge these stops on the
// program's CPU time; here is what the wall clock shows. Each iteration is
// one run: its time is the stop's (manual time), cpu_s the program's CPU
// seconds over the same span.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>

#include "effects/bake_bundle.h"
#include "effects/grid_mesh.h"
#include "shell/big_script.h"
#include "support/headless.h"

namespace {

enum Stop { kGridBake, kCourtSetUp, kScriptRead };

struct Fixture {
    std::unique_ptr<TestBundle> bundle;
    std::unique_ptr<effectstest::Court> court;
    std::vector<std::string> args;
    ProcessCondition ready;
};

void Prepare(Stop stop, Fixture* f) {
    const std::vector<std::string> headless = {"--headless", "--size", "160x120", "--until-done", "--frames",
                                               "100000000"};
    const auto cue = [](const char* text) {
        return [text](int, const std::string& err) { return err.find(text) != std::string::npos; };
    };
    switch (stop) {
        case kGridBake:
            f->bundle.reset(new TestBundle{
                {"grid.obj", effectstest::GridObj(101, 0.5f)},
                {"script.txt",
                 "g = load(\"grid\");\nobject g lighted(1);\nobject g active(1);\nnew cRadiosity;\n"
                 "radio lmsize(512);\nradio polydiv(2);\nradio calc;\ndelete cRadio;\n"}});
            f->args = headless;
            f->args.push_back(f->bundle->bundlePath);
            f->ready = cue("radio: ");
            break;
        case kCourtSetUp:
            f->court.reset(new effectstest::Court(true));
            f->court->Script("radio scrsize(15500);\n");
            f->args = f->court->Args();
            f->ready = cue(" samples, ");
            break;
        case kScriptRead: {
            f->bundle.reset(new TestBundle{{"script.txt", BigScript()}});
            f->args = {"--headless", "--size", "64x48", f->bundle->bundlePath};
            const std::string script =
                std::filesystem::canonical(f->bundle->resourceDir + "script.txt").string();
            f->ready = [script](int pid, const std::string&) { return ReadingFile(pid, script); };
            break;
        }
    }
}

void BM_StopAfterSignal(benchmark::State& state) {
    Fixture f;
    Prepare(Stop(state.range(0)), &f);
    std::unique_ptr<BusyCores> busy(state.range(1) ? new BusyCores : nullptr);
    double cpu = 0;
    for (auto _ : state) {
        const ProcessResult r =
            RunExecutableWhen(f.args, f.ready, [](int pid) { kill(pid, SIGTERM); }, 300);
        if (r.timedOut || r.stopSeconds < 0 || r.status != 0) {
            state.SkipWithError("the stage was not reached, or the program did not end well");
            break;
        }
        state.SetIterationTime(r.stopSeconds);
        cpu += r.stopCpuSeconds;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StopAfterSignal)
    ->ArgsProduct({{kGridBake, kCourtSetUp, kScriptRead}, {0, 1}})
    ->ArgNames({"stop", "busy"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
