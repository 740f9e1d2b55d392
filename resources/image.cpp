// Image reading through FreeImage and the TGA writer.
//
// FreeImage keeps its pixels bottom row first, in blue, green, red order on
// this platform and with rows padded to 4 bytes. The reader brings every image
// into one of three standard layouts (8-bit grey, 24-bit, 32-bit), widens rows
// that are not a multiple of 4 bytes by rescaling, exchanges blue and red and
// copies the rows out into one contiguous block. The header is read alone
// first (FIF_LOAD_NOPIXELS), so a file of a few bytes that claims a huge
// picture is refused before anything of that size is allocated.
//
// Four formats are read: JPEG and PNG, known by their signatures and decoded
// by FreeImage; BMP, known by its signature, and TGA, which has none, known
// by a header that holds together, both decoded by the engine's own readers
// (image_bmp, image_tga).
// FreeImage is told the format, never asked to guess it (its guess runs
// every plugin's check over the bytes), and the extension decides nothing:
// PSD, OpenEXR, Sun raster, TIFF, GIF and every other format reach no decoder
// and are refused as unreadable, whatever the file is called. A decode that
// refuses a file leaves the reason (image_refusal), which LoadImageFile says
// on standard error for a file that exists.
#include "resources/image.h"

#include <epoxy/gl.h>
#include <FreeImage.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/pixels.h"
#include "resources/image_bmp.h"
#include "resources/image_refusal.h"
#include "resources/image_tga.h"

namespace {

// Replaces dib by next (when next exists) and answers the survivor.
FIBITMAP* Replace(FIBITMAP* dib, FIBITMAP* next) {
    if (!next) return dib;
    FreeImage_Unload(dib);
    return next;
}

// Converts any image FreeImage reads into 8-bit grey, 24-bit or 32-bit pixels.
FIBITMAP* ToStandardLayout(FIBITMAP* dib) {
    FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    if (type == FIT_RGB16 || type == FIT_RGBF) return Replace(dib, FreeImage_ConvertTo24Bits(dib));
    if (type == FIT_RGBA16 || type == FIT_RGBAF) return Replace(dib, FreeImage_ConvertTo32Bits(dib));
    // 16-bit grey keeps its high byte: 0x8000 is 128, not stretched to the image's own range.
    if (type == FIT_UINT16) return Replace(dib, FreeImage_ConvertTo8Bits(dib));
    if (type != FIT_BITMAP) return Replace(dib, FreeImage_ConvertToStandardType(dib, TRUE));

    unsigned bpp = FreeImage_GetBPP(dib);
    FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(dib);
    if (bpp == 24 || bpp == 32) return dib;
    // A palette with transparent entries (a grey one too) becomes RGBA.
    if (FreeImage_IsTransparent(dib) || colour == FIC_RGBALPHA)
        return Replace(dib, FreeImage_ConvertTo32Bits(dib));
    if (bpp <= 8 && colour == FIC_MINISBLACK)
        return bpp == 8 ? dib : Replace(dib, FreeImage_ConvertTo8Bits(dib));
    return Replace(dib, FreeImage_ConvertTo24Bits(dib));
}

}  // namespace

bool ImageSizeAllowed(long long width, long long height, int sideLimit) {
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;
    if (sideLimit > 0 && (width > sideLimit || height > sideLimit)) return false;
    return width * height <= kMaxImagePixels;
}

