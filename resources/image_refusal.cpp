// The reasons given for image files that are refused. The formats are named
// by their signatures alone: no decoder sees the bytes of a format that is
// not read.
#include "resources/image_refusal.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "resources/image.h"

// Tries the table in order, then two shapes no fixed string covers; the first match wins, and a
// null head or no match gives null.
const char* UnreadImageFormat(const unsigned char* head, size_t n) {
    static const struct {
        size_t at, length;
        const char* signature;
        const char* name;
    } kUnread[] = {
        {0, 6, "GIF87a", "GIF"},
        {0, 6, "GIF89a", "GIF"},
        {0, 4, "II*\0", "TIFF"},
        {0, 4, "MM\0*", "TIFF"},
        {0, 4, "II+\0", "TIFF"},
        {0, 4, "MM\0+", "TIFF"},
        {0, 4, "8BPS", "PSD"},
        {8, 4, "WEBP", "WebP"},
        {0, 4, "\0\0\1\0", "ICO"},
        {0, 4, "DDS ", "DDS"},
        {0, 4, "\x76\x2F\x31\x01", "OpenEXR"},
        {0, 2, "#?", "HDR"},
        {0, 8, "\0\0\0\x0CjP  ", "JPEG 2000"},
        {0, 4, "\xFF\x4F\xFF\x51", "JPEG 2000"},
        {0, 4, "\x59\xA6\x6A\x95", "Sun raster"},
        {0, 3, "II\xBC", "JPEG XR"},
        {4, 8, "ftypavif", "AVIF"},
        {4, 8, "ftypheic", "HEIF"},
    };
    if (!head) return nullptr;
    // An entry is tested only when the n bytes reach its offset plus its length, so a short head
    // matches nothing rather than being read past its end.
    for (const auto& s : kUnread)
        if (n >= s.at + s.length && std::memcmp(head + s.at, s.signature, s.length) == 0) return s.name;
    // PNM is 'P', a digit from 1 to 7, then white space, as in "P6\n".
    if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' && std::isspace(head[2])) return "PNM";
    if (n >= 3 && head[0] == 0x0A && head[1] <= 5 && head[2] == 1) return "PCX";
    return nullptr;
}

std::string ImageRefusalText(const cImageRefusal& r, int sideLimit) {
    // snprintf cuts any longer reason at 199 characters, so a long format name cannot overrun the
    // buffer.
    char why[200];
    switch (r.kind) {
        case cImageRefusal::kEmpty: return "an empty file";
        case cImageRefusal::kNoMemory: return "not enough memory to read it";
        case cImageRefusal::kNotRead:
            if (!r.format) return "not an image this engine reads";
            std::snprintf(why, sizeof why, "not an image this engine reads (%s)", r.format);
            return why;
        case cImageRefusal::kTooLarge: {
            long long side = kMaxImageSide;
            // The side shown is the smaller of kMaxImageSide and the GL limit; a sideLimit of 0 or
            // less leaves kMaxImageSide.
            if (sideLimit > 0 && sideLimit < side) side = sideLimit;
            // Shifting kMaxImagePixels right by 20 gives whole units of 1048576 pixels, rounded
            // down.
            std::snprintf(why, sizeof why,
                          "a picture of %lld x %lld pixels, larger than this engine reads (sides up to %lld, "
                          "%lld M pixels)",
                          r.width, r.height, side, kMaxImagePixels >> 20);
            return why;
        }
        // Covers kDamaged and any kind without a case of its own.
        default:
            if (!r.format) return "a damaged or truncated file";
            std::snprintf(why, sizeof why, "a damaged or truncated %s file", r.format);
            return why;
    }
}
