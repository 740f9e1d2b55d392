// The examples of README.md's language guide, read from the README itself
// (a fenced block after each "<!-- example NAME -->", the console lines it
// must print after "<!-- output NAME -->"), run headless at 160 x 120 in a
// copy of the demo bundle, and held to what their text says. Where the text
// says what an effect adds, the run is compared with the same script without
// the line that switches the effect on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo/demo_bundle.h"
#include "support/deep_scripts.h"

namespace {

struct Example {
    std::string script;
    std::string output;  // the console lines it prints
};

// name -> example, from the README's markers.
std::map<std::string, Example> ReadmeExamples() {
    std::map<std::string, Example> examples;
    // Read once per call, so every parameterised test re-parses the README; examples keep the
    // order of a std::map keyed by name, not the README's order.
    std::istringstream in(ReadWholeFile(std::string(MORVANE_SOURCE_DIR) + "/README.md"));
    // `into` points at the string of the map entry the last marker named; pointers to std::map
    // values stay valid as other names are inserted. A fenced block with no marker before it
    // leaves `into` null and is dropped.
    std::string line, *into = nullptr;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (inBlock) {
            // Only a bare fence line closes a block. `into` is cleared so that a later block with
            // no marker of its own is not appended to this example.
            if (line == "```") {
                inBlock = false;
                into = nullptr;
            } else if (into) {
                *into += line + "\n";
            }
            // Inside a block every line is content, so a marker written in a code block is never
            // taken as one.
            continue;
        }
        // The name sits between a 13-character prefix and the 4-character " -->": "<!-- example
        // fade -->" has 21 characters, so substr(13, 4) gives "fade". The output prefix has 12
        // characters, hence 12 and 16.
        if (line.rfind("<!-- example ", 0) == 0)
            into = &examples[line.substr(13, line.size() - 17)].script;
        else if (line.rfind("<!-- output ", 0) == 0)
            into = &examples[line.substr(12, line.size() - 16)].output;
        else if (line == "```")
            inBlock = true;
    }
    return examples;
}

// Pixels addressed from the top left.
std::array<int, 3> Px(const Frame& f, int x, int y) {
    // Frame rows run from the bottom. At a height of 120, y = 0 reads row 119 and y = 119 reads
    // row 0.
    const auto p = f.At(x, f.height - 1 - y);
    return {p[0], p[1], p[2]};
}

// Every channel must be within `tol`, inclusive: (26, 29, 38) is near kDusk at tolerance 3.
bool Near(const std::array<int, 3>& p, std::array<int, 3> want, int tol) {
    for (int c = 0; c < 3; c++)
        if (std::abs(p[c] - want[c]) > tol) return false;
    return true;
}

// Share of the pixels in [x0, x1) x [y0, y1) (from the top left) that pass.
double Share(const Frame& f, const std::function<bool(const std::array<int, 3>&)>& pass, int x0 = 0,
             int y0 = 0, int x1 = 160, int y1 = 120) {
    int n = 0, hit = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            // The top-left 100 x 28 is left out of both counts, so over the whole frame the share
            // is of 19200 - 2800 = 16400 pixels.
            if (y < 28 && x < 100) continue;  // the statistics text
            n++;
            hit += pass(Px(f, x, y));
        }
    // An empty rectangle, or one wholly inside the skipped corner, gives 0.
    return n ? double(hit) / n : 0;
}

int Sum(const std::array<int, 3>& p) { return p[0] + p[1] + p[2]; }

// Standard deviation of the channel sum in the rectangle: 0 for a flat colour.
double Spread(const Frame& f, int x0, int y0, int x1, int y1) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const double v = Sum(Px(f, x, y));
            sum += v;
            squares += v * v;
            n++;
        }
    const double mean = sum / n;
    // Variance as mean of squares minus square of mean; clamping at 0 keeps rounding on a flat
    // colour from putting a tiny negative value into sqrt.
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

struct Runs {
    Frame with;     // the example as written
    // Left default-constructed when the check has no switch line, and never read then.
    Frame without;  // without its `switch` line (when the check names one)
};

struct Check {
    const char* name;
    // Written in kChecks without its newline; it must appear in the script as a whole line ending
    // in one.
    const char* switchLine;  // removed for the comparison run, or nullptr
    // Null for checks that hold the run only to its exit status and console lines.
    std::function<void(const Runs&)> expect;
    std::vector<std::string> removed = {};  // files the README removes from the bundle first
    int status = 0;                         // the run's exit status
};