namespace {

// FreeImage reads through these: a file, or a block of bytes in memory.
unsigned DLL_CALLCONV FileRead(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
}
int DLL_CALLCONV FileSeek(fi_handle handle, long offset, int origin) {
    return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
}
long DLL_CALLCONV FileTell(fi_handle handle) { return std::ftell(static_cast<std::FILE*>(handle)); }

struct cMemoryBytes {
    const unsigned char* data;
    size_t size;
    size_t at;  // may lie past the end after a seek, as in a file
};

// fread's rule: the whole items read are counted, a last partial one is still copied.
unsigned DLL_CALLCONV MemoryRead(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    cMemoryBytes* m = static_cast<cMemoryBytes*>(handle);
    if (size == 0) return 0;
    const size_t left = m->at < m->size ? m->size - m->at : 0;
    const size_t n = std::min(static_cast<size_t>(size) * count, left);
    if (n > 0) std::memcpy(buffer, m->data + m->at, n);
    m->at += n;
    return static_cast<unsigned>(n / size);
}
int DLL_CALLCONV MemorySeek(fi_handle handle, long offset, int origin) {
    cMemoryBytes* m = static_cast<cMemoryBytes*>(handle);
    long base = 0;
    if (origin == SEEK_CUR)
        base = static_cast<long>(m->at);
    else if (origin == SEEK_END)
        base = static_cast<long>(m->size);
    else if (origin != SEEK_SET)
        return -1;
    long to = 0;
    if (__builtin_add_overflow(base, offset, &to) || to < 0) return -1;
    m->at = static_cast<size_t>(to);
    return 0;
}
long DLL_CALLCONV MemoryTell(fi_handle handle) { return static_cast<long>(static_cast<cMemoryBytes*>(handle)->at); }

// Why DecodeImage refused its last file, for the line that LoadImageFile writes.
thread_local cImageRefusal refusal;

// The decoder for a file of fileSize bytes that begins with these n bytes;
// FIF_UNKNOWN for every format that is not read.
FREE_IMAGE_FORMAT ReadableFormat(const unsigned char* head, size_t n, long long fileSize) {
    static const struct {
        FREE_IMAGE_FORMAT format;
        size_t length;
        const char* signature;
    } kSignatures[] = {
        {FIF_JPEG, 3, "\xFF\xD8\xFF"},
        {FIF_PNG, 8, "\x89PNG\r\n\x1A\n"},
        {FIF_BMP, 2, "BM"},
    };
    for (const auto& s : kSignatures)
        if (n >= s.length && std::memcmp(head, s.signature, s.length) == 0) return s.format;
    return IsTgaHeader(head, n, fileSize) ? FIF_TARGA : FIF_UNKNOWN;
}

const char* ReadFormatName(FREE_IMAGE_FORMAT format) {
    return format == FIF_JPEG ? "JPEG" : format == FIF_PNG ? "PNG" : format == FIF_BMP ? "BMP" : "TGA";
}

// What the chunks of a PNG say before any pixel is decoded.
struct cPngChunks {
    unsigned long width = 0, height = 0;
    int bitDepth = 0, colourType = -1, interlace = 0;
    unsigned long long compressedBytes = 0;  // of every IDAT
    unsigned char key[6] = {};               // tRNS of grey (2 bytes) or RGB (6 bytes)
    unsigned keyLength = 0;
};

unsigned long BigEndian32(const unsigned char* p) {
    return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
           static_cast<unsigned long>(p[2]) << 8 | p[3];
}

// libpng sets aside the length a chunk declares before it reads the chunk,
// so a PNG of a few bytes that declares a chunk of gigabytes would take them
// (and seconds to clear them): every chunk up to IEND must fit in the file.
// Their header, transparency and compressed lengths go into chunks.
bool ReadPngChunks(FreeImageIO* io, fi_handle handle, long fileSize, cPngChunks* chunks) {
    long at = 8;  // after the signature
    while (at < fileSize) {
        unsigned char chunk[8 + 13];  // length (big-endian), type and the data of IHDR or tRNS
        if (fileSize - at < 12 || io->seek_proc(handle, at, SEEK_SET) != 0 ||
            io->read_proc(chunk, 1, 8, handle) != 8)
            return false;
        const unsigned long length = BigEndian32(chunk);
        if (length > static_cast<unsigned long>(fileSize - at - 12)) return false;
        const unsigned char* type = chunk + 4;
        const bool header = std::memcmp(type, "IHDR", 4) == 0 && length == 13;
        const bool key = std::memcmp(type, "tRNS", 4) == 0 && (length == 2 || length == 6);
        if ((header || key) && io->read_proc(chunk + 8, 1, unsigned(length), handle) != length) return false;
        if (header) {
            chunks->width = BigEndian32(chunk + 8);
            chunks->height = BigEndian32(chunk + 12);
            chunks->bitDepth = chunk[16];
            chunks->colourType = chunk[17];
            chunks->interlace = chunk[20];
        } else if (key) {
            std::memcpy(chunks->key, chunk + 8, length);
            chunks->keyLength = unsigned(length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            chunks->compressedBytes += length;
        }
        at += 12 + static_cast<long>(length);  // length, type, data and CRC
        if (std::memcmp(type, "IEND", 4) == 0) return true;
    }
    return true;
}

// Deflate gives at most 258 bytes for two bits (a longest match, both of its
// codes one bit long): 1032 bytes a byte of compressed data.
constexpr unsigned long long kDeflateMostPerByte = 1032;

// Whether the PNG's compressed data can hold its filtered rows, a filter
// byte and the packed samples each, in its seven passes when interlaced; a
// header of 0 sides or an unknown layout is left to the decoder.
bool PngDataHoldsRows(const cPngChunks& c) {
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    if (c.colourType < 0 || c.colourType > 6 || kChannels[c.colourType] == 0 || c.width == 0 || c.height == 0)
        return true;
    const unsigned long long bits = static_cast<unsigned long long>(c.bitDepth) * kChannels[c.colourType];
    auto rows = [bits](unsigned long long width, unsigned long long height) {
        return width == 0 || height == 0 ? 0 : height * (1 + (width * bits + 7) / 8);
    };
    unsigned long long needed = 0;
    if (c.interlace != 1) {
        needed = rows(c.width, c.height);
    } else {
        static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : kPasses)
            needed += rows((c.width + unsigned(p[2] - p[0] - 1)) / unsigned(p[2]),
                           (c.height + unsigned(p[3] - p[1] - 1)) / unsigned(p[3]));
    }
    return needed <= c.compressedBytes * kDeflateMostPerByte;
}

// A grey PNG of 1 to 8 bits whose tRNS names a level: that level's entry of
// the decoded grey palette is made transparent (libpng gives the samples
// scaled to 8 bits, the level stays at the image's depth); a level beyond
// the depth names no sample.
void MakeGreyLevelTransparent(FIBITMAP* dib, const cPngChunks& c) {
    if (c.colourType != 0 || c.keyLength != 2 || c.bitDepth > 8 || FreeImage_GetBPP(dib) > 8) return;
    const unsigned most = (1u << c.bitDepth) - 1, level = unsigned(c.key[0]) << 8 | c.key[1];
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    const unsigned entries = FreeImage_GetColorsUsed(dib);
    if (!palette || level > most) {
        FreeImage_SetTransparent(dib, FALSE);
        return;
    }
    BYTE alpha[256];
    std::memset(alpha, 255, sizeof alpha);
    const unsigned grey = level * 255 / most;
    for (unsigned i = 0; i < entries && i < 256; ++i)
        if (palette[i].rgbRed == grey && palette[i].rgbGreen == grey && palette[i].rgbBlue == grey)
            alpha[i] = 0;
    FreeImage_SetTransparencyTable(dib, alpha, int(std::min(entries, 256u)));
}

// The bytes of the file behind io, read a block at a time from its start.
struct cByteStream {
    FreeImageIO* io;
    fi_handle handle;
    unsigned char block[1 << 14];
    size_t at = 0, filled = 0;

