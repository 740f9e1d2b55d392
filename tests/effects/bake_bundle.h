// The baker's fixtures that the shell's window tests share: the lambert
// image of the project's generator, and the tour's court with its bake script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless.h"

namespace effectstest {

// The sanitizers take most of a second to free a gigabyte and scan what is
// left at the end: their runs of the largest bakes take sizes of a quarter to an
// eighth of the memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The bundle's lambert image, made by the project's generator for views of 120 degrees.
inline void WriteLambert(const TestBundle& bundle) {
    const std::string dir = bundle.resourceDir.substr(0, bundle.resourceDir.size() - 1);
    const ProcessResult r = RunProgram({MORVANE_LAMBERTGEN, dir});
    ASSERT_EQ(r.status, 0) << r.err;
}

// The tour's court in a bundle of its own (with the generator's lambert image
// when `lambert`), baked by tools/bake/court.txt with `sizes` in place of its
// own; `beforeCalc` goes just before its "calc", `after` at the end, and
// without `calc` the script is the same run without its bake.
struct Court {
    TestBundle bundle;
    explicit Court(bool lambert) {
        bundle.Write("court.obj", ReadWholeFile(std::string(MORVANE_BUILD_DIR) +
                                                "/Demo.app/Contents/Resources/court.obj"));
        if (lambert) WriteLambert(bundle);
    }
    void Script(const std::string& sizes, const std::string& beforeCalc = "", bool calc = true,
                const std::string& after = "") const {
        std::string script = ReadWholeFile(std::string(MORVANE_SOURCE_DIR) + "/tools/bake/court.txt");
        const std::string own = "radio lmsize(256);\nradio scrsize(32);\nradio calc;\n";
        const size_t at = script.find(own);
        ASSERT_NE(at, std::string::npos) << script;
        script.replace(at, own.size(), sizes + beforeCalc + (calc ? "radio calc;\n" : ""));
        bundle.Write("script.txt", script + after);
    }
    std::vector<std::string> Args(const std::string& grab = "") const {
        std::vector<std::string> args = {"--headless",   "--size",   "160x120",
                                         "--until-done", "--frames", "100000000"};
        if (!grab.empty()) args.insert(args.end(), {"--grab", grab});
        args.push_back(bundle.bundlePath);
        return args;
    }
};

}  // namespace effectstest