// 0.1 x 255 = 25.5 and 0.15 x 255 = 38.25, rounding to 26 and 38.
const std::array<int, 3> kDusk = {26, 26, 38};  // scene color(0.1, 0.1, 0.15)

// Each name must match a README marker name exactly; EveryExampleIsChecked fails on any README
// example missing here.
const Check kChecks[] = {
    {"first", nullptr,
     [](const Runs& r) {
         EXPECT_TRUE(Near(Px(r.with, 155, 115), kDusk, 3));
         // Warm means red above 100 and at least 60 above blue. The share must lie between 10 %
         // and 60 % of the non-text pixels.
         const double warm = Share(r.with, [](auto p) { return p[0] > 100 && p[0] > p[2] + 60; });
         EXPECT_GT(warm, 0.1);
         EXPECT_LT(warm, 0.6);
     }},
    {"skybox", nullptr,
     [](const Runs& r) {
         const auto sky = Px(r.with, 140, 10), ground = Px(r.with, 80, 110);
         EXPECT_GT(sky[2], sky[0]) << "the sky is blue above";
         EXPECT_LT(std::abs(ground[0] - ground[2]), 30) << "the ground is grey";
         EXPECT_LT(Sum(ground), Sum(sky));
     }},
    {"water", "water w active(1);",
     [](const Runs& r) {
         // The spread of the channel sum over the central 80 x 60 rectangle must grow by more than
         // 8 once the effect is on.
         const double with = Spread(r.with, 40, 30, 120, 90), without = Spread(r.without, 40, 30, 120, 90);
         EXPECT_GT(with, without + 8) << "rings round the drop";
     }},
    {"fluide", "fluide f active(1);",
     [](const Runs& r) {
         const double with = Spread(r.with, 40, 30, 120, 90), without = Spread(r.without, 40, 30, 120, 90);
         EXPECT_GT(with, without + 8) << "waves round the source";
     }},
    {"particle", nullptr,
     [](const Runs& r) {
         // Bottom-left, bottom-right and right-middle points must stay black within 4 per channel.
         for (auto [x, y] : {std::pair{4, 116}, {155, 116}, {155, 30}})
             EXPECT_TRUE(Near(Px(r.with, x, y), {0, 0, 0}, 4));
         auto bright = [](auto p) { return p[0] > 150; };
         const double all = Share(r.with, bright);
         EXPECT_GT(all, 0.005);
         EXPECT_LT(all, 0.3);
         // The strip x 70 to 90, y 30 to 80, must hold over 5 % bright pixels, far above the
         // frame-wide minimum of 0.5 %.
         EXPECT_GT(Share(r.with, bright, 70, 30, 90, 80), 0.05) << "a jet above the emitter";
     }},
    {"flare", nullptr,
     [](const Runs& r) {
         const auto sun = Px(r.with, 113, 35);
         EXPECT_GT(sun[0], 200);
         EXPECT_GT(sun[1], 180);
         // The lower point on the same column must exceed the upper one by more than 15 in channel
         // sum.
         EXPECT_GT(Sum(Px(r.with, 47, 85)), Sum(Px(r.with, 47, 35)) + 15) << "a lens disc on the line";
     }},
    {"framer", nullptr,
     [](const Runs& r) {
         EXPECT_TRUE(Near(Px(r.with, 80, 60), kDusk, 6)) << "the hole in the middle";
         EXPECT_GT(Share(r.with, [](auto p) { return p[0] > 120 && p[0] > p[2] + 60; }), 0.2);
     }},
    {"deform", nullptr,
     [](const Runs& r) {
         EXPECT_GT(Share(r.with, [](auto p) { return p[0] > 120 && p[1] > 0.6 * p[0]; }), 0.1) << "yellow";
         EXPECT_LT(Share(r.with, [](auto p) { return p[0] > 120 && p[1] < 0.3 * p[0]; }), 0.02)
             << "no red left";
     }},
    {"texgfx", nullptr,
     [](const Runs& r) {
         const auto p = Px(r.with, 80, 60);
         EXPECT_GT(p[2], p[0] + 40) << "water blue, not marble";
     }},
    {"bloom", "bloom s active(1);",
     [](const Runs& r) {
         EXPECT_GE(Px(r.with, 80, 60)[0], Px(r.without, 80, 60)[0] + 20) << "brighter";
         // Row 29 lies just outside what the script draws, so light there comes only from the
         // halo.
         EXPECT_GE(Sum(Px(r.with, 80, 29)), Sum(Px(r.without, 80, 29)) + 15) << "a halo past the rim";
     }},
    {"glow", "glow g active(1);",
     [](const Runs& r) {
         auto lit = [](auto p) { return p[0] + p[1] + p[2] > 45; };
         // The share of pixels with a channel sum over 45 must be more than 10 % higher than
         // without the glow.
         EXPECT_GT(Share(r.with, lit), Share(r.without, lit) * 1.1) << "the glow reaches past the bands";
     }},
    {"blur", nullptr,
     [](const Runs& r) {
         auto cyan = [](auto p) { return p[2] > 60 && p[2] > p[0] + 40; };
         // A one-pixel row from x 15 to 144: 130 pixels, so more than 104 must be cyan.
         EXPECT_GT(Share(r.with, cyan, 15, 60, 145, 61), 0.8) << "balls all along the row";
         // The bottom 30 rows must hold fewer than 1 % cyan pixels.
         EXPECT_LT(Share(r.with, cyan, 0, 90, 160, 120), 0.01) << "and nothing below them";
     }},
    {"fade", nullptr,
     [](const Runs& r) {
         const auto p = Px(r.with, 80, 60);
         EXPECT_TRUE(Near(p, {51, 77, 128}, 2)) << p[0] << " " << p[1] << " " << p[2];
     }},
    {"radio",
     "radio calc;",
     [](const Runs& r) {
         // Removing `radio calc;` leaves the same point more than 90 brighter in channel sum.
         EXPECT_LT(Sum(Px(r.with, 80, 92)), Sum(Px(r.without, 80, 92)) - 90)
             << "the sky's light, not the colour";
         int low = 255, high = 0;
         // The red of five points across the court must differ by at least 5 between the darkest
         // and the brightest.
         for (auto [x, y] : {std::pair{80, 92}, {80, 75}, {60, 60}, {40, 85}, {120, 85}}) {
             low = std::min(low, Px(r.with, x, y)[0]);
             high = std::max(high, Px(r.with, x, y)[0]);
         }
         EXPECT_GE(high - low, 5) << "shaded, not flat";
         for (int x : {40, 120})
             EXPECT_LT(Sum(Px(r.with, x, 68)), Sum(Px(r.with, x, 45)) - 40)
                 << "the front pillar at x " << x << " darker towards its foot";
         // Smoothly: a lightmap too small for the pillars parts each face along its
         // diagonal, a step of 30 or more between neighbouring pixels.
         for (int x0 : {37, 114}) {
             // The largest change in channel sum between horizontal neighbours over 8 columns and
             // rows 50 to 66; the x + 1 pixel reaches column x0 + 8.
             int step = 0;
             for (int y = 50; y <= 66; y++)
                 for (int x = x0; x < x0 + 8; x++)
                     step = std::max(step, std::abs(Sum(Px(r.with, x + 1, y)) - Sum(Px(r.with, x, y))));
             // 24 sits below the step of 30 the comment above gives for a lightmap that is too
             // small.
             EXPECT_LE(step, 24) << "the face of the front pillar from x " << x0 << " is smooth";
         }
     },
     {"court.gfx", "court_00_lite.tga"}},
    {"shadow", nullptr,
     [](const Runs& r) {
         const auto p = Px(r.with, 80, 60);
         EXPECT_TRUE(p[0] > 100 && p[0] > p[1] + 80) << "red: the activation was refused";
     }},
    {"status", nullptr,
     [](const Runs& r) {
         EXPECT_TRUE(Near(Px(r.with, 155, 115), {0, 255, 0}, 2)) << "green: every answer as the table says";
     }},
    {"syntax-error", nullptr, nullptr, {}, 3},
    {"unknown-word", nullptr, nullptr, {}, 3},
    {"empty-slot", nullptr,
     [](const Runs& r) {
         EXPECT_TRUE(Near(Px(r.with, 155, 115), {0, 128, 0}, 2)) << "the script went on past the word";
     }},
    {"missing-file", nullptr, nullptr, {}, 3},
    {"argument-count", nullptr, nullptr, {}, 3},
};