    bool Next(unsigned char* b) {
        if (at == filled) {
            filled = io->read_proc(block, 1, sizeof block, handle);
            at = 0;
            if (filled == 0) return false;
        }
        *b = block[at++];
        return true;
    }
    bool Skip(size_t n) {
        while (n > 0) {
            if (at == filled) {
                filled = io->read_proc(block, 1, sizeof block, handle);
                at = 0;
                if (filled == 0) return false;
            }
            const size_t k = std::min(n, filled - at);
            at += k;
            n -= k;
        }
        return true;
    }
};

// The next JPEG marker's code (after 0xFF, any number of them); bytes
// before it are skipped, as the decoder skips them.
bool NextJpegMarker(cByteStream& in, unsigned char* marker) {
    unsigned char b = 0;
    do {
        if (!in.Next(&b)) return false;
    } while (b != 0xFF);
    do {
        if (!in.Next(marker)) return false;
    } while (*marker == 0xFF);
    return true;
}

// The length of the marker segment that follows, its two bytes read.
bool JpegSegmentLength(cByteStream& in, size_t* length) {
    unsigned char high = 0, low = 0;
    if (!in.Next(&high) || !in.Next(&low)) return false;
    *length = size_t(high) << 8 | low;
    return *length >= 2;
}

bool JpegMarkerHasNoLength(unsigned char marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// The picture size of a JPEG's frame header (the first SOFn marker before
// its scans), read before the decoder sees the file: a progressive
// decoder makes room for every block of the picture as it starts, even
// when it is asked for the header alone. False for no frame before the
// scans or a side of 0 (the decoder refuses both).
bool JpegFrameSize(FreeImageIO* io, fi_handle handle, int* width, int* height) {
    cByteStream in{io, handle, {}};
    if (io->seek_proc(handle, 0, SEEK_SET) != 0 || !in.Skip(2)) return false;  // SOI
    for (;;) {
        unsigned char marker = 0;
        size_t length = 0;
        if (!NextJpegMarker(in, &marker) || marker == 0xD9 || marker == 0xDA) return false;
        if (JpegMarkerHasNoLength(marker)) continue;
        if (!JpegSegmentLength(in, &length)) return false;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            if (!in.Skip(length - 2)) return false;
            continue;
        }
        unsigned char f[5];  // precision, height, width
        if (length < 2 + sizeof f) return false;
        for (unsigned char& c : f)
            if (!in.Next(&c)) return false;
        *height = f[1] << 8 | f[2];
        *width = f[3] << 8 | f[4];
        return *width > 0 && *height > 0;
    }
}

// Whether a JPEG's entropy-coded data (the bytes of its scans, between a
// scan's header and the next marker that is not a restart) is at least
// `needed` bytes long; the markers are walked up to the end of the picture.
bool JpegScanDataReaches(FreeImageIO* io, fi_handle handle, unsigned long long needed) {
    cByteStream in{io, handle, {}};
    unsigned long long scanned = 0;
    unsigned char b = 0, marker = 0;
    bool markerRead = false;  // the scan's data ended at a marker, its code read
    if (io->seek_proc(handle, 0, SEEK_SET) != 0 || !in.Skip(2)) return false;  // SOI
    while (scanned < needed) {
        if (!markerRead && !NextJpegMarker(in, &marker)) return false;
        markerRead = false;
        if (marker == 0xD9) return false;  // EOI
        if (JpegMarkerHasNoLength(marker)) continue;
        size_t length = 0;
        if (!JpegSegmentLength(in, &length) || !in.Skip(length - 2)) return false;
        if (marker != 0xDA) continue;
        // The scan's data: a 0xFF is followed by 0 (a stuffed byte) or a
        // restart code, else it begins the next marker.
        while (!markerRead && scanned < needed) {
            if (!in.Next(&b)) return false;
            if (b != 0xFF) {
                ++scanned;
                continue;
            }
            do {
                if (!in.Next(&marker)) return false;
            } while (marker == 0xFF);
            if (marker == 0 || (marker >= 0xD0 && marker <= 0xD7))
                ++scanned;
            else
                markerRead = true;
        }
    }
    return true;
}

// The TGA file behind io, of fileSize bytes, through the engine's own TGA
// decoder; no more is read than its picture can take.
FIBITMAP* DecodeTgaFrom(FreeImageIO* io, fi_handle handle, long fileSize, const unsigned char* header) {
    const size_t size = std::min(static_cast<size_t>(fileSize), TgaLargestFile(header));
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(size));
    if (!bytes) return nullptr;
    FIBITMAP* dib = nullptr;
    if (io->seek_proc(handle, 0, SEEK_SET) == 0 && io->read_proc(bytes, 1, unsigned(size), handle) == size)
        dib = DecodeTga(bytes, size);
    std::free(bytes);
    return dib;
}

