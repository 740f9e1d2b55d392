// README.md's command reference held to the engine's own tables: under
// "## Command reference" each "### `KIND`" heading has one table whose first
// column names the words of that kind in backticks; they must be the words
// the dispatcher tries for the kind (DispatchKeywords walks the same rows that
// Dispatch does), each once, in its order. The `load` table lists the file
// extensions in the order the request probes them, with the kind each makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "demo/demo_bundle.h"
#include "engine/files.h"
#include "parser/command_ring.h"

namespace {

struct Row {
    std::vector<std::string> words;  // the backticked words of the first column
    std::vector<std::string> cells;  // every cell, trimmed
};

// Heading word -> its table's rows, in README order.
struct Reference {
    std::vector<std::string> order;
    std::map<std::string, std::vector<Row>> tables;
    bool found = false;
};

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::vector<std::string> Backticked(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = text.find('`'); at != std::string::npos; at = text.find('`', at)) {
        const size_t end = text.find('`', at + 1);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

// Cells of a table line "| a | b |"; a `|` inside backticks does not split.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool code = false;
    for (size_t i = 1; i < line.size(); i++) {
        const char c = line[i];
        if (c == '`') code = !code;
        if (c == '|' && !code) {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    return cells;
}

Reference ReadReference(const std::string& text) {
    Reference ref;
    std::istringstream in(text);
    std::string line, heading;
    bool inSection = false, inFence = false, pastSeparator = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) inFence = !inFence;
        if (inFence) continue;
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Command reference";
            ref.found = ref.found || inSection;
            heading.clear();
            continue;
        }
        if (!inSection) continue;
        if (line.rfind("### ", 0) == 0) {
            const std::vector<std::string> names = Backticked(line);
            heading = names.empty() ? line.substr(4) : names[0];
            ref.order.push_back(heading);
            ref.tables[heading];
            pastSeparator = false;
            continue;
        }
        if (heading.empty() || line.empty() || line[0] != '|') {
            if (!line.empty() && line[0] != '|') pastSeparator = false;
            continue;
        }
        if (line.rfind("|---", 0) == 0) {
            pastSeparator = true;
            continue;
        }
        if (!pastSeparator) continue;  // the header row
        const std::vector<std::string> cells = Cells(line);
        if (cells.empty()) continue;
        ref.tables[heading].push_back({Backticked(cells[0]), cells});
    }
    return ref;
}

const Reference& Readme() {
    static const Reference ref = ReadReference(ReadWholeFile(std::string(MORVANE_SOURCE_DIR) + "/README.md"));
    return ref;
}

std::vector<std::string> Words(const std::vector<Row>& rows) {
    std::vector<std::string> words;
    for (const Row& r : rows) words.insert(words.end(), r.words.begin(), r.words.end());
    return words;
}

// What differs between the README's list and the engine's, in words.
std::string Difference(const std::vector<std::string>& readme, const std::vector<std::string>& engine) {
    std::ostringstream out;
    for (const std::string& w : engine)
        if (std::count(readme.begin(), readme.end(), w) == 0) out << " missing `" << w << "`;";
    for (const std::string& w : readme) {
        if (std::count(engine.begin(), engine.end(), w) == 0)
            out << " not an engine word `" << w << "`;";
        else if (std::count(readme.begin(), readme.end(), w) > 1)
            out << " `" << w << "` more than once;";
    }
    for (size_t i = 0; i < std::min(readme.size(), engine.size()); i++)
        if (readme[i] != engine[i]) {
            out << " first out of order at place " << i + 1 << ": `" << readme[i]
                << "` where the engine tries `" << engine[i] << "`;";
            break;
        }
    return out.str();
}

struct KindTable {
    const char* heading;
    uint8_t kind;
};

const KindTable kKindTables[] = {
    {"scene", kCmdScene},   {"object", kCmdObject},     {"light", kCmdLight},   {"water", kCmdWater},
    {"fluide", kCmdFluide}, {"particle", kCmdParticle}, {"flare", kCmdFlare},   {"framer", kCmdFramer},
    {"deform", kCmdDeform}, {"texgfx", kCmdTexgfx},     {"shadow", kCmdShadow}, {"csg", kCmdCSG},
    {"bloom", kCmdBloom},   {"blur", kCmdBlur},         {"glow", kCmdGlow},     {"skybox", kCmdSkybox},
    {"radio", kCmdRadio},   {"new", kCmdNew},           {"delete", kCmdDelete}, {"status", kCmdStatus},
};

