// imageseeds: the seed corpus of the image fuzz target.
//
//   imageseeds DIR
//
// writes into DIR small valid files of every format the image reader decodes,
// in the layouts their writers make: JPEG (grey, 4:2:0, 4:4:4, progressive,
// with a comment, Exif and XMP segments), PNG (1-, 4- and 8-bit palettes,
// grey, RGB, RGBA, 16 bits per channel, interlaced, a text chunk), TGA
// (colour-mapped, true colour and grey, plain and run-length, and the
// engine's own uncompressed form) and BMP (1-, 4- and 8-bit palettes, RLE,
// 16, 24 and 32 bits). The sides are odd so that the reader's row rule
// widens them. The committed corpus is this tool's output:
//
//   build/tools/imageseeds/imageseeds tests/fuzz/corpus/image
#include <FreeImage.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files.h"
#include "resources/image.h"

namespace {

const int kWidth = 7, kHeight = 5;

// A picture with a gradient, so that every channel holds more than one value.
FIBITMAP* Picture(int bpp) {
    FIBITMAP* dib = FreeImage_Allocate(kWidth, kHeight, bpp);
    if (!dib) return nullptr;
    if (bpp <= 8) {
        RGBQUAD* palette = FreeImage_GetPalette(dib);
        const int colours = 1 << bpp;
        for (int i = 0; i < colours; ++i) {
            palette[i].rgbRed = BYTE(i * 255 / (colours - 1));
            palette[i].rgbGreen = BYTE(255 - i * 255 / (colours - 1));
            palette[i].rgbBlue = BYTE(i * 37);
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                BYTE index = BYTE((x + y * 3) % colours);
                FreeImage_SetPixelIndex(dib, unsigned(x), unsigned(y), &index);
            }
        return dib;
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            RGBQUAD c = {BYTE(x * 30), BYTE(y * 50), BYTE(200 - x * 20), BYTE(255 - y * 40)};
            FreeImage_SetPixelColor(dib, unsigned(x), unsigned(y), &c);
        }
    return dib;
}

// The same picture in grey (a palette that counts up).
FIBITMAP* GreyPicture() {
    FIBITMAP* dib = FreeImage_Allocate(kWidth, kHeight, 8);
    if (!dib) return nullptr;
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i) palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) FreeImage_GetScanLine(dib, y)[x] = BYTE(x * 30 + y * 10);
    return dib;
}

// 16 bits per channel.
FIBITMAP* DeepPicture(FREE_IMAGE_TYPE type) {
    FIBITMAP* dib = FreeImage_AllocateT(type, kWidth, kHeight);
    if (!dib) return nullptr;
    for (int y = 0; y < kHeight; ++y) {
        WORD* row = reinterpret_cast<WORD*>(FreeImage_GetScanLine(dib, y));
        const int channels = type == FIT_UINT16 ? 1 : type == FIT_RGB16 ? 3 : 4;
        for (int i = 0; i < kWidth * channels; ++i) row[i] = WORD(i * 2500 + y * 900);
    }
    return dib;
}

// A 16-bit 5-6-5 BMP picture.
FIBITMAP* Picture565() {
    FIBITMAP* dib = FreeImage_Allocate(kWidth, kHeight, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK,
                                       FI16_565_BLUE_MASK);
    if (!dib) return nullptr;
    for (int y = 0; y < kHeight; ++y) {
        WORD* row = reinterpret_cast<WORD*>(FreeImage_GetScanLine(dib, y));
        for (int x = 0; x < kWidth; ++x) row[x] = WORD((x * 4) << 11 | (y * 12) << 5 | (31 - x * 4));
    }
    return dib;
}

