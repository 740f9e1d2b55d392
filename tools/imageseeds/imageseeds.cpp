// imageseeds: the seed corpus of the image fuzz target.
//
//   imageseeds DIR
//
// writes into DIR small valid files of every format the image reader decodes,
// in the layouts their writers make: JPEG (grey, 4:2:0, 4:4:4, progressive,
// with a comment, Exif and XMP segments), PNG (1-, 4- and 8-bit palettes,
// grey, RGB, RGBA, 16 bits per channel, interlaced, a text chunk), TGA
// (colour-mapped, true colour and grey, plain and run-length, and the
// engine's own uncompressed form, grey with alpha) and BMP (1-, 4- and 8-bit
// palettes, RLE8 and RLE4, 16, 24 and 32 bits, bit fields at 16, 24 and 32
// bits with and without alpha, rows either way, info headers from OS/2 1.x
// to V5). The sides are odd so that the reader's row rule widens them. Into
// DIR/refused it writes headers of 1024 x 1024 pictures (the fuzz target's
// largest side) over data that cannot give them, which the reader refuses
// before it makes the picture: a run-length TGA of one packet, a PNG of 100
// bytes of compressed data, a JPEG without scan data, RLE8 and RLE4 BMPs of
// an end code; and a progressive JPEG whose frame is too large, refused by
// its size before the decoder sees it. The committed corpus is this tool's output:
//
//   build/tools/imageseeds/imageseeds tests/fuzz/corpus/image
#include <FreeImage.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files.h"
#include "resources/image.h"
#include "support/image_layouts.h"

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

bool SaveBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
    const bool ok = WriteFile(path.c_str(), bytes.data(), bytes.size()) == 1;
    if (!ok) std::fprintf(stderr, "imageseeds: cannot write %s\n", path.c_str());
    return ok;
}

// Run-length codes of a kWidth x kHeight picture: each row a run of 3 pixels
// and 4 given one by one, rows apart by end-of-line codes, then the end of
// the picture. With every code a writer uses, row 2 is a run of two and a
// move into row 3, and the last row ends with an end-of-line code too (as
// GIMP writes them; FreeImage's reader refused that).
std::vector<uint8_t> RunLengthCodes(bool four, bool everyCode) {
    std::vector<uint8_t> codes;
    for (int y = 0; y < kHeight; ++y) {
        if (everyCode && y == 1) {
            codes.insert(codes.end(), {2, BYTE(four ? 0x9A : 9), 0, 2, 3, 1});  // move 3 right, 1 up
            continue;
        }
        codes.insert(codes.end(), {3, BYTE(four ? 0x12 * (y + 1) : y)});
        if (four)
            codes.insert(codes.end(), {0, 4, BYTE(0x34 + y), BYTE(0x56 + y)});
        else
            codes.insert(codes.end(), {0, 4, BYTE(y + 1), BYTE(y + 2), BYTE(y + 3), BYTE(y + 4)});
        if (everyCode || y + 1 < kHeight) codes.insert(codes.end(), {0, 0});
    }
    codes.insert(codes.end(), {0, 1});
    return codes;
}

// A BMP of the picture in a layout: the info header's size, depth,
// compression and masks; bottom-up unless topDown; run-length codes with
// every code unless not everyCode.
std::vector<uint8_t> BmpSeed(uint32_t infoSize, int bits, uint32_t compression,
                             std::array<uint32_t, 4> masks = {}, bool topDown = false,
                             bool everyCode = true) {
    cBmpLayout l;
    l.infoSize = infoSize, l.bits = bits, l.compression = compression, l.masks = masks;
    l.width = kWidth, l.height = topDown ? -kHeight : kHeight;
    if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i)
            l.palette.push_back(uint32_t(i) << 16 | (255 - i) << 8 | (i * 37 % 256));
    if (infoSize == 108) l.colourSpace = kBmpCalibratedRgb, l.primaries = true;
    if (compression == kBmpRle8 || compression == kBmpRle4) {
        l.pixels = RunLengthCodes(compression == kBmpRle4, everyCode);
    } else {
        // Packed by the file's masks, or by those of plain 16-, 24- and 32-bit pixels.
        std::array<uint32_t, 4> pack = masks;
        if (compression == kBmpRgb && bits == 16) pack = {0x7C00, 0x03E0, 0x001F, 0};
        if (compression == kBmpRgb && bits >= 24) pack = {0xFF0000, 0xFF00, 0xFF, bits == 32 ? 0xFF000000u : 0};
        l.pixels = BmpRows(l, [&](int x, int y) {
            if (bits <= 8) return uint32_t(x + y * 3) % (1u << bits);
            const int channels[4] = {x * 36, y * 60, 200 - x * 20, 255 - y * 50};
            uint32_t v = 0;
            for (size_t k = 0; k < 4; ++k) {
                int shift = 0;
                while (pack[k] && !((pack[k] >> shift) & 1)) ++shift;
                v |= uint32_t(uint64_t(channels[k]) * (pack[k] >> shift) / 255) << shift;
            }
            return v;
        });
    }
    return BmpFile(l);
}

