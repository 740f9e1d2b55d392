// The glyph file of the bitmap font ("font.fnt").
//
// Layout, little-endian: a 4-byte header that is not interpreted, then blocks
// {type u8, size i32, payload of size - 4 bytes}. Type 4 holds 18-byte glyph
// records, type 5 6-byte kerning pairs; every other type is skipped. A later
// block of a type replaces an earlier one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One glyph of the font image (18 bytes in the file, the last 2 unused).
struct FontGlyph {
    uint16_t id;       // character code
    uint16_t x;        // left edge in the image, pixels from the left
    uint16_t y;        // top edge in the image, pixels from the top
    uint16_t width;    // pixels
    uint16_t height;   // pixels
    int16_t xoffset;   // quad's left edge from the pen
    int16_t yoffset;   // quad's top edge from the text position, downward
    int16_t xadvance;  // pen advance after the glyph
};

// One kerning pair (6 bytes in the file).
struct KerningPair {
    uint16_t first;   // left character
    uint16_t second;  // right character
    int16_t amount;   // added to the pen between the two
};

constexpr size_t kFontGlyphBytes = 18;
constexpr size_t kKerningPairBytes = 6;

struct cFontRecords {
    std::vector<FontGlyph> glyphs;
    std::vector<KerningPair> kerning;
    bool hasGlyphs = false;  // a glyph block was read (it may hold no record)
    bool hasKerning = false;
};

// Reads the blocks of a glyph file held in memory. Stops at a block size
// below 4, at a block that runs past the end (keeping the whole records it
// holds) or at a truncated block header. Answers 1 when every block was whole,
// 0 when the file was damaged or too short for its header; out holds what was
// read either way.
int ParseFontFile(const uint8_t* data, size_t size, cFontRecords& out);

// Reads the file at path whole and parses it. Answers 0 also when it does not
// open or is larger than 16 MB (nothing is read then).
int ReadFontFile(const char* path, cFontRecords& out);
