// Reader of the font's glyph file. Every read goes through cByteCursor, so a
// damaged file ends the walk instead of reading past the data; counts come
// from the records actually read, never from the block size alone.
#include "resources/font_file.h"

#include <cstdio>

#include "engine/files.h"
#include "resources/byte_cursor.h"

namespace {

// No glyph file comes near this; anything larger is not read.
constexpr size_t kMaxFontFileBytes = 16u << 20;

bool ReadGlyph(cByteCursor& in, FontGlyph& g) {
    return in.U16(g.id) && in.U16(g.x) && in.U16(g.y) && in.U16(g.width) && in.U16(g.height) &&
           in.I16(g.xoffset) && in.I16(g.yoffset) && in.I16(g.xadvance) && in.Skip(2);
}

bool ReadPair(cByteCursor& in, KerningPair& k) {
    return in.U16(k.first) && in.U16(k.second) && in.I16(k.amount);
}

// Replaces `records` by the whole records of one block; a partial last record is left out.
template <class Record>
void ReadRecords(cByteCursor& block, size_t recordBytes, bool (*read)(cByteCursor&, Record&),
                 std::vector<Record>& records) {
    records.clear();
    records.reserve(block.size / recordBytes);
    Record r;
    while (block.Left() >= recordBytes && read(block, r)) records.push_back(r);
}

}  // namespace

int ParseFontFile(const uint8_t* data, size_t size, cFontRecords& out) {
    out = cFontRecords();
    cByteCursor in(data, size);
    if (!in.Skip(4)) return 0;
    while (!in.AtEnd()) {
        uint8_t type;
        int32_t blockSize;
        if (!in.U8(type) || !in.I32(blockSize) || blockSize < 4) return 0;
        size_t payload = static_cast<size_t>(blockSize) - 4;
        bool whole = payload <= in.Left();
        cByteCursor block(in.data + in.pos, whole ? payload : in.Left());
        if (type == 4) {
            ReadRecords(block, kFontGlyphBytes, ReadGlyph, out.glyphs);
            out.hasGlyphs = true;
        } else if (type == 5) {
            ReadRecords(block, kKerningPairBytes, ReadPair, out.kerning);
            out.hasKerning = true;
        }
        if (!whole) return 0;
        in.Skip(payload);
    }
    return 1;
}

int ReadFontFile(const char* path, cFontRecords& out) {
    out = cFontRecords();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, kMaxFontFileBytes)) return 0;
    return ParseFontFile(bytes.data(), bytes.size(), out);
}