// Grey with alpha, as GIMP writes it: 16 bits a pixel, 8 of them alpha;
// plain from the bottom, or run-length from the top.
std::vector<uint8_t> GreyAlphaTga(bool runLength) {
    std::vector<uint8_t> b = TgaHeader(runLength ? 11 : 3, kWidth, kHeight, 16, runLength ? 0x28 : 0x08);
    for (int y = 0; y < kHeight; ++y) {
        if (runLength && y % 2) {
            b.insert(b.end(), {BYTE(0x80 | (kWidth - 1)), BYTE(y * 40), BYTE(255 - y * 30)});
            continue;
        }
        if (runLength) b.push_back(BYTE(kWidth - 1));
        for (int x = 0; x < kWidth; ++x) b.insert(b.end(), {BYTE(x * 36 + y), BYTE(255 - x * 30)});
    }
    return b;
}

// Headers over data that cannot give their pictures.
const int kClaimedSide = 1024;

std::vector<uint8_t> OnePacketTga() {
    std::vector<uint8_t> b = TgaHeader(10, kClaimedSide, kClaimedSide, 24);
    b.insert(b.end(), {0xFF, 10, 20, 30});
    return b;
}

std::vector<uint8_t> ShortDataPng() {
    cPngLayout l;
    l.width = l.height = kClaimedSide, l.colourType = 6;
    l.idat.assign(100, 0);
    l.idat[0] = 0x78, l.idat[1] = 0x9C;
    return PngFile(l);
}

// A grey baseline JPEG: a quantisation table, the frame, a scan header and no scan data.
// A grey JPEG of `side` x `side` without scan data: baseline, or (frame
// 0xC2) progressive, whose scan begins with the DC coefficients alone.
std::vector<uint8_t> ScanlessJpeg(uint8_t frame, int side) {
    std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    b.insert(b.end(), 64, 1);
    const uint8_t high = uint8_t(side >> 8), low = uint8_t(side & 0xFF);
    b.insert(b.end(), {0xFF, frame, 0x00, 0x0B, 0x08, high, low, high, low, 0x01, 0x01, 0x11, 0x00});
    const uint8_t last = frame == 0xC2 ? 0x00 : 0x3F;
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, last, 0x00, 0xFF, 0xD9});
    return b;
}

