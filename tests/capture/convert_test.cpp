// Frame conversion to ARGB: every source format with known values, strides
// and scaling, the frames that are dropped, and MJPEG frames that the test
// encodes with FreeImage.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a CaptureFrame over `in` and converts it into an outW x outH destination that starts
// filled with 0xAB, returning that destination and storing the converter's answer in *answer. A
// side of zero or less is sized as 1, so the buffer is never empty even when a case expects the
// conversion to be refused.
Bytes Convert(const Bytes& in, int w, int h, int stride, eCaptureFormat format, int outW, int outH,
              int* answer) {
    CaptureFrame f;
    f.pixels = in.data();
    f.size = in.size();
    f.width = w;
    f.height = h;
    f.stride = stride;
    f.format = format;
    // The 0xAB fill lets a test tell written bytes from untouched ones; for outW 4 and outH 0 this
    // gives 4 x 1 x 4 = 16 bytes.
    Bytes out(size_t(outW > 0 ? outW : 1) * size_t(outH > 0 ? outH : 1) * 4, 0xAB);
    *answer = ConvertFrameToARGB(f, out.data(), outW, outH);
    return out;
}

// Converts at the frame's own size with stride 0 (tight rows) and expects the answer 1.
Bytes Convert(const Bytes& in, int w, int h, eCaptureFormat format) {
    int answer = 0;
    Bytes out = Convert(in, w, h, 0, format, w, h, &answer);
    EXPECT_EQ(answer, 1);
    return out;
}