// An Exif block as JPEG files carry it: "Exif", a little-endian TIFF header
// and one directory with the orientation and a description.
std::vector<BYTE> ExifBlock() {
    std::vector<BYTE> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](int v) { b.insert(b.end(), {BYTE(v), BYTE(v >> 8)}); };
    auto put32 = [&](long v) { b.insert(b.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}); };
    put16(2);
    put16(0x0112), put16(3), put32(1), put16(1), put16(0);  // orientation: SHORT 1
    put16(0x010E), put16(2), put32(6), put32(8 + 2 + 2 * 12 + 4);  // description: ASCII at its offset
    put32(0);  // no next directory
    for (char c : std::string("seeds")) b.push_back(BYTE(c));
    b.push_back(0);
    return b;
}

bool AddMetadata(FIBITMAP* dib, bool exif) {
    bool ok = FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, dib, "Comment", "seed") != 0;
    ok = ok && FreeImage_SetMetadataKeyValue(FIMD_XMP, dib, "XMLPacket",
                                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>") != 0;
    if (ok && exif) {
        const std::vector<BYTE> block = ExifBlock();
        FITAG* tag = FreeImage_CreateTag();
        ok = tag && FreeImage_SetTagKey(tag, "ExifRaw") && FreeImage_SetTagType(tag, FIDT_BYTE) &&
             FreeImage_SetTagCount(tag, DWORD(block.size())) && FreeImage_SetTagLength(tag, DWORD(block.size())) &&
             FreeImage_SetTagValue(tag, block.data()) && FreeImage_SetMetadata(FIMD_EXIF_RAW, dib, "ExifRaw", tag);
        if (tag) FreeImage_DeleteTag(tag);
    }
    return ok;
}

bool Save(FIBITMAP* dib, FREE_IMAGE_FORMAT format, int flags, const std::string& path) {
    const bool ok = dib && FreeImage_Save(format, dib, path.c_str(), flags);
    if (dib) FreeImage_Unload(dib);
    if (!ok) std::fprintf(stderr, "imageseeds: cannot write %s\n", path.c_str());
    return ok;
}

// The engine's own TGA, by its writer: uncompressed true colour or grey.
bool SaveEngineTga(int bpp, const std::string& path) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < bpp / 8; ++c) pixels.push_back(BYTE(x * 30 + y * 10 + c * 60));
    const bool ok = WriteTga(path.c_str(), kWidth, kHeight, uint8_t(bpp), pixels.data()) == 1;
    if (!ok) std::fprintf(stderr, "imageseeds: cannot write %s\n", path.c_str());
    return ok;
}

