// Image sizes are read from the header before any pixel is decoded: files of
// a few bytes that claim huge pictures are refused at once, in every reader
// path (textures, cube faces, emboss pairs, the font, images models name).
#include <epoxy/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "helpers.h"
#include "resources/image.h"
#include "scene/object.h"
#include "support/image_layouts.h"

namespace {

void Put16(std::vector<uint8_t>& b, int v, bool bigEndian) {
    if (bigEndian) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    } else {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
}

void Put32BE(std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// An RLE true-colour TGA header and one run packet.
std::vector<uint8_t> CraftedTga(int width, int height) {
    std::vector<uint8_t> b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, width, false);
    Put16(b, height, false);
    b.push_back(24);
    b.push_back(0);
    b.insert(b.end(), {0xFF, 10, 20, 30});
    return b;
}

// A PNG signature, an RGB IHDR, an IDAT holding only a zlib header, and IEND.
std::vector<uint8_t> CraftedPng(int width, int height) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr = {'I', 'H', 'D', 'R'};
    Put32BE(ihdr, uint32_t(width));
    Put32BE(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Put32BE(b, 13);
    b.insert(b.end(), ihdr.begin(), ihdr.end());
    Put32BE(b, Crc32(ihdr.data(), ihdr.size()));
    const uint8_t idat[] = {'I', 'D', 'A', 'T', 0x78, 0x9C};
    Put32BE(b, 2);
    b.insert(b.end(), idat, idat + sizeof idat);
    Put32BE(b, Crc32(idat, sizeof idat));
    b.insert(b.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return b;
}

// A grey baseline JPEG: a quantisation table, the frame, a scan header and
// no entropy data (the decoder would fill the whole picture with grey).
// A grey JPEG without entropy data, baseline or (frame marker 0xC2) progressive.
std::vector<uint8_t> CraftedJpeg(int width, int height, uint8_t frame) {
    std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, frame, 0x00, 0x0B, 0x08});
    Put16(b, height, true);
    Put16(b, width, true);
    b.insert(b.end(), {0x01, 0x01, 0x11, 0x00});
    const uint8_t lastCoefficient = frame == 0xC2 ? 0x00 : 0x3F;  // a progressive scan begins with DC alone
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, lastCoefficient, 0x00, 0xFF, 0xD9});
    return b;
}
std::vector<uint8_t> CraftedJpeg(int width, int height) { return CraftedJpeg(width, height, 0xC0); }

struct Crafted {
    const char* extension;
    std::vector<uint8_t> (*make)(int, int);
};
const Crafted kCrafted[] = {{"tga", CraftedTga}, {"png", CraftedPng}, {"jpg", CraftedJpeg}};
const int kHugeSides[] = {16384, 32767, 65535};

// Kilobytes of the "VmPeak:" line of /proc/self/status (the largest virtual size so far).
long PeakVirtualKilobytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmPeak:", 7) == 0) kb = std::atol(line + 7);
    std::fclose(f);
    return kb;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimitWorks = false;  // the sanitizers reserve terabytes of address space
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif

// Reads the file in a child whose address space is capped 1 GB above what it
// uses now. Exit status: 0 refused with the peak virtual size grown by less
// than 64 MB, 1 decoded, 2 refused after reserving memory for the pixels.
int ReadInBoundedChild(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        long before = PeakVirtualKilobytes();
        if (kAddressSpaceLimitWorks) {
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = rlim_t(before) * 1024 + (rlim_t(1) << 30);
            setrlimit(RLIMIT_AS, &limit);
        }
        int w = 0, h = 0, b = 0;
        unsigned char* pixels = LoadImageWithFreeImage(path.c_str(), &w, &h, &b, 0);
        if (pixels) {
            std::free(pixels);
            _exit(1);
        }
        _exit(PeakVirtualKilobytes() - before < 64 * 1024 ? 0 : 2);
    }
    int status = 0;
    if (pid < 0 || !WaitWithHangGuard(pid, "the bounded read of " + path, &status)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ImageSize, BoundsOfSidesAndPixels) {
    struct Case {
        long long width, height;
        int sideLimit;
        bool allowed;
    } cases[] = {
        {1, 1, 0, true},           {32767, 1, 0, true},      {32768, 1, 0, false},
        {1, 32768, 0, false},      {0, 5, 0, false},         {5, -1, 0, false},
        {8192, 8192, 0, true},     {8192, 8193, 0, false},   {32767, 2048, 0, true},
        {32767, 2049, 0, false},   {16384, 16, 16384, true}, {16385, 16, 16384, false},
        {16, 16385, 16384, false}, {65535, 65535, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageSizeAllowed(c.width, c.height, c.sideLimit), c.allowed)
            << c.width << " x " << c.height << " limit " << c.sideLimit;
}

// Crafted headers of 16384², 32767² and 65535² in TGA, PNG and JPEG: refused
// from the header, without reserving memory for the picture.
TEST(ImageSize, CraftedHugeHeadersAreRefusedBeforeDecoding) {
    cFreeImageScope freeImage;
    cTempDir dir;
    for (const Crafted& c : kCrafted) {
        for (int side : kHugeSides) {
            std::string path = dir.File("huge" + std::to_string(side) + "." + c.extension);
            std::vector<uint8_t> bytes = c.make(side, side);
            ASSERT_TRUE(WriteBytes(path, bytes));
            ASSERT_LT(bytes.size(), 128u);
            EXPECT_EQ(ReadInBoundedChild(path), 0) << c.extension << " " << side << " x " << side;
            // The header itself is sound (libjpeg stops at 65500): the size is what is refused.
            FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
            if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
            FIBITMAP* header = FreeImage_Load(format, path.c_str(), FIF_LOAD_NOPIXELS);
            if (format != FIF_JPEG || side <= 65500) {
                ASSERT_NE(header, nullptr) << c.extension << " " << side;
                EXPECT_EQ(FreeImage_GetWidth(header), unsigned(side)) << c.extension;
            }
            if (header) FreeImage_Unload(header);
        }
    }
}

// A PNG of a few bytes whose text chunk declares 256 MB: refused without
// setting that much aside (libpng reserves a text chunk's declared length
// before reading it).
TEST(ImageSize, PngChunkLongerThanTheFileIsRefusedBeforeDecoding) {
    cFreeImageScope freeImage;
    cTempDir dir;
    const std::vector<uint8_t> png = CraftedPng(8, 8);
    for (const char* type : {"tEXt", "zTXt", "iTXt"}) {
        std::vector<uint8_t> bytes(png.begin(), png.begin() + 33);  // signature and IHDR
        Put32BE(bytes, 256u << 20);
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), {'T', 'i', 't', 'l', 'e', 0, 'x', 0, 0, 0, 0});
        const std::string path = dir.File(std::string("long_") + type + ".png");
        ASSERT_TRUE(WriteBytes(path, bytes));
        EXPECT_EQ(ReadInBoundedChild(path), 0) << type;
    }
}

// Headers that claim a picture of 8192 x 8192 (64 M pixels, within the
// bound) over data that cannot give it.
std::vector<uint8_t> PngOfShortData(int colourType, int bitDepth, bool interlaced) {
    cPngLayout l;
    l.width = l.height = 8192, l.colourType = colourType, l.bitDepth = bitDepth, l.interlaced = interlaced;
    l.idat.assign(100, 0);
    l.idat[0] = 0x78, l.idat[1] = 0x9C;
    return PngFile(l);
}
std::vector<uint8_t> BmpOfOneCode(int bits) {
    cBmpLayout l;
    l.width = l.height = 8192, l.bits = bits, l.compression = bits == 8 ? kBmpRle8 : kBmpRle4;
    l.palette = {0, 0xFFFFFF};
    l.pixels = {0, 1};  // the end of the picture
    return BmpFile(l);
}
std::vector<uint8_t> MappedTgaOfOnePacket() {
    std::vector<uint8_t> b = TgaHeader(9, 8192, 8192, 8, 0, 2, 32);
    b.insert(b.end(), {1, 2, 3, 255, 4, 5, 6, 255, 0xFF, 1});
    return b;
}
struct Hostile {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* format;
};
std::vector<Hostile> HostileFiles() {
    return {
        {"run-length TGA of one packet", CraftedTga(8192, 8192), "TGA"},
        {"run-length colour-mapped TGA of one packet", MappedTgaOfOnePacket(), "TGA"},
        {"RGBA PNG of 100 bytes of data", PngOfShortData(6, 8, false), "PNG"},
        {"RGB PNG of a zlib header", CraftedPng(8192, 8192), "PNG"},
        {"interlaced 16-bit RGB PNG", PngOfShortData(2, 16, true), "PNG"},
        {"1-bit grey PNG", PngOfShortData(0, 1, false), "PNG"},
        {"grey JPEG without scan data", CraftedJpeg(8192, 8192), "JPEG"},
        {"progressive grey JPEG without scan data", CraftedJpeg(8192, 8192, 0xC2), "JPEG"},
        {"RLE8 BMP of an end code", BmpOfOneCode(8), "BMP"},
        {"RLE4 BMP of an end code", BmpOfOneCode(4), "BMP"},
    };
}