// Each case is one row of `width` pixels, and the expected bytes are A, R, G, B. Formats without
// alpha get 255. For BGR32, {10, 20, 30, 40} becomes {255, 30, 20, 10}. YUYV bytes come in groups
// of Y0 U Y1 V, and each group gives two pixels. Out-of-range Y clamps to black or white.
TEST(CaptureConvert, KnownValuesOfEveryRawFormat) {
    const struct {
        const char* name;
        eCaptureFormat format;
        int width;
        Bytes in;
        Bytes argb;
    } cases[] = {
        {"ARGB32 copied", kCaptureARGB32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"BGR32 fourth byte not read",
         kCaptureBGR32,
         2,
         {10, 20, 30, 40, 0, 0, 255, 0},
         {255, 30, 20, 10, 255, 255, 0, 0}},
        {"XBGR32", kCaptureXBGR32, 2, {1, 2, 3, 0, 200, 100, 50, 9}, {255, 3, 2, 1, 255, 50, 100, 200}},
        {"YUYV black and white", kCaptureYUYV, 2, {16, 128, 235, 128}, {255, 0, 0, 0, 255, 255, 255, 255}},
        {"YUYV below black, above white",
         kCaptureYUYV,
         2,
         {0, 128, 255, 128},
         {255, 0, 0, 0, 255, 255, 255, 255}},
        {"YUYV mid grey", kCaptureYUYV, 2, {126, 128, 126, 128}, {255, 128, 128, 128, 255, 128, 128, 128}},
        {"YUYV red", kCaptureYUYV, 2, {81, 90, 81, 240}, {255, 255, 0, 0, 255, 255, 0, 0}},
        {"YUYV green", kCaptureYUYV, 2, {145, 54, 145, 34}, {255, 0, 255, 1, 255, 0, 255, 1}},
        {"YUYV blue", kCaptureYUYV, 2, {41, 240, 41, 110}, {255, 0, 0, 255, 255, 0, 0, 255}},
        {"YUYV odd width takes the pair's first Y",
         kCaptureYUYV,
         3,
         {16, 128, 235, 128, 235, 128, 16, 128},
         {255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
    };
    // SCOPED_TRACE tags any failing expectation with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Convert(c.in, c.width, 1, c.format), c.argb);
    }
}

TEST(CaptureConvert, RowsFollowTheStride) {
    // 3 x 2 XBGR32, rows 16 bytes apart: the padding is never read.
    const Bytes padded = {1,    2,    3,  0,  4,  5, 6,  0,  7,  8, 9,  0,  0xEE, 0xEE,
                          0xEE, 0xEE, 10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18,   0};
    int answer = 0;
    // Stride 16 is four bytes wider than a 3-pixel row of 12. The converter must skip the four
    // 0xEE bytes after row 0, so the 28-byte frame is 16 + 12.
    const Bytes out = Convert(padded, 3, 2, 16, kCaptureXBGR32, 3, 2, &answer);
    ASSERT_EQ(answer, 1);  // the last row needs no padding after it
    // Each XBGR pixel b0, b1, b2 becomes 255, b2, b1, b0; for example 1, 2, 3 becomes 255, 3, 2,
    // 1.
    const Bytes want = {255, 3,  2,  1,  255, 6,  5,  4,  255, 9,  8,  7,
                        255, 12, 11, 10, 255, 15, 14, 13, 255, 18, 17, 16};
    EXPECT_EQ(out, want);
}

TEST(CaptureConvert, OtherSizesTakeTheNearestPixel) {
    // 2 x 2 ARGB pixels a, b / c, d, each byte its pixel's letter.
    const Bytes in = {'a', 'a', 'a', 'a', 'b', 'b', 'b', 'b', 'c', 'c', 'c', 'c', 'd', 'd', 'd', 'd'};
    int answer = 0;
    // Doubling 2 x 2 to 4 x 4 gives each source pixel a 2 x 2 block, as `rows` lists. Only the
    // first byte of each destination pixel is checked.
    const Bytes up = Convert(in, 2, 2, 0, kCaptureARGB32, 4, 4, &answer);
    ASSERT_EQ(answer, 1);
    const char* rows[] = {"aabb", "aabb", "ccdd", "ccdd"};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(up[size_t((y * 4 + x) * 4)], rows[y][x]) << x << "," << y;
    // Shrunk to 1 x 1, the single pixel comes from the top-left source pixel, a.
    const Bytes down = Convert(in, 2, 2, 0, kCaptureARGB32, 1, 1, &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(down[0], 'a');

    // YUYV 4 x 1 black, white, white, black halved: pixels 0 and 2.
    const Bytes yuyv = {16, 128, 235, 128, 235, 128, 16, 128};
    EXPECT_EQ(Convert(yuyv, 4, 1, 0, kCaptureYUYV, 2, 1, &answer), Bytes({255, 0, 0, 0, 255, 255, 255, 255}));
    EXPECT_EQ(answer, 1);
}

// Every case must answer 0 and leave the 64-byte destination untouched, whichever check fails.
TEST(CaptureConvert, FramesThatCannotBeUsedAreDropped) {
    // 48 bytes hold 4 x 3 ARGB pixels at 16 bytes a row. Stride 20 would need 20 x 2 + 16 = 56
    // bytes. Stride 12 is below the 16-byte row. YUYV at width 4 needs 8 bytes a row, 24 in all,
    // so 23 is one short.
    const Bytes four(4 * 4 * 3, 7);  // 4 x 3 at 16 bytes a row
    const struct {
        const char* name;
        size_t size;
        int w, h, stride;
        eCaptureFormat format;
        int outW, outH;
        bool nullPixels;
    } cases[] = {
        {"no pixels", 48, 4, 3, 0, kCaptureARGB32, 4, 3, true},
        {"one byte short", 47, 4, 3, 0, kCaptureARGB32, 4, 3, false},
        {"stride below the row", 48, 4, 3, 12, kCaptureARGB32, 4, 3, false},
        {"negative stride", 48, 4, 3, -16, kCaptureARGB32, 4, 3, false},
        {"padded rows past the end", 48, 4, 3, 20, kCaptureARGB32, 4, 3, false},
        {"zero width", 48, 0, 3, 0, kCaptureARGB32, 4, 3, false},
        {"negative height", 48, 4, -3, 0, kCaptureARGB32, 4, 3, false},
        {"side above the limit", 48, kMaxCaptureSide + 1, 1, 0, kCaptureARGB32, 4, 3, false},
        {"YUYV short", 23, 4, 3, 0, kCaptureYUYV, 4, 3, false},
        {"unknown format", 48, 4, 3, 0, kCaptureFormatCount, 4, 3, false},
        {"empty destination", 48, 4, 3, 0, kCaptureARGB32, 0, 3, false},
        {"destination above the limit", 48, 4, 3, 0, kCaptureARGB32, 4, kMaxCaptureSide + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFrame f;
        f.pixels = c.nullPixels ? nullptr : four.data();
        f.size = c.size;
        f.width = c.w;
        f.height = c.h;
        f.stride = c.stride;
        f.format = c.format;
        Bytes out(64, 0xAB);
        EXPECT_EQ(ConvertFrameToARGB(f, out.data(), c.outW, c.outH), 0);
        // Comparing with a fresh 0xAB buffer shows that no byte was written.
        EXPECT_EQ(out, Bytes(64, 0xAB));  // nothing written
    }
    // The exact byte count is enough.
    CaptureFrame f;
    f.pixels = four.data();
    // 4 x 3 x 4 = 48, so a frame with no spare byte still converts.
    f.size = 48;
    f.width = 4;
    f.height = 3;
    Bytes out(48);
    EXPECT_EQ(ConvertFrameToARGB(f, out.data(), 4, 3), 1);
    // The same valid frame with no destination is refused.
    EXPECT_EQ(ConvertFrameToARGB(f, nullptr, 4, 3), 0);
}

// ---- MJPEG -----------------------------------------------------------------------------

struct FreeImageScope {
    // FreeImage is initialised for the scope's lifetime and deinitialised at its end, so each
    // MJPEG test pairs the two calls.
    FreeImageScope() { FreeImage_Initialise(FALSE); }
    ~FreeImageScope() { FreeImage_DeInitialise(); }
};

using Rgb = std::array<uint8_t, 3>;
// Quarters are indexed (bottom half) x 2 + (right half), which is the order of ExpectQuarters'
// probes.
const Rgb kQuarter[4] = {{250, 20, 20}, {20, 250, 20}, {20, 20, 250}, {240, 240, 30}};  // TL, TR, BL, BR

// A 32 x 16 JPEG in four quarters (colour blocks on 8-pixel boundaries).
Bytes QuarterJpeg() {
    FIBITMAP* dib = FreeImage_Allocate(32, 16, 24);
    for (int y = 0; y < 16; y++) {
        // FreeImage stores scanlines bottom-up, so scanline 15 - y is image row y.
        BYTE* row = FreeImage_GetScanLine(dib, 15 - y);  // y counted from the top
        for (int x = 0; x < 32; x++) {
            // For example, x 20 and y 3 give 0 x 2 + 1 = 1, the top-right green.
            const Rgb& c = kQuarter[(y >= 8) * 2 + (x >= 16)];
            // FI_RGBA_* give each channel's byte offset within a pixel, which depends on the
            // platform byte order.
            row[x * 3 + FI_RGBA_RED] = c[0];
            row[x * 3 + FI_RGBA_GREEN] = c[1];
            row[x * 3 + FI_RGBA_BLUE] = c[2];
        }
    }
    FIMEMORY* mem = FreeImage_OpenMemory();
    // Superb quality and 4:4:4 (no chroma subsampling) keep the block colours close enough for the
    // tolerance of 8.
    FreeImage_SaveToMemory(FIF_JPEG, dib, mem, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444);
    BYTE* data = nullptr;
    DWORD size = 0;
    // The acquired pointer belongs to the memory stream, so the bytes are copied out before
    // CloseMemory.
    FreeImage_AcquireMemory(mem, &data, &size);
    Bytes jpeg(data, data + size);
    FreeImage_CloseMemory(mem);
    FreeImage_Unload(dib);
    return jpeg;
}

// Wraps a JPEG as a 32 x 16 MJPEG frame and converts it into an outW x outH destination prefilled
// with 0xAB.
int ConvertJpeg(const Bytes& jpeg, int outW, int outH, Bytes* out) {
    CaptureFrame f;
    f.pixels = jpeg.data();
    f.size = jpeg.size();
    f.width = 32;
    f.height = 16;
    f.format = kCaptureMJPEG;
    out->assign(size_t(outW) * size_t(outH) * 4, 0xAB);
    return ConvertFrameToARGB(f, out->data(), outW, outH);
}

void ExpectQuarters(const Bytes& argb, int w, int h) {
    // Probes sit at one and three quarters of each side; for 8 x 8 they are (2,2), (6,2), (2,6)
    // and (6,6). Byte 0 is alpha, and bytes 1 to 3 are R, G, B within 8 of the source.
    const int probes[4][2] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int q = 0; q < 4; q++) {
        const uint8_t* p = &argb[size_t((probes[q][1] * w + probes[q][0]) * 4)];
        EXPECT_EQ(p[0], 255);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(p[c + 1], kQuarter[q][c], 8) << "quarter " << q << " channel " << c;
    }
}

// Red at the top-left of the output shows that the decoded image is not flipped vertically.
TEST(CaptureConvert, MjpegFramesDecodeTopRowFirst) {
    FreeImageScope fi;
    const Bytes jpeg = QuarterJpeg();
    ASSERT_GT(jpeg.size(), 100u);
    Bytes out;
    ASSERT_EQ(ConvertJpeg(jpeg, 32, 16, &out), 1);
    ExpectQuarters(out, 32, 16);
    // Going from 32 x 16 to 8 x 8 scales the two sides differently, yet each quarter still lands
    // in place.
    ASSERT_EQ(ConvertJpeg(jpeg, 8, 8, &out), 1);  // scaled to the destination
    ExpectQuarters(out, 8, 8);
}

TEST(CaptureConvert, DamagedMjpegFramesAreDropped) {
    FreeImageScope fi;
    const Bytes jpeg = QuarterJpeg();
    Bytes wide = jpeg;
    // The frame header (SOF0) says 9000 pixels wide: refused before decoding.
    bool patched = false;
    // After the FF C0 marker come a 2-byte length, a 1-byte precision and a 2-byte height, so the
    // width sits at offsets 7 and 8. The bound i + 9 keeps i + 8 inside the buffer.
    for (size_t i = 0; i + 9 < wide.size() && !patched; i++)
        if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {
            wide[i + 7] = 9000 >> 8;
            wide[i + 8] = 9000 & 0xFF;
            patched = true;
        }
    ASSERT_TRUE(patched);
    // Cases: empty; start marker only; a PNG signature; the image without its start marker; the
    // first 20 bytes; start then end marker with no image; the patched width.
    const Bytes cases[] = {
        Bytes(),
        Bytes{0xFF, 0xD8},
        Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0},
        Bytes(jpeg.begin() + 2, jpeg.end()),     // no start marker
        Bytes(jpeg.begin(), jpeg.begin() + 20),  // header cut short
        Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0, 0},
        wide,
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SCOPED_TRACE(i);
        Bytes out;
        // Each must answer 0 and leave the 64 bytes of 0xAB as they were.
        EXPECT_EQ(ConvertJpeg(cases[i], 8, 8, &out), 0);
        EXPECT_EQ(out, Bytes(8 * 8 * 4, 0xAB));
    }
}

}  // namespace