// An 8-bit run-length BMP, written here: FreeImage's writer ends the last
// row with an end-of-line code that its reader refuses. Each row is a run of
// 3 pixels and 4 pixels given one by one.
bool SaveRle8Bmp(const std::string& path) {
    std::vector<BYTE> rle;
    for (int y = 0; y < kHeight; ++y) {
        rle.insert(rle.end(), {3, BYTE(y), 0, 4, BYTE(y + 1), BYTE(y + 2), BYTE(y + 3), BYTE(y + 4)});
        if (y + 1 < kHeight) rle.insert(rle.end(), {0, 0});  // end of line
    }
    rle.insert(rle.end(), {0, 1});  // end of the picture
    std::vector<BYTE> b;
    auto put = [&](unsigned long v, int bytes) {
        for (int k = 0; k < bytes; ++k) b.push_back(BYTE(v >> (8 * k)));
    };
    const unsigned long offset = 14 + 40 + 256 * 4;
    b.push_back('B'), b.push_back('M');
    put(offset + rle.size(), 4), put(0, 4), put(offset, 4);
    put(40, 4), put(kWidth, 4), put(kHeight, 4), put(1, 2), put(8, 2);
    put(1, 4), put(rle.size(), 4), put(2835, 4), put(2835, 4), put(256, 4), put(0, 4);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {BYTE(i * 37), BYTE(255 - i), BYTE(i), 0});
    b.insert(b.end(), rle.begin(), rle.end());
    const bool ok = WriteFile(path.c_str(), b.data(), b.size()) == 1;
    if (!ok) std::fprintf(stderr, "imageseeds: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imageseeds DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    FreeImage_Initialise(FALSE);
    bool ok = true;

    ok &= Save(GreyPicture(), FIF_JPEG, JPEG_QUALITYGOOD, dir + "grey.jpg");
    ok &= Save(Picture(24), FIF_JPEG, JPEG_QUALITYGOOD | JPEG_SUBSAMPLING_420, dir + "rgb420.jpg");
    ok &= Save(Picture(24), FIF_JPEG, JPEG_QUALITYGOOD | JPEG_SUBSAMPLING_444 | JPEG_PROGRESSIVE,
               dir + "rgb444_progressive.jpg");
    FIBITMAP* tagged = Picture(24);
    ok &= tagged && AddMetadata(tagged, true);
    ok &= Save(tagged, FIF_JPEG, JPEG_QUALITYNORMAL | JPEG_SUBSAMPLING_422, dir + "rgb422_exif.jpg");

    ok &= Save(Picture(1), FIF_PNG, PNG_DEFAULT, dir + "palette1.png");
    ok &= Save(Picture(4), FIF_PNG, PNG_DEFAULT, dir + "palette4.png");
    ok &= Save(Picture(8), FIF_PNG, PNG_INTERLACED, dir + "palette8_interlaced.png");
    ok &= Save(GreyPicture(), FIF_PNG, PNG_DEFAULT, dir + "grey.png");
    FIBITMAP* text = Picture(24);
    ok &= text && AddMetadata(text, false);
    ok &= Save(text, FIF_PNG, PNG_Z_BEST_SPEED, dir + "rgb_text.png");
    ok &= Save(Picture(32), FIF_PNG, PNG_DEFAULT, dir + "rgba.png");
    ok &= Save(DeepPicture(FIT_UINT16), FIF_PNG, PNG_DEFAULT, dir + "grey16.png");
    ok &= Save(DeepPicture(FIT_RGB16), FIF_PNG, PNG_DEFAULT, dir + "rgb16.png");
    ok &= Save(DeepPicture(FIT_RGBA16), FIF_PNG, PNG_INTERLACED, dir + "rgba16_interlaced.png");

    ok &= Save(Picture(8), FIF_TARGA, TARGA_DEFAULT, dir + "palette8.tga");
    ok &= Save(Picture(8), FIF_TARGA, TARGA_SAVE_RLE, dir + "palette8_rle.tga");
    ok &= Save(Picture(24), FIF_TARGA, TARGA_SAVE_RLE, dir + "rgb_rle.tga");
    ok &= Save(Picture(32), FIF_TARGA, TARGA_DEFAULT, dir + "rgba.tga");
    ok &= Save(Picture(32), FIF_TARGA, TARGA_SAVE_RLE, dir + "rgba_rle.tga");
    ok &= Save(Picture565(), FIF_TARGA, TARGA_DEFAULT, dir + "rgb16.tga");
    ok &= SaveEngineTga(8, dir + "engine_grey.tga");
    ok &= SaveEngineTga(24, dir + "engine_rgb.tga");
    ok &= SaveEngineTga(32, dir + "engine_rgba.tga");

    ok &= Save(Picture(1), FIF_BMP, BMP_DEFAULT, dir + "palette1.bmp");
    ok &= Save(Picture(4), FIF_BMP, BMP_DEFAULT, dir + "palette4.bmp");
    ok &= SaveRle8Bmp(dir + "palette8_rle.bmp");
    ok &= Save(Picture565(), FIF_BMP, BMP_DEFAULT, dir + "rgb565.bmp");
    ok &= Save(Picture(24), FIF_BMP, BMP_DEFAULT, dir + "rgb.bmp");
    ok &= Save(Picture(32), FIF_BMP, BMP_DEFAULT, dir + "rgba.bmp");

    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