// An empty fixture whose tests take a Check as their parameter.
class ReadmeExample : public ::testing::TestWithParam<Check> {};

TEST_P(ReadmeExample, DoesWhatTheReadmeSays) {
    const Check& check = GetParam();
    const auto examples = ReadmeExamples();
    const auto found = examples.find(check.name);
    ASSERT_NE(found, examples.end()) << "README.md has no example " << check.name;
    const Example& example = found->second;
    // An example created by an output marker alone has an empty script and fails here.
    ASSERT_FALSE(example.script.empty());
    Runs runs;
    {
        // The braces end this copy's lifetime before the comparison run makes its own.
        DemoCopy demo;
        // The skip is tested only here; the comparison run relies on this one having found the
        // bundle.
        if (!demo.ok) GTEST_SKIP() << "the demo bundle is not built";
        for (const std::string& f : check.removed) std::remove((demo.resources + f).c_str());
        demo.WriteScript(example.script);
        const ProcessResult r = demo.Run("160x120", &runs.with);
        // Status 3 is expected only for the examples that must fail; the rest expect 0.
        EXPECT_EQ(r.status, check.status) << r.err;
        // Exact text, newlines included. An example without an output block expects no console
        // line at all.
        EXPECT_EQ(r.out, example.output);
        // Confirms that a grab was taken before any check reads its pixels.
        ASSERT_EQ(runs.with.width, 160);
    }
    if (check.switchLine) {
        DemoCopy demo;
        for (const std::string& f : check.removed) std::remove((demo.resources + f).c_str());
        std::string text = example.script;
        // Only the first occurrence is removed: for "water w active(1);" that is 18 characters
        // plus the newline.
        const size_t at = text.find(std::string(check.switchLine) + "\n");
        ASSERT_NE(at, std::string::npos) << check.switchLine;
        text.erase(at, std::string(check.switchLine).size() + 1);
        demo.WriteScript(text);
        const ProcessResult r = demo.Run("160x120", &runs.without);
        // The comparison run must succeed whatever status the check itself expects.
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(runs.without.width, 160);
    }
    if (check.expect) check.expect(runs);
    // The grab saved is always the run as written, never the comparison run.
    if (HasFailure()) ADD_FAILURE() << "grab written to " << SaveFrame(runs.with, FailureImagePath());
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExample, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<Check>& i) {
                             // Test names take letters, digits and underscores only, so
                             // "syntax-error" becomes "syntax_error".
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

TEST(Readme, EveryExampleIsChecked) {
    std::set<std::string> checked;
    for (const Check& c : kChecks) checked.insert(c.name);
    for (const auto& [name, example] : ReadmeExamples()) {
        EXPECT_TRUE(checked.count(name)) << "no check for README example " << name;
        // Catches an output marker whose name has no matching example marker.
        EXPECT_FALSE(example.script.empty()) << name << " has an output but no script";
    }
}

// The nesting limits that "When something goes wrong" gives are the parser's:
// the most levels of each construct that parse at the top of a script.
TEST(Readme, GivesTheNestingLimitsOfTheParser) {
    // The '#' in each phrase stands for the depth the parser reaches. "if" and "while" share one
    // phrase, so both must give the same depth.
    const std::pair<const char*, const char*> phrases[] = {
        {"else if", "a chain of `else if` may have # `if`s and a last `else`"},
        {"blocks", "blocks may nest # deep"},
        {"if", "`if` and `while` # deep"},
        {"while", "`if` and `while` # deep"},
        {"for", "`for` # deep"},
        {"brackets", "brackets # deep"},
    };
    std::string readme;  // its words, one space between them
    for (char c : ReadWholeFile(std::string(MORVANE_SOURCE_DIR) + "/README.md")) {
        if (c == '\n') c = ' ';
        // Newlines become spaces, and a space is kept only after a non-space. Runs of spaces and
        // line breaks collapse to one, so a phrase wrapped across README lines still matches.
        if (c != ' ' || (!readme.empty() && readme.back() != ' ')) readme += c;
    }
    for (const auto& [name, phrase] : phrases) {
        const cNesting* nesting = nullptr;
        // If two nestings share a name, the last one wins.
        for (const cNesting& n : kNestings)
            if (std::string(n.name) == name) nesting = &n;
        ASSERT_NE(nesting, nullptr) << name;
        std::string depth = std::to_string(DeepestDepth(*nesting));
        // Commas every three digits from the right: 1234567 gets one at 4, then at 1, giving
        // "1,234,567"; numbers of three digits or fewer are left as they are.
        for (size_t at = depth.size(); at > 3; at -= 3) depth.insert(at - 3, ",");
        std::string text = phrase;
        // Only the first '#' is replaced; each phrase has exactly one.
        text.replace(text.find('#'), 1, depth);
        EXPECT_NE(readme.find(text), std::string::npos) << "README.md does not say: " << text;
    }
}

}  // namespace
