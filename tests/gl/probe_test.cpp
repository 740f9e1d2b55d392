// Outcomes of the capability probe as a function of the extension string, unit count and limit.
#include "engine/gl_setup.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows start from this full list, and each row drops at most one name, so a changed outcome
// traces back to that one extension.
const std::vector<std::string> kAllExtensions = {
    "GL_ARB_multitexture",     "GL_ARB_texture_env_combine",
    "GL_ARB_texture_env_dot3", "GL_ARB_texture_cube_map",
    "GL_ARB_vertex_program",   "GL_ARB_fragment_program",
    "GL_ARB_multisample",      "GL_EXT_texture_filter_anisotropic",
    "GL_EXT_secondary_color",  "GL_EXT_texture_compression_s3tc",
};

// The full list without the names given, space separated as OpenGL reports it.
std::string ExtensionsWithout(const std::vector<std::string>& removed, const std::string& extra = "") {
    // Each kept name gets a trailing space and `extra` goes last with none, so a name added
    // through `extra` can begin with one that was removed.
    std::ostringstream out;
    for (const std::string& name : kAllExtensions) {
        bool skip = false;
        // A name is dropped only on an exact match with some entry of `removed`.
        for (const std::string& r : removed) skip = skip || r == name;
        if (!skip) out << name << ' ';
    }
    out << extra;
    return out.str();
}

// Every wanted feature on, as the start-up settings ask for them.
GLFeatures Wanted() {
    // Flags not set here keep the struct's defaults. No row in the table turns a cleared flag back
    // on, as the all-off row shows, so the all-present row reports those defaults.
    GLFeatures f;
    f.multisample = 1;
    f.textureCompression = 1;
    // A limit of 0 is not above the 4096 maximum the table passes, so it stays 0 in every row
    // built on Wanted.
    f.maxTextureSize = 0;
    return f;
}

// Puts every field on one line so a whole outcome is compared as one string; the int() casts print
// the flags as numbers whatever their integer type.
std::string Describe(const GLFeatures& f) {
    std::ostringstream out;
    out << "env " << int(f.envMaps) << " lm " << int(f.lightmaps) << " vp " << int(f.vertexPrograms) << " fp "
        << int(f.fragmentPrograms) << " emboss " << int(f.embossBump) << " dot3 " << int(f.dot3Bump) << " ms "
        << int(f.multisample) << " aniso " << int(f.anisotropy) << "/" << f.anisotropyLevel << " s3tc "
        << int(f.textureCompression) << " max " << f.maxTextureSize;
    return out.str();
}

}  // namespace