// Decodes the bytes behind io into 8-bit grey, 24-bit or 32-bit pixels with
// the decoder that their first bytes name; refused (nullptr) by the header's
// size first.
FIBITMAP* DecodeImage(FreeImageIO* io, fi_handle handle, int sideLimit) {
    unsigned char head[std::max(kTgaHeaderSize, kBmpHeadSize)];
    refusal = cImageRefusal{};
    if (io->seek_proc(handle, 0, SEEK_END) != 0) return nullptr;
    const long fileSize = io->tell_proc(handle);
    if (fileSize == 0) refusal.kind = cImageRefusal::kEmpty;
    if (fileSize <= 0 || io->seek_proc(handle, 0, SEEK_SET) != 0) return nullptr;
    const size_t got = io->read_proc(head, 1, sizeof head, handle);
    const FREE_IMAGE_FORMAT format = ReadableFormat(head, got, fileSize);
    refusal.format = format == FIF_UNKNOWN ? UnreadImageFormat(head, got) : ReadFormatName(format);
    if (format == FIF_UNKNOWN) refusal.kind = cImageRefusal::kNotRead;
    // A TGA header that holds together over a file too short for its pixels:
    // a TGA cut short, not a format that is not read.
    if (format == FIF_UNKNOWN && !refusal.format &&
        IsTgaHeader(head, got, std::numeric_limits<long long>::max()))
        refusal = {cImageRefusal::kDamaged, "TGA"};
    FIBITMAP* dib = nullptr;
    if (format == FIF_TARGA) {
        int width = 0, height = 0;
        TgaSize(head, &width, &height);
        if (!ImageSizeAllowed(width, height, sideLimit)) {
            refusal = {cImageRefusal::kTooLarge, refusal.format, width, height};
            return nullptr;
        }
        dib = DecodeTgaFrom(io, handle, fileSize, head);
    } else if (format == FIF_BMP) {
        int width = 0, height = 0;
        if (!BmpSize(head, got, &width, &height)) return nullptr;
        if (!ImageSizeAllowed(width, height, sideLimit)) {
            refusal = {cImageRefusal::kTooLarge, refusal.format, width, height};
            return nullptr;
        }
        const char* notRead = nullptr;
        dib = ReadBmp(io, handle, fileSize, &notRead);
        if (notRead) refusal = {cImageRefusal::kNotRead, notRead};
    } else {
        if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format) ||
            !FreeImage_FIFSupportsNoPixels(format))
            return nullptr;
        // A JPEG's size and scans are checked before the decoder is given it
        // (see JpegFrameSize); its scans take at least a bit for each 8 x 8 block.
        if (format == FIF_JPEG) {
            int width = 0, height = 0;
            if (!JpegFrameSize(io, handle, &width, &height)) return nullptr;
            if (!ImageSizeAllowed(width, height, sideLimit)) {
                refusal = {cImageRefusal::kTooLarge, refusal.format, width, height};
                return nullptr;
            }
            const unsigned long long blocks = (width + 7ull) / 8 * ((height + 7ull) / 8);
            if (!JpegScanDataReaches(io, handle, (blocks + 7) / 8)) return nullptr;
        }
        cPngChunks png;
        if ((format == FIF_PNG && !ReadPngChunks(io, handle, fileSize, &png)) ||
            io->seek_proc(handle, 0, SEEK_SET) != 0)
            return nullptr;
        FIBITMAP* header = FreeImage_LoadFromHandle(format, io, handle, FIF_LOAD_NOPIXELS);
        if (!header) return nullptr;
        const unsigned width = FreeImage_GetWidth(header), height = FreeImage_GetHeight(header);
        FreeImage_Unload(header);
        if (!ImageSizeAllowed(width, height, sideLimit)) {
            refusal = {cImageRefusal::kTooLarge, refusal.format, width, height};
            return nullptr;
        }
        // Compressed rows that cannot give the picture: refused before it is made.
        if (format == FIF_PNG && !PngDataHoldsRows(png)) return nullptr;
        if (io->seek_proc(handle, 0, SEEK_SET) != 0) return nullptr;
        dib = FreeImage_LoadFromHandle(format, io, handle, 0);
        if (dib && format == FIF_PNG) MakeGreyLevelTransparent(dib, png);
    }
    if (!dib) return nullptr;
    if (!FreeImage_HasPixels(dib)) {
        FreeImage_Unload(dib);
        return nullptr;
    }
    dib = ToStandardLayout(dib);
    unsigned bpp = FreeImage_GetBPP(dib);
    if (FreeImage_GetImageType(dib) != FIT_BITMAP || (bpp != 8 && bpp != 24 && bpp != 32)) {
        FreeImage_Unload(dib);
        return nullptr;
    }
    refusal.kind = cImageRefusal::kNoMemory;  // what can still refuse it: making the buffer
    return dib;
}

