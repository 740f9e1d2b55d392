// Loading a 1024 x 1024 image into a texture slot, PNG and JPEG, on a
// headless context: read, convert, upload with the start-up filter mode
// (mipmapped), then the slot is freed again. Times are per image.
// Reading a 1024 x 1024 BMP into an image buffer (no upload), in the layouts
// FreeImage's writer makes (24 and 32 bits, an 8-bit palette, 5-6-5), RLE8
// and a V5 header with alpha; and decoding alone, the engine's BMP decoder
// beside FreeImage's on the layouts both read. Reading a 1024 x 1024 TGA the
// same way: run-length 24 and 32 bits as FreeImage writes them, 16 bits with
// an alpha bit, and a grey PNG with a transparent level.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "engine/engine.h"
#include "resources/image.h"
#include "resources/image_bmp.h"
#include "shell/host.h"
#include "support/image_layouts.h"

namespace {

const int kSide = 1024;

// RLE8 of 1024 x 1024: each row runs of 16 pixels and 16 given one by one,
// rows apart by end-of-line codes (none after the last, as FreeImage read).
cBmpLayout Rle8Stripes() {
    cBmpLayout l;
    l.width = l.height = kSide, l.bits = 8, l.compression = kBmpRle8;
    for (uint32_t i = 0; i < 256; ++i) l.palette.push_back(i * 0x010203 & 0xFFFFFF);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; x += 32) {
            l.pixels.insert(l.pixels.end(), {16, uint8_t(x + y), 0, 16});
            for (int k = 0; k < 16; ++k) l.pixels.push_back(uint8_t(x * 7 + y + k));
        }
        if (y + 1 < kSide) l.pixels.insert(l.pixels.end(), {0, 0});
    }
    l.pixels.insert(l.pixels.end(), {0, 1});
    return l;
}

// 32 bits with alpha as GIMP writes them: V5 header, bit fields A8R8G8B8.
cBmpLayout V5Argb() {
    cBmpLayout l;
    l.infoSize = 124, l.width = l.height = kSide, l.bits = 32, l.compression = kBmpBitFields;
    l.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    l.pixels = BmpRows(l, [](int x, int y) { return uint32_t(x * 7 + y * 13) * 0x01030507u; });
    return l;
}

// 16 bits with an alpha bit, run-length as Photoshop writes them: runs of
// 16 pixels and 16 given one by one, the top half opaque.
std::vector<uint8_t> Tga16Stripes() {
    std::vector<uint8_t> b = TgaHeader(10, kSide, kSide, 16, 1);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; x += 32) {
            const uint16_t alpha = y >= kSide / 2 ? 0x8000 : 0;
            const uint16_t run = uint16_t(alpha | ((x + y) & 0x7FFF));
            b.insert(b.end(), {0x8F, uint8_t(run), uint8_t(run >> 8), 0x0F});
            for (int k = 0; k < 16; ++k) {
                const uint16_t v = uint16_t(alpha | ((x * 7 + y + k) * 0x0421 & 0x7FFF));
                b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
            }
        }
    return b;
}

