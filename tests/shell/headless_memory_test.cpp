// A steady headless run keeps its memory: each frame's work is submitted at
// its end, so the driver does not queue frame after frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "support/headless.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORY_TEST_ASAN 1
#endif
#endif

// The resident memory in KB, -1 when it cannot be read.
long ResidentKilobytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// A script that sleeps while the statistics text is drawn frame after frame:
// after a warm-up the resident memory stays within a few megabytes.
TEST(HeadlessMemory, StatisticsTextFramesKeepResidentMemoryFlat) {
#if defined(MEMORY_TEST_ASAN)
    // Measured (gcc's and clang's): the live heap then grows in steps of a few
    // MB, all of it in blocks that llvmpipe allocates itself (its binned scenes
    // take more data blocks when the slower sanitized run lets its queue run
    // ahead); nothing allocated by the engine grows.
    GTEST_SKIP() << "llvmpipe's scene pool grows in steps under AddressSanitizer; the plain build measures";
#endif
    const std::string demo = std::string(MORVANE_BUILD_DIR) + "/Demo.app/Contents/Resources/";
    std::string jpg = ReadWholeFile(demo + "font.jpg"), fnt = ReadWholeFile(demo + "font.fnt");
    if (jpg.empty() || fnt.empty()) GTEST_SKIP() << "no generated font in " << demo;
    TestBundle bundle({{"font.jpg", jpg}, {"font.fnt", fnt}, {"script.txt", "sleep 30000;\n"}});
    HeadlessEngine h(bundle, 800, 600);
    ASSERT_EQ(h.engine->showStatistics, 1);
    ASSERT_NE(h.engine->glyphCount, 0);
    h.Frames(300);  // the driver's buffers and caches settle
    long before = ResidentKilobytes();
    ASSERT_GT(before, 0);
    h.Frames(3000);
    long grown = ResidentKilobytes() - before;
    // Work left queued costs about 6 KB a frame here: 18 MB over these frames;
    // a flat run still moves by a few MB as the driver's threads take memory.
    EXPECT_LT(grown, 6 * 1024) << "memory grew by " << grown << " KB over 3000 frames";
}

}  // namespace