FIBITMAP* DecodeImageFile(const char* path, int sideLimit) {
    if (!path || std::strlen(path) >= kImagePathSize) return nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    FreeImageIO io = {FileRead, nullptr, FileSeek, FileTell};
    FIBITMAP* dib = DecodeImage(&io, file, sideLimit);
    std::fclose(file);
    return dib;
}

// Copies the rows of dib (width * b bytes each, bottom row first) into one
// malloc'd block, blue and red exchanged for b >= 3; releases dib.
unsigned char* CopyRowsOut(FIBITMAP* dib, int w, int h, int b) {
    size_t row = static_cast<size_t>(w) * static_cast<size_t>(b);
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(row * static_cast<size_t>(h)));
    if (!pixels) {
        FreeImage_Unload(dib);
        return nullptr;
    }
    for (int y = 0; y < h; ++y) {
        const BYTE* src = FreeImage_GetScanLine(dib, y);
        unsigned char* dst = pixels + row * static_cast<size_t>(y);
        std::memcpy(dst, src, row);
        if (b >= 3 && FI_RGBA_RED != 0) {
            for (size_t i = 0; i < row; i += static_cast<size_t>(b)) {
                unsigned char t = dst[i];
                dst[i] = dst[i + 2];
                dst[i + 2] = t;
            }
        }
    }
    FreeImage_Unload(dib);
    return pixels;
}

