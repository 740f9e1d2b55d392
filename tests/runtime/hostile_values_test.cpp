// Hostile values through every keyword of every command kind: huge, negative,
// infinite and NaN values reach each operation as a script could send them,
// on a scene that holds an instance of every kind, with frames drawn after
// each command. Nothing may crash, hang, trip the sanitizers or allocate
// without bound. The keywords come from the dispatcher's own tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_ASAN 1
#endif
// gcc's sanitizers ship no allocator hooks header: the allocation bound is then not checked.
#if defined(HOSTILE_ASAN) && defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
#undef HOSTILE_ASAN
#endif
#endif

#include "commands/dispatcher.h"
#include "commands/script_runner.h"
#include "effects/framer.h"
#include "engine/engine.h"
#include "parser/command_ring.h"
#include "support/headless.h"

namespace {

// The largest single allocation since the last reset (AddressSanitizer builds).
std::atomic<size_t> largestAllocation{0};
#if defined(HOSTILE_ASAN)
void OnMalloc(const volatile void*, size_t size) {
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {}
}
void OnFree(const volatile void*) {}
#endif

constexpr size_t kAllocationBound = size_t(256) << 20;

const float kInf = std::numeric_limits<float>::infinity();
// The largest float below 2^31: in range, but a count or frame added to it
// overflows 32 bits. It and the "none" of many setters come first, so that the
// counts they leave (a negative frame, a frame past 16 bits) meet the values
// after them: beyond every integer (and the infinities, and NaN, which convert
// to -2147483648), large but in range, past 16 bits (wrapping to 0 and 32767).
const float kHostile[] = {2147483520.0f, -1.0f, 1e30f, -1e30f,   NAN,      kInf,
                          -kInf,         1e9f,  -1e9f, 65536.0f, -32769.0f};

// An 8 x 8 grid in the xz plane, with texture coordinates: water and wave
// surfaces, deformers and the baker all find what they need in it.
std::string GridObj() {
    std::string s;
    const int n = 8;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            s += "v " + std::to_string(c * 10 - 35) + " 0 " + std::to_string(r * 10 - 35) + "\n";
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            s += "vt " + std::to_string(c / 7.0) + " " + std::to_string(r / 7.0) + "\n";
    for (int r = 0; r + 1 < n; r++)
        for (int c = 0; c + 1 < n; c++) {
            const int a = r * n + c + 1, b = a + 1, d = a + n, e = d + 1;
            s += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(d) + "/" +
                 std::to_string(d) + " " + std::to_string(b) + "/" + std::to_string(b) + "\n";
            s += "f " + std::to_string(b) + "/" + std::to_string(b) + " " + std::to_string(d) + "/" +
                 std::to_string(d) + " " + std::to_string(e) + "/" + std::to_string(e) + "\n";
        }
    return s;
}

// The bundle: the grid and the project's font, so that the statistics text
// and the overlays' labels draw.
std::initializer_list<std::pair<std::string, std::string>> BundleFiles() {
    static const std::string demo = std::string(MORVANE_BUILD_DIR) + "/Demo.app/Contents/Resources/";
    static const std::string grid = GridObj(), image = ReadWholeFile(demo + "font.jpg"),
                             glyphs = ReadWholeFile(demo + "font.fnt");
    static const std::initializer_list<std::pair<std::string, std::string>> files = {
        {"grid.obj", grid}, {"font.jpg", image}, {"font.fnt", glyphs}};
    return files;
}

// Where the sweep is, for the watchdog's message.
std::atomic<int> progress{0};
char where[256];

class HostileValues : public testing::TestWithParam<uint8_t> {
protected:
    TestBundle bundle{BundleFiles()};
    HeadlessEngine h{bundle, 16, 16};
    cEngine* e = h.engine;
    cScriptRunner runner{e, "no-script.txt"};

    int Send(uint8_t kind, const char* word, const float v[5], int64_t* answer = nullptr) {
        int64_t unused = 0;
        return cScriptRunner::Dispatch(&runner, kind, word, answer ? answer : &unused, v[0], v[1], v[2], v[3],
                                       v[4]);
    }

    // Two active grid objects (slots 0 and 1); in slot 0 of every kind that
    // `new` makes an instance on object 0 (the pairs on objects 0 and 1), in
    // slot 1 a free-standing one (the value -1) where the kind has slots.
    void Populate() {
        const float none[5] = {-1, 0, 0, 0, 0};
        for (int k = 0; k < 2; k++) {
            int64_t slot = -1;
            ASSERT_EQ(Send(kCmdLoad, "grid", none, &slot), 0);
            ASSERT_EQ(slot, k);
            const float on[5] = {float(k), 1, 0, 0, 0};
            Send(kCmdObject, "active", on);
        }
        const float pair[5] = {0, 1, 0, 0, 0};
        const float free[5] = {-1, 1, 0, 0, 0};
        for (const char* word : DispatchKeywords(kCmdNew)) {
            Send(kCmdNew, word, pair);
            if (std::string(word) != "cRad") Send(kCmdNew, word, free);  // a second baker replaces the first
        }
        for (int slot = 0; slot < 2; slot++) {
            const float on[5] = {float(slot), 1, 0, 0, 0};
            for (uint8_t kind : {kCmdLight, kCmdParticle, kCmdFlare, kCmdWater, kCmdFluide, kCmdTexgfx,
                                 kCmdDeform, kCmdFramer, kCmdBloom, kCmdGlow, kCmdBlur})
                Send(kind, "active", on);
        }
        const float sky[5] = {1, 0, 0, 0, 0};
        Send(kCmdSkybox, "active", sky);
        Send(kCmdScene, "loadfont", none);  // the cleanup before took the font
        e->showStatistics = 1;
        ASSERT_EQ(e->fontLoaded, 1);
    }

