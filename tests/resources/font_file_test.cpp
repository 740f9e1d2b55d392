// The glyph-file reader: whole files, damaged files, and the project's own
// font tool read back record by record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "resources/font_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 8 bits, then the next 8 (little-endian). Bits above 16 are dropped, and a
// negative value keeps its two's-complement form, so -1 becomes FF FF.
void Put16(Bytes& out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Little-endian 32-bit. The cast through uint32_t lets a negative size such as -96 be written as
// A0 FF FF FF.
void Put32(Bytes& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// One glyph record is nine 16-bit fields, 18 bytes in all, and the last field is written as 0.
Bytes Glyph(int id, int x, int y, int w, int h, int xo, int yo, int xa) {
    Bytes b;
    for (int v : {id, x, y, w, h, xo, yo, xa, 0}) Put16(b, v);
    return b;
}

// One kerning record is three 16-bit fields, 6 bytes.
Bytes Pair(int first, int second, int amount) {
    Bytes b;
    for (int v : {first, second, amount}) Put16(b, v);
    return b;
}

// Writes a type byte, then a 32-bit size that counts the four size bytes and the payload but not
// the type byte. sizeDelta damages that count: two glyphs give 36 + 4 = 40, and a delta of -40
// makes it 0.
Bytes Block(uint8_t type, const Bytes& payload, int sizeDelta = 0) {
    Bytes b = {type};
    Put32(b, static_cast<int32_t>(payload.size()) + 4 + sizeDelta);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kHeader = {'F', 'N', 'T', 1};

TEST(FontFile, ReadsGlyphsAndKerning) {
    // Blocks of types 1, 2 and 9 are passed over by their sizes. Only the glyph block (4) and the
    // kerning block (5) fill the records.
    Bytes file =
        Cat({kHeader, Block(1, Bytes(7, 0xAA)), Block(2, {}),
             Block(4, Cat({Glyph('A', 1, 2, 3, 4, -1, 5, 9), Glyph('V', 10, 20, 30, 40, 0, -6, 11)})),
             Block(9, Bytes(3, 1)), Block(5, Cat({Pair('A', 'V', -2), Pair('V', 'A', 1)}))});
    cFontRecords r;
    EXPECT_EQ(ParseFontFile(file.data(), file.size(), r), 1);
    ASSERT_EQ(r.glyphs.size(), 2u);
    const FontGlyph& a = r.glyphs[0];
    EXPECT_EQ(a.id, 'A');
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.height, 4);
    EXPECT_EQ(a.xoffset, -1);
    EXPECT_EQ(a.yoffset, 5);
    EXPECT_EQ(a.xadvance, 9);
    EXPECT_EQ(r.glyphs[1].yoffset, -6);
    ASSERT_EQ(r.kerning.size(), 2u);
    EXPECT_EQ(r.kerning[0].first, 'A');
    EXPECT_EQ(r.kerning[0].second, 'V');
    EXPECT_EQ(r.kerning[0].amount, -2);
}

// A later block of a type replaces the earlier one.
TEST(FontFile, SecondBlockReplacesFirst) {
    // The final empty kerning block still sets hasKerning, but it leaves no pairs.
    Bytes file =
        Cat({kHeader, Block(4, Cat({Glyph('a', 0, 0, 1, 1, 0, 0, 1), Glyph('b', 0, 0, 1, 1, 0, 0, 1)})),
             Block(5, Pair('a', 'b', -1)), Block(4, Glyph('c', 0, 0, 1, 1, 0, 0, 1)), Block(5, {})});
    cFontRecords r;
    EXPECT_EQ(ParseFontFile(file.data(), file.size(), r), 1);
    ASSERT_EQ(r.glyphs.size(), 1u);
    EXPECT_EQ(r.glyphs[0].id, 'c');
    EXPECT_TRUE(r.hasKerning);
    EXPECT_TRUE(r.kerning.empty());
}

// Damaged files: the reader stops, keeps only whole records and reports 0.
TEST(FontFile, DamagedFiles) {
    // Two glyphs take 36 bytes, so the whole file is 4 + 5 + 36 = 45 bytes.
    const Bytes two = Cat({Glyph('A', 0, 0, 4, 4, 0, 0, 5), Glyph('B', 0, 0, 4, 4, 0, 0, 6)});
    const Bytes whole = Cat({kHeader, Block(4, two)});
    // Each case gives the expected return value and the counts of glyph and kerning records kept.
    // In "second record cut", 31 of the 36 glyph bytes remain, which is one whole 18-byte record.
    // "first record cut" leaves 10 bytes, so no record. "odd record block" has 43 bytes: two
    // records plus a 7-byte tail, which is not an error. A size below 4, or one that reaches past
    // the end, returns 0, but records read before the damage are kept.
    struct Case {
        const char* what;
        Bytes file;
        int answer;
        size_t glyphs, pairs;
    } cases[] = {
        {"empty file", {}, 0, 0, 0},
        {"short header", {'F', 'N'}, 0, 0, 0},
        {"header only", kHeader, 1, 0, 0},
        {"type byte only", Cat({kHeader, {4}}), 0, 0, 0},
        {"size cut", Cat({kHeader, {4, 9, 0}}), 0, 0, 0},
        {"size 0", Cat({kHeader, Block(4, two, -(int)two.size() - 4)}), 0, 0, 0},
        {"size 3", Cat({kHeader, Block(4, two, -(int)two.size() - 1)}), 0, 0, 0},
        {"negative size", Cat({kHeader, Block(1, {}, -100), Block(4, two)}), 0, 0, 0},
        {"huge size", Cat({kHeader, Block(4, two, 0x7FFF0000)}), 0, 2, 0},
        {"second record cut", Bytes(whole.begin(), whole.end() - 5), 0, 1, 0},
        {"first record cut", Bytes(whole.begin(), whole.begin() + 4 + 5 + 10), 0, 0, 0},
        {"odd record block", Cat({kHeader, Block(4, Cat({two, Bytes(7, 0)})), Block(5, Pair(1, 2, 3))}), 1, 2,
         1},
        {"skipped block past end", Cat({kHeader, Block(4, two), Block(2, Bytes(3, 0), 50)}), 0, 2, 0},
        {"kerning cut", Cat({kHeader, Block(4, two), Block(5, Cat({Pair(1, 2, 3), Pair(4, 5, 6)}), 4)}), 0, 2,
         2},
        {"garbage after blocks", Cat({whole, {5, 1}}), 0, 2, 0},
    };
    for (const Case& c : cases) {
        // A fresh record set for each case, so counts from one case do not carry into the next.
        cFontRecords r;
        EXPECT_EQ(ParseFontFile(c.file.data(), c.file.size(), r), c.answer) << c.what;
        EXPECT_EQ(r.glyphs.size(), c.glyphs) << c.what;
        EXPECT_EQ(r.kerning.size(), c.pairs) << c.what;
    }
    cFontRecords r;
    // A null buffer with a nonzero length returns 0.
    EXPECT_EQ(ParseFontFile(nullptr, 100, r), 0);
}

TEST(FontFile, ReadsFromDisk) {
    cTempDir dir;
    Bytes file = Cat({kHeader, Block(4, Glyph('Q', 1, 1, 1, 1, 0, 0, 3))});
    ASSERT_TRUE(WriteBytes(dir.File("f.fnt"), file));
    cFontRecords r;
    EXPECT_EQ(ReadFontFile(dir.File("f.fnt").c_str(), r), 1);
    ASSERT_EQ(r.glyphs.size(), 1u);
    // The same records object is reused here. A missing file returns 0 and leaves no glyphs, so a
    // failed read does not keep the earlier result.
    EXPECT_EQ(ReadFontFile(dir.File("none.fnt").c_str(), r), 0);
    EXPECT_TRUE(r.glyphs.empty());
    EXPECT_EQ(ReadFontFile(dir.path.c_str(), r), 0);  // a directory
}

// The project's font tool writes a font; the reader gets back exactly the
// records the tool reports.
TEST(FontFile, FontToolRoundTrip) {
    cTempDir dir;
    // The tool path is built from the build directory. With --list, the tool writes its files into
    // the temporary directory and prints one line per record.
    std::string tool = std::string(MORVANE_BUILD_DIR) + "/tools/fontgen/fontgen";
    std::string command = tool + " --list " + dir.path;
    // popen reads the tool's standard output. Each line is "glyph" followed by 8 integers, in the
    // order compared below, or "kern" followed by 3.
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) listing += line;
    // pclose returns the tool's wait status, so 0 requires a normal exit with status 0.
    ASSERT_EQ(pclose(pipe), 0) << command;

    cFontRecords r;
    ASSERT_EQ(ReadFontFile(dir.File("font.fnt").c_str(), r), 1);
    std::istringstream in(listing);
    std::string kind;
    size_t g = 0, k = 0;
    // Records are matched by position: the n-th glyph line is checked against glyphs[n], so the
    // tool and the reader must agree on order as well as on values.
    while (in >> kind) {
        if (kind == "glyph") {
            int v[8];
            for (int& x : v) in >> x;
            // The ASSERT stops the test before it indexes past the records, if the listing has
            // more lines than were read.
            ASSERT_LT(g, r.glyphs.size());
            const FontGlyph& q = r.glyphs[g++];
            int got[8] = {q.id, q.x, q.y, q.width, q.height, q.xoffset, q.yoffset, q.xadvance};
            for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], v[i]) << "glyph " << v[0] << " field " << i;
        } else {
            ASSERT_EQ(kind, "kern");
            int v[3];
            for (int& x : v) in >> x;
            ASSERT_LT(k, r.kerning.size());
            const KerningPair& p = r.kerning[k++];
            EXPECT_EQ(p.first, v[0]);
            EXPECT_EQ(p.second, v[1]);
            EXPECT_EQ(p.amount, v[2]);
        }
    }
    // Equal counts also catch records the reader has that the listing lacks.
    EXPECT_EQ(g, r.glyphs.size());
    EXPECT_EQ(k, r.kerning.size());
    EXPECT_EQ(g, 95u);  // the printable ASCII characters
    EXPECT_GT(k, 0u);   // DejaVu Sans kerns pairs such as "AV"

    cFreeImageScope freeImage;
    // The tool's image must load as JPEG with 8 bits per pixel.
    FIBITMAP* image = FreeImage_Load(FIF_JPEG, dir.File("font.jpg").c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(image), 8u);
    unsigned side = FreeImage_GetWidth(image);
    // Each glyph rectangle must end within the image width. For example, a glyph at x 250 with
    // width 8 fails on a 256-wide image.
    for (const FontGlyph& q : r.glyphs) EXPECT_LE(q.x + q.width, side) << q.id;
    FreeImage_Unload(image);
}

}  // namespace