TEST(Probe, OutcomeTable) {
    // A row gives the extension string, unit count and features going in, then the expected
    // return, the feature line afterwards, and the two requests the probe leaves in
    // GLProbeRequests.
    struct Case {
        const char* what;
        std::string extensions;
        int units;
        GLFeatures before;
        int answer;
        const char* after;
        int multisampleRequest;
        bool filterHint;
    };
    // 20000 is above the 4096 maximum, yet the two-unit row expects it unchanged: when the probe
    // returns 0 early, the limit is never lowered.
    GLFeatures big = Wanted();
    big.maxTextureSize = 20000;
    // Built from the struct's defaults rather than Wanted, with every feature flag cleared. With
    // all extensions present the row still expects every field 0 and a multisample request of 0.
    GLFeatures none;
    none.envMaps = none.lightmaps = none.vertexPrograms = none.fragmentPrograms = 0;
    none.embossBump = none.dot3Bump = none.anisotropy = 0;
    GLFeatures noVp = Wanted();
    noVp.vertexPrograms = 0;
    GLFeatures noMs = Wanted();
    noMs.multisample = 0;
    // Limits on both sides of the 4096 maximum: 8192 is lowered to 4096, while 2048 and -5 come
    // through unchanged.
    GLFeatures limit8k = Wanted();
    limit8k.maxTextureSize = 8192;
    GLFeatures limit2k = Wanted();
    limit2k.maxTextureSize = 2048;
    GLFeatures limitNeg = Wanted();
    limitNeg.maxTextureSize = -5;

    // Rows with answer 0 (two units or fewer, no multitexture or combine, an empty string) clear
    // env through dot3. They leave multisample, anisotropy and compression as they were, and
    // expect a multisample request of -1. dot3 also falls when vertex programs are missing or
    // unwanted, or the dot3 or secondary-colour extension is absent. The longer-name row removes
    // GL_ARB_multisample yet keeps multisample on, because GL_ARB_multisample_extended contains
    // it.
    const Case cases[] = {
        {"everything there", ExtensionsWithout({}), 8, Wanted(), 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 1 aniso 1/2 s3tc 1 max 0", 1, false},
        {"two units are not enough", ExtensionsWithout({}), 2, big, 0,
         "env 0 lm 0 vp 0 fp 0 emboss 0 dot3 0 ms 1 aniso 1/2 s3tc 1 max 20000", -1, false},
        {"one unit", ExtensionsWithout({}), 1, Wanted(), 0,
         "env 0 lm 0 vp 0 fp 0 emboss 0 dot3 0 ms 1 aniso 1/2 s3tc 1 max 0", -1, false},
        {"no multitexture", ExtensionsWithout({"GL_ARB_multitexture"}), 8, Wanted(), 0,
         "env 0 lm 0 vp 0 fp 0 emboss 0 dot3 0 ms 1 aniso 1/2 s3tc 1 max 0", -1, false},
        {"no combine", ExtensionsWithout({"GL_ARB_texture_env_combine"}), 8, Wanted(), 0,
         "env 0 lm 0 vp 0 fp 0 emboss 0 dot3 0 ms 1 aniso 1/2 s3tc 1 max 0", -1, false},
        {"no fragment programs", ExtensionsWithout({"GL_ARB_fragment_program"}), 8, Wanted(), 1,
         "env 1 lm 1 vp 1 fp 0 emboss 1 dot3 1 ms 1 aniso 1/2 s3tc 1 max 0", 1, false},
        {"no vertex programs: dot3 goes too", ExtensionsWithout({"GL_ARB_vertex_program"}), 8, Wanted(), 1,
         "env 1 lm 1 vp 0 fp 1 emboss 1 dot3 0 ms 1 aniso 1/2 s3tc 1 max 0", 1, false},
        {"vertex programs not wanted: no dot3", ExtensionsWithout({}), 8, noVp, 1,
         "env 1 lm 1 vp 0 fp 1 emboss 1 dot3 0 ms 1 aniso 1/2 s3tc 1 max 0", 1, false},
        {"no dot3 environment", ExtensionsWithout({"GL_ARB_texture_env_dot3"}), 8, Wanted(), 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 0 ms 1 aniso 1/2 s3tc 1 max 0", 1, false},
        {"no secondary colour", ExtensionsWithout({"GL_EXT_secondary_color"}), 8, Wanted(), 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 0 ms 1 aniso 1/2 s3tc 1 max 0", 1, false},
        {"no multisample: disabled", ExtensionsWithout({"GL_ARB_multisample"}), 8, Wanted(), 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 0 aniso 1/2 s3tc 1 max 0", 0, false},
        {"multisample only as the start of a longer name",
         ExtensionsWithout({"GL_ARB_multisample"}, "GL_ARB_multisample_extended"), 8, Wanted(), 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 1 aniso 1/2 s3tc 1 max 0", 1, false},
        {"NV filter hint", ExtensionsWithout({}, "GL_NV_multisample_filter_hint"), 8, Wanted(), 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 1 aniso 1/2 s3tc 1 max 0", 1, true},
        {"multisample not wanted: disabled, no hint", ExtensionsWithout({}, "GL_NV_multisample_filter_hint"),
         8, noMs, 1, "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 0 aniso 1/2 s3tc 1 max 0", 0, false},
        {"no anisotropy: level 0", ExtensionsWithout({"GL_EXT_texture_filter_anisotropic"}), 8, Wanted(), 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 1 aniso 0/0 s3tc 1 max 0", 1, false},
        {"no s3tc", ExtensionsWithout({"GL_EXT_texture_compression_s3tc"}), 8, Wanted(), 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 1 aniso 1/2 s3tc 0 max 0", 1, false},
        {"limit above the GL maximum is lowered", ExtensionsWithout({}), 8, limit8k, 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 1 aniso 1/2 s3tc 1 max 4096", 1, false},
        {"limit below the GL maximum stays", ExtensionsWithout({}), 8, limit2k, 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 1 aniso 1/2 s3tc 1 max 2048", 1, false},
        {"a negative limit stays", ExtensionsWithout({}), 8, limitNeg, 1,
         "env 1 lm 1 vp 1 fp 1 emboss 1 dot3 1 ms 1 aniso 1/2 s3tc 1 max -5", 1, false},
        {"nothing is turned on", ExtensionsWithout({}), 8, none, 1,
         "env 0 lm 0 vp 0 fp 0 emboss 0 dot3 0 ms 0 aniso 0/0 s3tc 0 max 0", 0, false},
        {"empty extension string", "", 8, Wanted(), 0,
         "env 0 lm 0 vp 0 fp 0 emboss 0 dot3 0 ms 1 aniso 1/2 s3tc 1 max 0", -1, false},
    };
    // Each row copies `before`, since the probe edits the features in place, and takes a fresh
    // GLProbeRequests so no request carries over from the previous row.
    for (const Case& c : cases) {
        GLFeatures f = c.before;
        GLProbeRequests requests;
        // Every row passes 4096 as the GL maximum texture size; `what` names the row in any
        // failure.
        EXPECT_EQ(ProbeFeatures(f, c.extensions.c_str(), c.units, 4096, &requests), c.answer) << c.what;
        EXPECT_EQ(Describe(f), c.after) << c.what;
        EXPECT_EQ(requests.multisample, c.multisampleRequest) << c.what;
        EXPECT_EQ(requests.filterHint, c.filterHint) << c.what;
    }

    GLFeatures f = Wanted();
    // A null extension string gives 0, and a null requests pointer is accepted in place of a
    // struct.
    EXPECT_EQ(ProbeFeatures(f, nullptr, 8, 4096, nullptr), 0) << "a null extension string";
}

TEST(Probe, ExtensionListedIsASubstringTest) {
    // This check expects 1 for a name present only as the start of a longer one, so the lookup is
    // a substring search, not a whole-word match; an empty or null name and a null list give 0.
    EXPECT_EQ(ExtensionListed("GL_A GL_ARB_multisample_x GL_B", "GL_ARB_multisample"), 1);
    EXPECT_EQ(ExtensionListed("GL_A GL_B", "GL_C"), 0);
    EXPECT_EQ(ExtensionListed("GL_A", ""), 0);
    EXPECT_EQ(ExtensionListed(nullptr, "GL_A"), 0);
    EXPECT_EQ(ExtensionListed("GL_A", nullptr), 0);
}

// llvmpipe's anisotropic filter spends seconds on a sliver's fragments when it
// rasterises with samples; everywhere else the filter is kept.
TEST(Probe, AnisotropyIsUnboundedOnlyForLlvmpipeRasterisingWithSamples) {
    const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
    struct Case {
        const char* renderer;
        int sampleBuffers, multisample, bounded;
    } cases[] = {
        {llvmpipe, 1, 1, 0},
        {llvmpipe, 0, 1, 1},  // no samples to rasterise
        {llvmpipe, 1, 0, 1},  // multisampling switched off
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 1, 1, 1},
        {"", 1, 1, 1},
        {nullptr, 1, 1, 1},
    };
    // Bounded is 0 only in the first row, llvmpipe with sample buffers and multisampling both on;
    // switching either off, or using another, empty or null renderer, gives 1.
    for (const Case& c : cases)
        EXPECT_EQ(AnisotropyBounded(c.renderer, c.sampleBuffers, c.multisample), c.bounded)
            << (c.renderer ? c.renderer : "null") << " " << c.sampleBuffers << " " << c.multisample;
}
