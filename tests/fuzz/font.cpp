// Fuzz target of the font glyph-file reader: any bytes must parse without a
// crash or a read past the data, and the counts must fit the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "resources/font_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cFontRecords records;
    ParseFontFile(data, size, records);
    if (records.glyphs.size() * kFontGlyphBytes > size || records.kerning.size() * kKerningPairBytes > size)
        std::abort();
    return 0;
}