void PrintTo(const KindTable& k, std::ostream* os) { *os << k.heading; }

class ReadmeReference : public ::testing::TestWithParam<KindTable> {};

TEST_P(ReadmeReference, NamesEveryWordOfTheKindInTheEnginesOrder) {
    const KindTable& k = GetParam();
    ASSERT_TRUE(Readme().found) << "README.md has no \"## Command reference\" section";
    const auto table = Readme().tables.find(k.heading);
    ASSERT_NE(table, Readme().tables.end()) << "no \"### `" << k.heading << "`\" table in the reference";
    std::vector<std::string> engine;
    for (const char* w : DispatchKeywords(k.kind)) engine.push_back(w);
    ASSERT_FALSE(engine.empty());
    const std::vector<std::string> readme = Words(table->second);
    EXPECT_EQ(readme, engine) << "`" << k.heading << "`:" << Difference(readme, engine);
    for (const Row& r : table->second)
        EXPECT_FALSE(r.words.empty()) << "a row without a word: " << r.cells[0];
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadmeReference, ::testing::ValuesIn(kKindTables),
                         [](const ::testing::TestParamInfo<KindTable>& i) {
                             return std::string(i.param.heading);
                         });

TEST(ReadmeReferenceTables, HaveNoHeadingTheEngineLacks) {
    for (const std::string& heading : Readme().order) {
        const bool known =
            heading == "load" || std::any_of(std::begin(kKindTables), std::end(kKindTables),
                                             [&](const KindTable& k) { return heading == k.heading; });
        EXPECT_TRUE(known) << "a reference table for `" << heading << "`, which is no command kind";
    }
}

// The `load` table: extension and what it makes, in the probe's order. With a
// file of every listed extension in a folder, each probe finds the first one
// left; a file of any other extension a user might try (those of the table
// among them, so that one the table leaves out is caught) is not found.
TEST(ReadmeReferenceTables, LoadProbesTheListedExtensionsInOrder) {
    const auto table = Readme().tables.find("load");
    ASSERT_NE(table, Readme().tables.end()) << "no \"### `load`\" table in the reference";
    const std::map<std::string, int> kinds = {{"model", kFileModel},
                                              {"image", kFileImage},
                                              {"vertex program", kFileVertexProgram},
                                              {"fragment program", kFileFragmentProgram}};
    TestBundle bundle;
    const std::string& folder = bundle.resourceDir;
    std::vector<std::pair<std::string, int>> listed;
    for (const Row& r : table->second) {
        ASSERT_EQ(r.words.size(), 1u) << r.cells[0];
        ASSERT_GE(r.cells.size(), 2u);
        std::string kind = r.cells[1];
        const auto found = std::find_if(kinds.begin(), kinds.end(),
                                        [&](const auto& k) { return kind.rfind(k.first, 0) == 0; });
        ASSERT_NE(found, kinds.end()) << "`load` makes " << kind;
        listed.push_back({r.words[0], found->second});
        bundle.Write("probe" + r.words[0], "x");
    }
    ASSERT_FALSE(listed.empty());
    for (const auto& [extension, kind] : listed) {
        char path[512];
        EXPECT_EQ(ProbeFileKind(folder.c_str(), "probe", path, sizeof path), kind) << extension;
        EXPECT_EQ(std::string(path), folder + "probe" + extension) << "the probe found another file first";
        std::remove(path);
    }
    const char* const kTried[] = {"",     ".gfx", ".3ds", ".obj",  ".jpg",  ".png",  ".vp",
                                  ".fp",  ".bmp", ".tga", ".jpeg", ".gif",  ".tif",  ".ase",
                                  ".lwo", ".fbx", ".dae", ".glsl", ".vert", ".frag", ".txt"};
    for (const char* other : kTried) {
        if (std::any_of(listed.begin(), listed.end(), [&](const auto& l) { return l.first == other; }))
            continue;
        bundle.Write(std::string("probe") + other, "x");
        EXPECT_EQ(ProbeFileKind(folder.c_str(), "probe"), kFileNone) << "load finds probe" << other;
        std::remove((folder + "probe" + other).c_str());
    }
}

}  // namespace
