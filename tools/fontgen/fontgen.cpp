// fontgen: renders the printable ASCII characters of a TrueType font with
// FreeType into one grey image and writes the engine's two font files:
//
//   font.jpg  white glyphs on black, packed in shelves, a small gap between them
//   font.fnt  a 4-byte header, then blocks {type u8, size i32, payload}; size
//             counts from the size field (payload = size - 4 bytes). Type 1 holds
//             the face's size and line height, 2 the image size, 3 the image
//             name (all skipped by the engine), 4 the 18-byte glyph records and
//             5 the 6-byte kerning pairs. Everything little-endian.
//
// Usage: fontgen [--font FILE.ttf] [--size PIXELS] [--image SIDE] [--list] OUTDIR
// --list prints every record written, one a line ("glyph id x y w h xo yo xa",
// "kern first second amount"), so tests can compare them with what is read back.
#include <FreeImage.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kDefaultFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};
constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;
constexpr int kGap = 3;  // pixels between glyphs, against filter and JPEG bleed

struct Glyph {
    uint16_t id, x, y, width, height;
    int16_t xoffset, yoffset, xadvance;
};
struct Kerning {
    uint16_t first, second;
    int16_t amount;
};

void Put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// Appends one block; size counts the 4 bytes of the size field and the payload.
void PutBlock(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& payload) {
    out.push_back(type);
    Put32(out, static_cast<int32_t>(payload.size() + 4));
    out.insert(out.end(), payload.begin(), payload.end());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0) && ok;
}

// Saves a top-row-first grey image as an 8-bit greyscale JPEG.
bool WriteJpeg(const std::string& path, const std::vector<uint8_t>& grey, int side) {
    FIBITMAP* dib = FreeImage_Allocate(side, side, 8);
    if (!dib) return false;
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i) {
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
        palette[i].rgbReserved = 0;
    }
    for (int y = 0; y < side; ++y)  // FreeImage rows run bottom-up
        std::memcpy(FreeImage_GetScanLine(dib, side - 1 - y), &grey[static_cast<size_t>(y) * side], side);
    bool ok = FreeImage_Save(FIF_JPEG, dib, path.c_str(), JPEG_QUALITYSUPERB) != 0;
    FreeImage_Unload(dib);
    return ok;
}