// The engine's image buffer from a decoded image (released here): the size
// rule for maxSide, the row rule, rows copied out; outputs 0 on failure.
unsigned char* ToImageBuffer(FIBITMAP* dib, int maxSide, int* width, int* height, int* bytesPerPixel) {
    *width = *height = *bytesPerPixel = 0;
    if (!dib) return nullptr;

    unsigned bpp = FreeImage_GetBPP(dib);
    int w = static_cast<int>(FreeImage_GetWidth(dib));
    int h = static_cast<int>(FreeImage_GetHeight(dib));
    int b = static_cast<int>(bpp / 8);

    // Size rule: sides below 64 aim at 64, others at maxSide (or themselves);
    // only a side above its target makes the image shrink.
    if (maxSide != 0 || w < 64 || h < 64) {
        int targetW = w < 64 ? 64 : (maxSide ? maxSide : w);
        int targetH = h < 64 ? 64 : (maxSide ? maxSide : h);
        if (w > targetW || h > targetH) {
            dib = Replace(dib, FreeImage_Rescale(dib, targetW, targetH, FILTER_BICUBIC));
            w = static_cast<int>(FreeImage_GetWidth(dib));
            h = static_cast<int>(FreeImage_GetHeight(dib));
        }
    }
    // Row rule: widen to the next multiple of 4 pixels when rows are not
    // a multiple of 4 bytes, so the rows come out without gaps.
    if ((w * b) % 4 != 0) {
        FIBITMAP* wider = FreeImage_Rescale(dib, (w + 3) & ~3, h, FILTER_BICUBIC);
        if (!wider) {
            FreeImage_Unload(dib);
            return nullptr;
        }
        dib = Replace(dib, wider);
        w = static_cast<int>(FreeImage_GetWidth(dib));
    }

    unsigned char* pixels = CopyRowsOut(dib, w, h, b);
    if (!pixels) return nullptr;
    *width = w;
    *height = h;
    *bytesPerPixel = b;
    return pixels;
}

}  // namespace

