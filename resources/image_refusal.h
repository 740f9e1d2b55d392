// Why an image file that exists was refused, as the engine says it on
// standard error ("morvane: grass.png: not an image this engine reads (GIF)").
#pragma once

#include <cstddef>
#include <string>

struct cImageRefusal {
    enum Kind { kDamaged, kEmpty, kNotRead, kTooLarge, kNoMemory } kind = kDamaged;
    const char* format = nullptr;  // the format's name, when it is known
    long long width = 0, height = 0;  // the picture's size, for kTooLarge
};

// The name of a common image format that the engine does not read, known by
// the signature at the start of its n bytes; null for bytes of no format
// named here.
const char* UnreadImageFormat(const unsigned char* head, size_t n);

// The reason of the line, after "morvane: <file>: ". sideLimit is the GL's
// largest texture side the decode was held to (0 none).
std::string ImageRefusalText(const cImageRefusal& refusal, int sideLimit);