int Usage() {
    std::fprintf(stderr, "usage: fontgen [--font FILE.ttf] [--size PIXELS] [--image SIDE] [--list] OUTDIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fontPath, outDir;
    int pixelSize = 24, side = 256;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--font" && i + 1 < argc)
            fontPath = argv[++i];
        else if (a == "--size" && i + 1 < argc)
            pixelSize = std::atoi(argv[++i]);
        else if (a == "--image" && i + 1 < argc)
            side = std::atoi(argv[++i]);
        else if (a == "--list")
            list = true;
        else if (!a.empty() && a[0] != '-' && outDir.empty())
            outDir = a;
        else
            return Usage();
    }
    if (outDir.empty() || pixelSize < 4 || pixelSize > 256 || side < 16 || side > 4096) return Usage();
    if (fontPath.empty()) {
        for (const char* candidate : kDefaultFonts) {
            if (std::FILE* f = std::fopen(candidate, "rb")) {
                std::fclose(f);
                fontPath = candidate;
                break;
            }
        }
        if (fontPath.empty()) {
            std::fprintf(stderr, "fontgen: no DejaVu font found (package fonts-dejavu-core)\n");
            return 1;
        }
    }

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "fontgen: FreeType does not start\n");
        return 1;
    }
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
        std::fprintf(stderr, "fontgen: cannot use font %s\n", fontPath.c_str());
        FT_Done_FreeType(library);
        return 1;
    }
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int lineHeight = static_cast<int>(face->size->metrics.height >> 6);

    // Shelf packing, left to right, top to bottom.
    std::vector<uint8_t> grey(static_cast<size_t>(side) * side, 0);
    std::vector<Glyph> glyphs;
    int penX = kGap, penY = kGap, shelf = 0;
    for (int c = kFirstChar; c <= kLastChar; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        if (penX + w + kGap > side) {
            penX = kGap;
            penY += shelf + kGap;
            shelf = 0;
        }
        if (penY + h + kGap > side || w + 2 * kGap > side) {
            std::fprintf(stderr, "fontgen: %d pixel glyphs do not fit a %d image\n", pixelSize, side);
            FT_Done_Face(face);
            FT_Done_FreeType(library);
            return 1;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                grey[static_cast<size_t>(penY + y) * side + penX + x] = bm.buffer[y * bm.pitch + x];
        Glyph g;
        g.id = static_cast<uint16_t>(c);
        g.x = static_cast<uint16_t>(penX);
        g.y = static_cast<uint16_t>(penY);
        g.width = static_cast<uint16_t>(w);
        g.height = static_cast<uint16_t>(h);
        g.xoffset = static_cast<int16_t>(slot->bitmap_left);
        g.yoffset = static_cast<int16_t>(ascender - slot->bitmap_top);
        g.xadvance = static_cast<int16_t>((slot->advance.x + 32) >> 6);
        glyphs.push_back(g);
        penX += w + kGap;
        if (h > shelf) shelf = h;
    }

    std::vector<Kerning> kerning;
    if (FT_HAS_KERNING(face)) {
        for (int a = kFirstChar; a <= kLastChar; ++a) {
            FT_UInt ga = FT_Get_Char_Index(face, static_cast<FT_ULong>(a));
            for (int b = kFirstChar; b <= kLastChar && ga; ++b) {
                FT_UInt gb = FT_Get_Char_Index(face, static_cast<FT_ULong>(b));
                FT_Vector delta;
                if (!gb || FT_Get_Kerning(face, ga, gb, FT_KERNING_DEFAULT, &delta) != 0) continue;
                int amount = static_cast<int>(delta.x >> 6);
                if (amount != 0)
                    kerning.push_back(
                        {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<int16_t>(amount)});
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    std::vector<uint8_t> fnt = {'F', 'N', 'T', 1};
    std::vector<uint8_t> info, common, pages, chars, kerns;
    Put16(info, pixelSize);
    Put16(info, lineHeight);
    Put16(common, lineHeight);
    Put16(common, ascender);
    Put16(common, side);
    Put16(common, side);
    for (const char* p = "font.jpg";; ++p) {
        pages.push_back(static_cast<uint8_t>(*p));
        if (!*p) break;
    }
    for (const Glyph& g : glyphs) {
        Put16(chars, g.id);
        Put16(chars, g.x);
        Put16(chars, g.y);
        Put16(chars, g.width);
        Put16(chars, g.height);
        Put16(chars, g.xoffset);
        Put16(chars, g.yoffset);
        Put16(chars, g.xadvance);
        Put16(chars, 0);
    }
    for (const Kerning& k : kerning) {
        Put16(kerns, k.first);
        Put16(kerns, k.second);
        Put16(kerns, k.amount);
    }
    PutBlock(fnt, 1, info);
    PutBlock(fnt, 2, common);
    PutBlock(fnt, 3, pages);
    PutBlock(fnt, 4, chars);
    if (!kerns.empty()) PutBlock(fnt, 5, kerns);

    FreeImage_Initialise(FALSE);
    bool ok = WriteJpeg(outDir + "/font.jpg", grey, side);
    FreeImage_DeInitialise();
    if (!ok || !WriteBytes(outDir + "/font.fnt", fnt)) {
        std::fprintf(stderr, "fontgen: cannot write the font into %s\n", outDir.c_str());
        return 1;
    }
    if (list) {
        for (const Glyph& g : glyphs)
            std::printf("glyph %d %d %d %d %d %d %d %d\n", g.id, g.x, g.y, g.width, g.height, g.xoffset,
                        g.yoffset, g.xadvance);
        for (const Kerning& k : kerning) std::printf("kern %d %d %d\n", k.first, k.second, k.amount);
    }
    return 0;
}