// Files of a few bytes whose headers claim 64 M pixels that their data
// cannot give (run-length packets, compressed rows, scans, codes) are
// refused before the picture is made: the reading child's peak grows by less
// than 64 MB. Pictures that their files do hold read, however well they
// are compressed.
TEST(ImageSize, DataThatCannotGiveThePictureIsRefusedBeforeItIsMade) {
    cFreeImageScope freeImage;
    cTempDir dir;
    for (const Hostile& h : HostileFiles()) {
        ASSERT_LT(h.bytes.size(), 1024u) << h.name;
        const std::string path = dir.File("hostile");
        ASSERT_TRUE(WriteBytes(path, h.bytes));
        EXPECT_EQ(ReadInBoundedChild(path), 0) << h.name;
    }

    // Held: a solid picture of 2048 x 2048 in each form, compressed as far as it goes.
    std::vector<uint8_t> runs = TgaHeader(10, 2048, 2048, 24);
    for (int k = 0; k < 2048 * 2048 / 128; ++k) runs.insert(runs.end(), {0xFF, 40, 80, 120});
    cBmpLayout rle;
    rle.width = rle.height = 2048, rle.bits = 8, rle.compression = kBmpRle8, rle.palette = {0x785028};
    for (int y = 0; y < 2048; ++y) {
        for (int x = 0; x < 2048; x += 255)
            rle.pixels.insert(rle.pixels.end(), {uint8_t(std::min(255, 2048 - x)), 0});
        rle.pixels.insert(rle.pixels.end(), {0, 0});
    }
    struct Held {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Held> held = {{"run-length TGA", runs}, {"RLE8 BMP", BmpFile(rle)}};
    // FreeImage's PNG and JPEG writers: best compression, baseline and progressive.
    const struct {
        const char* name;
        FREE_IMAGE_FORMAT format;
        int flags;
    } written[] = {{"PNG", FIF_PNG, PNG_Z_BEST_COMPRESSION},
                   {"JPEG", FIF_JPEG, JPEG_QUALITYNORMAL},
                   {"progressive JPEG", FIF_JPEG, JPEG_QUALITYNORMAL | JPEG_PROGRESSIVE}};
    for (const auto& w : written) {
        FIBITMAP* dib = FreeImage_Allocate(2048, 2048, 24);
        ASSERT_NE(dib, nullptr);
        for (int y = 0; y < 2048; ++y) {
            BYTE* row = FreeImage_GetScanLine(dib, y);
            for (int x = 0; x < 2048; ++x) {
                row[3 * x + FI_RGBA_RED] = 120;
                row[3 * x + FI_RGBA_GREEN] = 80;
                row[3 * x + FI_RGBA_BLUE] = 40;
            }
        }
        const std::string path = dir.File("written");
        ASSERT_TRUE(FreeImage_Save(w.format, dib, path.c_str(), w.flags)) << w.name;
        FreeImage_Unload(dib);
        held.push_back({w.name, ReadBytes(path)});
    }
    // Bytes before a marker, which the JPEG decoder skips.
    std::vector<uint8_t> junk = held.back().bytes;
    junk.insert(junk.begin() + 4 + (junk[4] << 8 | junk[5]), {1, 2, 3});
    held.push_back({"progressive JPEG with 3 bytes before a marker", junk});
    for (const Held& h : held) {
        const std::string path = dir.File("held");
        ASSERT_TRUE(WriteBytes(path, h.bytes));
        const Loaded l = Load(path);
        ASSERT_TRUE(l.pixels) << h.name << ", " << h.bytes.size() << " bytes";
        EXPECT_EQ(l.width, 2048);
        EXPECT_NEAR(l.pixels.get()[0], 120, 6) << h.name;  // JPEG moves colours a little
        EXPECT_NEAR(l.pixels.get()[2], 40, 6) << h.name;
    }
}

// The same files through the engine, as a script loads them: each is said to
// be damaged, and the run's peak memory stays within 64 MB of an empty run's.
TEST(ImageSize, HostileFilesLeaveTheRunsMemoryAlone) {
    // The run's largest resident size (ru_maxrss, KB), its exit status and standard error.
    auto run = [](const TestBundle& bundle, long* kilobytes, std::string* err) {
        const std::string errPath = bundle.root.path + "/err.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            alarm(120);  // a hang ends the child
            execl(MORVANE_EXE, MORVANE_EXE, "--headless", "--until-done", "--frames", "100000",
                  bundle.bundlePath.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage = {};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
        *kilobytes = usage.ru_maxrss;
        *err = ReadWholeFile(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    };
    long empty = 0;
    std::string said;
    {
        TestBundle bundle({{"script.txt", "sleep 1;\n"}});
        ASSERT_EQ(run(bundle, &empty, &said), 0) << said;
    }
    for (const Hostile& h : HostileFiles()) {
        TestBundle bundle({{"script.txt", "a = load(\"hostile\");\n"}});
        bundle.WriteBytes(h.format == std::string("JPEG") ? "hostile.jpg" : "hostile.png", h.bytes.data(),
                          h.bytes.size());
        long peak = 0;
        EXPECT_EQ(run(bundle, &peak, &said), 0) << h.name << ": " << said;
        EXPECT_NE(said.find(std::string("a damaged or truncated ") + h.format + " file"), std::string::npos)
            << h.name << ": " << said;
        EXPECT_LT(peak - empty, 64 * 1024)
            << h.name << ": " << peak << " KB, an empty run " << empty << " KB";
    }
}

// Through the engine: a side above GL_MAX_TEXTURE_SIZE is refused as well, and
// every path that reads an image by name answers its failure for a huge one.
TEST(ImageSize, EveryEngineReaderRefusesHugeImages) {
    TestBundle bundle;
    // A JPEG without entropy data decodes (to grey): only the size check refuses it.
    const std::vector<uint8_t> huge = CraftedJpeg(16384, 16384);
    bundle.WriteBytes("huge.jpg", huge.data(), huge.size());
    for (const char* face : {"_right", "_left", "_top", "_bottom", "_back", "_front"}) {
        bundle.WriteBytes(std::string("box") + face + ".jpg", huge.data(), huge.size());
        ASSERT_TRUE(
            WriteSolidImage(bundle.resourceDir + "fine" + face + ".png", FIF_PNG, 8, 8, {9, 9, 9, 255}));
    }
    bundle.WriteBytes("font.jpg", huge.data(), huge.size());
    ASSERT_TRUE(WriteSolidImage(bundle.resourceDir + "fine.png", FIF_PNG, 8, 8, {9, 9, 9, 255}));

    HeadlessEngine h(bundle, 64, 64);
    cEngine* e = h.engine;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fontLoaded, 0) << "the font image";
    EXPECT_EQ(e->LoadTexture("huge", GL_REPEAT), 0);
    EXPECT_EQ(e->LoadEmbossTextures("huge"), 0);
    EXPECT_EQ(e->LoadCubeMap("box", 0), 0);
    EXPECT_NE(e->LoadTexture("fine", GL_REPEAT), 0);
    EXPECT_NE(e->LoadCubeMap("fine", 0), 0);

    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (maxSide + 4 <= kMaxImageSide) {
        const std::vector<uint8_t> wide = CraftedJpeg(maxSide + 4, 8);
        bundle.WriteBytes("wide.jpg", wide.data(), wide.size());
        EXPECT_EQ(e->LoadTexture("wide", GL_REPEAT), 0) << "wider than GL_MAX_TEXTURE_SIZE " << maxSide;
    }

    // A model's material naming the huge image: the group keeps no texture.
    cObject o(e);
    ASSERT_EQ(o.BuildEmptyMesh(3, 1), 1);
    o.LoadMaterialTextures(0, 0, "huge");
    EXPECT_EQ(o.meshes[0].groups[0].baseTexture, 0);
    o.LoadMaterialTextures(0, 0, "fine");
    EXPECT_NE(o.meshes[0].groups[0].baseTexture, 0);
}

}  // namespace