unsigned char* LoadImageWithFreeImage(const char* path, int* width, int* height, int* bytesPerPixel,
                                      int maxSide, int sideLimit) {
    return ToImageBuffer(DecodeImageFile(path, sideLimit), maxSide, width, height, bytesPerPixel);
}

unsigned char* LoadImageFromMemory(const unsigned char* data, size_t size, int* width, int* height,
                                   int* bytesPerPixel, int maxSide, int sideLimit) {
    FIBITMAP* dib = nullptr;
    if (data) {
        cMemoryBytes bytes = {data, size, 0};
        FreeImageIO io = {MemoryRead, nullptr, MemorySeek, MemoryTell};
        dib = DecodeImage(&io, &bytes, sideLimit);
    }
    return ToImageBuffer(dib, maxSide, width, height, bytesPerPixel);
}

unsigned char* LoadImageFile(cEngine* engine, char* path, size_t pathSize, int* width, int* height,
                             int* bytesPerPixel, bool platformReader) {
    *width = *height = *bytesPerPixel = 0;
    if (!path || pathSize == 0 || strnlen(path, pathSize) >= pathSize) return nullptr;
    const char* root = engine ? engine->resourceDir : nullptr;
    if (platformReader)  // the path as given: no extension is tried
        return ResolveResourcePath(path, pathSize, root)
                   ? LoadImageWithPlatformReader(path, width, height, bytesPerPixel)
                   : nullptr;
    // Exact P, P.jpg, P.png first, then the same three under another letter case.
    if (!ResolveImagePath(path, pathSize, root)) return nullptr;
    GLint sideLimit = 0;
    if (engine && engine->context) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &sideLimit);
    unsigned char* pixels = LoadImageWithFreeImage(path, width, height, bytesPerPixel, 0, sideLimit);
    if (!pixels && engine) engine->SayCannotUse(path, ImageRefusalText(refusal, sideLimit).c_str());
    return pixels;
}

namespace {

// The 18-byte header of an uncompressed TGA; false for a size below 1 or a
// depth other than 8, 24 and 32.
bool TgaHeader(int16_t width, int16_t height, uint8_t bitsPerPixel, unsigned char header[18]) {
    if (width < 1 || height < 1) return false;
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    std::memset(header, 0, 18);
    header[2] = (bitsPerPixel == 24 || bitsPerPixel == 32) ? 2 : 3;
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>((width >> 8) & 0xFF);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>((height >> 8) & 0xFF);
    header[16] = bitsPerPixel;
    return true;
}

}  // namespace

int WriteTga(const char* path, int16_t width, int16_t height, uint8_t bitsPerPixel, unsigned char* pixels) {
    cStagedFile staged;
    return StageTga(path, width, height, bitsPerPixel, pixels, &staged, nullptr) && CommitFile(&staged) ? 1 : 0;
}

int StageTga(const char* path, int16_t width, int16_t height, uint8_t bitsPerPixel, unsigned char* pixels,
             cStagedFile* staged, const char* within) {
    unsigned char header[18];
    if (!path || !pixels || !TgaHeader(width, height, bitsPerPixel, header)) return 0;
    size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * (bitsPerPixel / 8);
    if (bitsPerPixel == 32) SwapRedBlue(pixels, size, 4);
    const cFilePiece pieces[] = {{header, sizeof header}, {pixels, size}};
    return StageFile(path, pieces, 2, staged, within) ? 1 : 0;
}