std::vector<uint8_t> EndCodeBmp(int bits) {
    cBmpLayout l;
    l.width = l.height = kClaimedSide, l.bits = bits, l.compression = bits == 8 ? kBmpRle8 : kBmpRle4;
    l.palette = {0, 0xFFFFFF};
    l.pixels = {0, 1};
    return BmpFile(l);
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
    ok &= SaveBytes(BmpSeed(40, 8, kBmpRle8, {}, false, false), dir + "palette8_rle.bmp");
    ok &= Save(Picture565(), FIF_BMP, BMP_DEFAULT, dir + "rgb565.bmp");
    ok &= Save(Picture(24), FIF_BMP, BMP_DEFAULT, dir + "rgb.bmp");
    ok &= Save(Picture(32), FIF_BMP, BMP_DEFAULT, dir + "rgba.bmp");
    // The layouts of other writers, through the engine's own BMP reader.
    const std::array<uint32_t, 4> argb8888 = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    const std::array<uint32_t, 4> rgb565 = {0xF800, 0x07E0, 0x001F, 0};
    const std::array<uint32_t, 4> argb1555 = {0x7C00, 0x03E0, 0x001F, 0x8000};
    const std::array<uint32_t, 4> argb4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
    ok &= SaveBytes(BmpSeed(124, 32, kBmpBitFields, argb8888), dir + "v5_argb8888.bmp");
    ok &= SaveBytes(BmpSeed(124, 32, kBmpBitFields, {0xFF0000, 0xFF00, 0xFF, 0}), dir + "v5_xrgb8888.bmp");
    ok &= SaveBytes(BmpSeed(124, 16, kBmpBitFields, rgb565), dir + "v5_rgb565.bmp");
    ok &= SaveBytes(BmpSeed(124, 16, kBmpBitFields, argb1555), dir + "v5_argb1555.bmp");
    ok &= SaveBytes(BmpSeed(124, 24, kBmpRgb, {}, true), dir + "v5_rgb_top_down.bmp");
    ok &= SaveBytes(BmpSeed(124, 8, kBmpRle8), dir + "v5_palette8_rle.bmp");
    ok &= SaveBytes(BmpSeed(124, 1, kBmpRgb), dir + "v5_palette1.bmp");
    ok &= SaveBytes(BmpSeed(108, 32, kBmpBitFields, argb8888), dir + "v4_argb8888.bmp");
    ok &= SaveBytes(BmpSeed(56, 16, kBmpBitFields, argb4444), dir + "v3_argb4444.bmp");
    ok &= SaveBytes(BmpSeed(56, 32, kBmpBitFields, argb8888, true), dir + "v3_argb8888_top_down.bmp");
    ok &= SaveBytes(BmpSeed(52, 16, kBmpBitFields, rgb565), dir + "v2_rgb565.bmp");
    ok &= SaveBytes(BmpSeed(40, 32, kBmpAlphaBitFields, argb8888), dir + "alpha_bit_fields.bmp");
    ok &= SaveBytes(BmpSeed(40, 32, kBmpBitFields, {0xFF, 0xFF00, 0xFF0000, 0}), dir + "abgr8888.bmp");
    ok &= SaveBytes(BmpSeed(124, 24, kBmpBitFields, {0xFF, 0xFF00, 0xFF0000, 0}),
                    dir + "v5_bgr888_bit_fields.bmp");
    ok &= SaveBytes(BmpSeed(40, 16, kBmpRgb, {}, true), dir + "rgb555_top_down.bmp");
    ok &= SaveBytes(BmpSeed(40, 4, kBmpRle4), dir + "palette4_rle.bmp");
    ok &= SaveBytes(BmpSeed(12, 8, kBmpRgb), dir + "os2v1_palette8.bmp");
    ok &= SaveBytes(BmpSeed(64, 8, kBmpRgb), dir + "os2v2_palette8.bmp");
    ok &= SaveBytes(BmpSeed(16, 24, kBmpRgb), dir + "os2v2_short_rgb.bmp");
    ok &= SaveBytes(GreyAlphaTga(false), dir + "grey_alpha.tga");
    ok &= SaveBytes(GreyAlphaTga(true), dir + "grey_alpha_rle.tga");

    const std::string refused = dir + "refused/";
    mkdir(refused.c_str(), 0755);
    ok &= SaveBytes(OnePacketTga(), refused + "tga_rle_one_packet.tga");
    ok &= SaveBytes(ShortDataPng(), refused + "png_rgba_short_data.png");
    ok &= SaveBytes(ScanlessJpeg(0xC0, kClaimedSide), refused + "jpeg_no_scan_data.jpg");
    ok &= SaveBytes(ScanlessJpeg(0xC2, 0xFFFF), refused + "jpeg_progressive_huge_frame.jpg");
    ok &= SaveBytes(EndCodeBmp(8), refused + "bmp_rle8_end_code.bmp");
    ok &= SaveBytes(EndCodeBmp(4), refused + "bmp_rle4_end_code.bmp");

    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
