// Resource lookups: an exact hit, a case-variant hit and a miss (every candidate exact, then
// every candidate under another case) in resource folders of growing size.
#include "engine/files.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A folder of n files "file<k>.jpg" plus "Ship.GFX" and "hull.obj", made once per size.
// The folders made, removed when the program ends.
struct Folders {
    std::vector<std::pair<int, std::string>> made;
    ~Folders() {
        for (const auto& entry : made) std::system(("rm -rf '" + entry.second + "'").c_str());
    }
};

const std::string& Folder(int n) {
    static Folders folders;
    auto& made = folders.made;
    for (const auto& [size, path] : made)
        if (size == n) return path;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/morvane-bench-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    std::string dir = std::string(buffer.data()) + "/";
    auto touch = [&](const std::string& name) {
        if (FILE* f = std::fopen((dir + name).c_str(), "w")) std::fclose(f);
    };
    for (int k = 0; k < n; ++k) touch("file" + std::to_string(k) + ".jpg");
    touch("Ship.GFX");
    touch("hull.obj");
    made.emplace_back(n, dir);
    return made.back().second;
}

void Probe(benchmark::State& state, const char* base) {
    const std::string& dir = Folder(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ProbeFileKind(dir.c_str(), base));
}

void BM_ProbeExact(benchmark::State& state) { Probe(state, "hull"); }
void BM_ProbeCaseVariant(benchmark::State& state) { Probe(state, "ship"); }
void BM_ProbeMiss(benchmark::State& state) { Probe(state, "nothing"); }

void BM_ImageMiss(benchmark::State& state) {
    const std::string& dir = Folder(int(state.range(0)));
    std::string name = dir + "wood_LITE";
    for (auto _ : state) {
        char path[256];
        std::snprintf(path, sizeof path, "%s", name.c_str());
        benchmark::DoNotOptimize(ResolveImagePath(path, sizeof path));
    }
}

}  // namespace

BENCHMARK(BM_ProbeExact)->Arg(10)->Arg(1000);
BENCHMARK(BM_ProbeCaseVariant)->Arg(10)->Arg(1000);
BENCHMARK(BM_ProbeMiss)->Arg(10)->Arg(1000);
BENCHMARK(BM_ImageMiss)->Arg(10)->Arg(1000);