namespace {

// The frame as a PNG file's bytes, encoded in memory; false when FreeImage cannot.
bool EncodePng(const std::vector<uint8_t>& rgba, int width, int height, std::vector<uint8_t>* file) {
    FreeImage_Initialise(FALSE);
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 32);
    FIMEMORY* memory = bitmap ? FreeImage_OpenMemory() : nullptr;
    bool ok = false;
    if (memory) {
        for (int y = 0; y < height; y++) {
            BYTE* row = FreeImage_GetScanLine(bitmap, y);  // bottom row first, as GL reads
            const uint8_t* src = &rgba[size_t(y) * width * 4];
            for (int x = 0; x < width; x++) {
                row[x * 4 + FI_RGBA_RED] = src[x * 4 + 0];
                row[x * 4 + FI_RGBA_GREEN] = src[x * 4 + 1];
                row[x * 4 + FI_RGBA_BLUE] = src[x * 4 + 2];
                row[x * 4 + FI_RGBA_ALPHA] = 255;
            }
        }
        BYTE* bytes = nullptr;
        DWORD size = 0;
        ok = FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, PNG_DEFAULT) &&
             FreeImage_AcquireMemory(memory, &bytes, &size) && size > 0;
        if (ok) file->assign(bytes, bytes + size);
        FreeImage_CloseMemory(memory);
    }
    if (bitmap) FreeImage_Unload(bitmap);
    FreeImage_DeInitialise();
    return ok;
}

}  // namespace

bool WriteOpaqueImage(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * height * 4) {
        errno = EINVAL;
        return false;
    }
    bool png = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
    std::vector<uint8_t> file;
    if (png) {
        if (!EncodePng(rgba, width, height, &file)) {
            errno = ENOMEM;
            return false;
        }
    } else {
        unsigned char header[18];
        if (width > 32767 || height > 32767 || !TgaHeader(int16_t(width), int16_t(height), 24, header)) {
            errno = EINVAL;
            return false;
        }
        file.assign(header, header + sizeof header);
        file.resize(sizeof header + size_t(width) * height * 3);
        uint8_t* rgb = file.data() + sizeof header;
        for (size_t i = 0, n = size_t(width) * height; i < n; i++) {
            rgb[i * 3 + 0] = rgba[i * 4 + 2];  // blue, green, red
            rgb[i * 3 + 1] = rgba[i * 4 + 1];
            rgb[i * 3 + 2] = rgba[i * 4 + 0];
        }
    }
    return WriteNamedFile(path.c_str(), file.data(), file.size());
}

/* Not called by the engine itself. */

unsigned char* LoadImageWithPlatformReader(const char* path, int* width, int* height, int* bytesPerPixel) {
    *width = *height = *bytesPerPixel = 0;
    FIBITMAP* dib = DecodeImageFile(path, 0);
    if (!dib) return nullptr;
    const bool alpha = FreeImage_GetBPP(dib) == 32;
    if (!alpha && FreeImage_GetBPP(dib) != 24) {
        FIBITMAP* rgb = FreeImage_ConvertTo24Bits(dib);
        FreeImage_Unload(dib);
        if (!rgb) return nullptr;
        dib = rgb;
    }
    const int w = static_cast<int>(FreeImage_GetWidth(dib));
    const int h = static_cast<int>(FreeImage_GetHeight(dib));
    const int b = alpha ? 4 : 3;
    unsigned char* pixels = CopyRowsOut(dib, w, h, b);
    if (!pixels) return nullptr;
    if (alpha) {
        for (size_t i = 0, n = static_cast<size_t>(w) * h * 4; i < n; i += 4) {
            const unsigned a = pixels[i + 3];
            for (int c = 0; c < 3; ++c)
                pixels[i + c] = static_cast<unsigned char>((pixels[i + c] * a + 127) / 255);
        }
    }
    *width = w;
    *height = h;
    *bytesPerPixel = b;
    return pixels;
}