    // A frame, then the debug overlays over it, so that their labels meet the
    // values that objects, meshes and paths hold: the boxes and the key paths
    // after every command (the paths while they have few keys: each key is a
    // label), the vertex or the face numbers by turns after the kinds that move
    // vertices. The scene's own mode stays.
    void Frame(uint8_t kind) {
        h.Frames(1);
        h.MakeCurrent();
        const int32_t mode = e->geometryMode;
        int keys = 0;
        for (int i = 0; i < e->framerCount; i++)
            if (const cFramer* f = e->framers[i]) keys = std::max(keys, int(f->keyCount));
        const bool vertices =
            kind == kCmdObject || kind == kCmdWater || kind == kCmdFluide || kind == kCmdDeform;
        for (int32_t m : {1, 4, 2, 3}) {
            if ((m == 4 && keys > 256) || ((m == 2 || m == 3) && (!vertices || m != 2 + progress % 2)))
                continue;
            e->geometryMode = m;
            e->RenderDebugGeometry();
        }
        e->geometryMode = mode;
    }

    void Rebuild() {
        e->Cleanup();
        Populate();
    }
};

// Value 0 is the target of the kinds with slots; the scene, skybox and baker
// take their values from value 0.
bool HasTarget(uint8_t kind) {
    return kind != kCmdScene && kind != kCmdSkybox && kind != kCmdRadio && kind < kCmdLoad;
}

// Aborts with the place of the sweep, after its stacks, when it makes no
// progress for the hang guard's time.
class Watchdog {
public:
    Watchdog()
        : thread([this] {
              int last = -1;
              auto since = std::chrono::steady_clock::now();
              while (!done) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  const int now = progress.load();
                  if (now != last) {
                      last = now;
                      since = std::chrono::steady_clock::now();
                  } else if (std::chrono::steady_clock::now() - since >
                             std::chrono::seconds(kHangGuardSeconds)) {
                      ReportHang(getpid(), std::string("the sweep at ") + where, kHangGuardSeconds);
                      std::abort();
                  }
              }
          }) {}
    ~Watchdog() {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

void HookAllocations() {
#if defined(HOSTILE_ASAN)
    static const int hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    (void)hooked;
#endif
}

std::vector<const char*> WordsOf(uint8_t kind) {
    if (kind == kCmdLoad) return {"grid"};  // a file's base name; the values are not used
    return DispatchKeywords(kind);
}

bool Destroys(const std::string& word) { return word == "cleanup" || word == "all"; }

// One keyword at a time on a fresh scene: every value hostile, then each value
// alone with the others sane (1), on both instances of the kind, a frame
// after each command. Then every keyword of the kind with the same hostile
// value, so that each setting meets the others and the actions (start,
// update, calc, frames) that use them, with frames after each round.
TEST_P(HostileValues, NoKeywordCrashesHangsOrAllocatesWithoutBound) {
    const uint8_t kind = GetParam();
    const std::vector<const char*> words = WordsOf(kind);
    ASSERT_FALSE(words.empty());
    HookAllocations();
    Watchdog watchdog;
    const bool target = HasTarget(kind);
    for (const char* word : words) {
        Rebuild();
        // The bake takes no values and costs a bake a call: once per value.
        const int patterns = std::string(word) == "calc" ? 0 : 5;
        for (float bad : kHostile) {
            for (int only = -1; only < patterns; only++) {
                for (int slot = 0; slot < (target && only != 0 ? 2 : 1); slot++) {
                    float v[5];
                    for (int i = 0; i < 5; i++) v[i] = (only < 0 || i == only) ? bad : 1.0f;
                    if (target && only != 0) v[0] = float(slot);  // the instance on object 0, or the free one
                    std::snprintf(where, sizeof where, "kind %d \"%s\" values %g %g %g %g %g", int(kind),
                                  word, v[0], v[1], v[2], v[3], v[4]);
                    progress++;
                    largestAllocation = 0;
                    Send(kind, word, v);
                    Frame(kind);
                    EXPECT_LT(largestAllocation.load(), kAllocationBound) << where;
                    if (Destroys(word)) Rebuild();
                }
            }
        }
    }
    for (float bad : kHostile) {
        Rebuild();
        largestAllocation = 0;
        for (int round = 0; round < 2; round++) {
            for (const char* word : words) {
                if (Destroys(word)) continue;
                float v[5] = {bad, bad, bad, bad, bad};
                if (HasTarget(kind)) v[0] = float(round);  // each instance in turn
                std::snprintf(where, sizeof where, "kind %d all keywords, \"%s\" with %g", int(kind), word,
                              bad);
                progress++;
                Send(kind, word, v);
            }
            Frame(kind);
            Frame(kind);
        }
        EXPECT_LT(largestAllocation.load(), kAllocationBound) << where;
    }
}

std::string KindName(const testing::TestParamInfo<uint8_t>& info) {
    return "kind" + std::to_string(int(info.param));
}

INSTANTIATE_TEST_SUITE_P(Commands, HostileValues,
                         testing::Values(kCmdScene, kCmdObject, kCmdTexgfx, kCmdWater, kCmdParticle,
                                         kCmdFlare, kCmdLight, kCmdSkybox, kCmdFramer, kCmdDeform, kCmdRadio,
                                         kCmdBloom, kCmdBlur, kCmdShadow, kCmdCSG, kCmdFluide, kCmdGlow,
                                         kCmdLoad, kCmdDelete, kCmdNew, kCmdStatus),
                         KindName);

}  // namespace