// An 8-bit grey PNG (uncompressed blocks) with level 0 transparent.
std::vector<uint8_t> GreyKeyPng() {
    cPngLayout l;
    l.width = l.height = kSide;
    l.rows = PngRows(l, [](int x, int y, int) { return uint32_t(x * 3 + y) & 0xFF; });
    l.chunks = {{"tRNS", {0, 0}}};
    return PngFile(l);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void WriteBmp(const std::string& path, const cBmpLayout& l) {
    const std::vector<uint8_t> bytes = BmpFile(l);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

struct Fixture : BenchEngine {
    std::string root;

    Fixture() {
        char pattern[] = "/tmp/morvane-bench-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        std::string res = root + "/Bench.app/Contents/Resources/";
        std::filesystem::create_directories(res);
        FreeImage_Initialise(FALSE);
        FIBITMAP* dib = FreeImage_Allocate(1024, 1024, 24);
        for (int y = 0; y < 1024; ++y) {
            BYTE* row = FreeImage_GetScanLine(dib, y);
            for (int x = 0; x < 1024 * 3; ++x)
                row[x] = static_cast<BYTE>((x * 7 + y * 13 + ((x * y) >> 6)) & 0xFF);
        }
        FreeImage_Save(FIF_PNG, dib, (res + "image.png").c_str(), 0);
        FreeImage_Save(FIF_JPEG, dib, (res + "image.jpg").c_str(), JPEG_QUALITYGOOD);
        FreeImage_Save(FIF_BMP, dib, (res + "rgb24.bmp").c_str(), BMP_DEFAULT);
        FIBITMAP* rgba = FreeImage_ConvertTo32Bits(dib);
        FreeImage_Save(FIF_BMP, rgba, (res + "rgb32.bmp").c_str(), BMP_DEFAULT);
        FreeImage_Save(FIF_TARGA, dib, (res + "rle24.tga").c_str(), TARGA_SAVE_RLE);
        FreeImage_Save(FIF_TARGA, rgba, (res + "rle32.tga").c_str(), TARGA_SAVE_RLE);
        FIBITMAP* palette = FreeImage_ColorQuantize(dib, FIQ_WUQUANT);
        FreeImage_Save(FIF_BMP, palette, (res + "palette8.bmp").c_str(), BMP_DEFAULT);
        FIBITMAP* high = FreeImage_ConvertTo16Bits565(dib);
        FreeImage_Save(FIF_BMP, high, (res + "rgb565.bmp").c_str(), BMP_DEFAULT);
        for (FIBITMAP* b : {rgba, palette, high}) FreeImage_Unload(b);
        FreeImage_Unload(dib);
        FreeImage_DeInitialise();
        WriteBmp(res + "rle8.bmp", Rle8Stripes());
        WriteBmp(res + "v5_argb.bmp", V5Argb());
        WriteBytes(res + "rle16.tga", Tga16Stripes());
        WriteBytes(res + "grey_key.png", GreyKeyPng());

        const std::string bundle = root + "/Bench.app";
        BenchEngineOptions with;
        with.bundle = bundle.c_str();
        with.start = false;
        if (!Open(64, 64, with)) {
            engine.reset();
            return;
        }
        engine->SetTextureFilter(6);
    }
    ~Fixture() {
        if (host) host->MakeCurrent();
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void LoadInto(benchmark::State& state, const char* name, int filter) {
    Fixture& f = Shared();
    if (!f.engine) {
        state.SkipWithError("no headless context");
        return;
    }
    f.engine->SetTextureFilter(filter);
    for (auto _ : state) {
        int slot = f.engine->LoadTexture(name, GL_REPEAT);
        if (slot == 0) {
            state.SkipWithError("image did not load");
            break;
        }
        glFinish();
        f.engine->DeleteTexture(slot);
    }
}

// The path of a file of the shared bundle; empty, the run skipped, without a context.
std::string BundleFile(benchmark::State& state, const char* name) {
    Fixture& f = Shared();
    if (!f.engine) {
        state.SkipWithError("no headless context");
        return "";
    }
    return std::string(f.engine->resourceDir) + name;
}

// The file through the image reader into an image buffer.
void ReadImageFile(benchmark::State& state, const char* name) {
    const std::string path = BundleFile(state, name);
    if (path.empty()) return;
    for (auto _ : state) {
        int width = 0, height = 0, bytesPerPixel = 0;
        unsigned char* pixels = LoadImageWithFreeImage(path.c_str(), &width, &height, &bytesPerPixel, 0);
        if (!pixels) {
            state.SkipWithError("image not read");
            break;
        }
        benchmark::DoNotOptimize(pixels[0]);
        std::free(pixels);
    }
}

void ReadBmp(benchmark::State& state, const char* name) { ReadImageFile(state, name); }
void ReadTga(benchmark::State& state, const char* name) { ReadImageFile(state, name); }
void ReadPng(benchmark::State& state, const char* name) { ReadImageFile(state, name); }

unsigned DLL_CALLCONV FileRead(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return unsigned(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
}
int DLL_CALLCONV FileSeek(fi_handle handle, long offset, int origin) {
    return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
}
long DLL_CALLCONV FileTell(fi_handle handle) { return std::ftell(static_cast<std::FILE*>(handle)); }

// The bitmap as the decoder gives it, before the image reader's standard
// layout: the engine's own, or FreeImage's.
void DecodeBmp(benchmark::State& state, const char* name, bool freeImage) {
    const std::string path = BundleFile(state, name);
    if (path.empty()) return;
    for (auto _ : state) {
        FIBITMAP* dib = nullptr;
        if (freeImage) {
            dib = FreeImage_Load(FIF_BMP, path.c_str(), 0);
        } else if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            FreeImageIO io = {FileRead, nullptr, FileSeek, FileTell};
            std::fseek(file, 0, SEEK_END);
            dib = ReadBmp(&io, file, std::ftell(file));
            std::fclose(file);
        }
        if (!dib) {
            state.SkipWithError("image not decoded");
            break;
        }
        benchmark::DoNotOptimize(FreeImage_GetBits(dib)[0]);
        FreeImage_Unload(dib);
    }
}

void BM_LoadPng(benchmark::State& state) { LoadInto(state, "image.png", 6); }
void BM_LoadJpeg(benchmark::State& state) { LoadInto(state, "image.jpg", 6); }
void BM_LoadPngNoMipmaps(benchmark::State& state) { LoadInto(state, "image.png", 1); }
void BM_LoadJpegNoMipmaps(benchmark::State& state) { LoadInto(state, "image.jpg", 1); }

}  // namespace

BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPngNoMipmaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegNoMipmaps)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBmp, rgb24, "rgb24.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBmp, rgb32, "rgb32.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBmp, palette8, "palette8.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBmp, rgb565, "rgb565.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBmp, rle8, "rle8.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBmp, v5_argb, "v5_argb.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadTga, rle24, "rle24.tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadTga, rle32, "rle32.tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadTga, rle16_alpha_bit, "rle16.tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadPng, grey_key, "grey_key.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, rgb24, "rgb24.bmp", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, rgb24_freeimage, "rgb24.bmp", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, rgb32, "rgb32.bmp", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, rgb32_freeimage, "rgb32.bmp", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, palette8, "palette8.bmp", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, palette8_freeimage, "palette8.bmp", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, rgb565, "rgb565.bmp", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, rgb565_freeimage, "rgb565.bmp", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, rle8, "rle8.bmp", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBmp, rle8_freeimage, "rle8.bmp", true)->Unit(benchmark::kMillisecond);
