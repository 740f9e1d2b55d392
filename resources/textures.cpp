// The texture table: 255 named slots inside the engine.
//
// A slot index is the texture handle everywhere and 0 is also the failure
// answer, so slot 0 belongs to the font alone: every free-slot search for
// anything else starts at 1, and operations that take a slot refuse 0. The
// font loads into the lowest free slot from 0 (normally 0 itself) and is
// tracked by cEngine::fontLoaded. A slot is free exactly when `used` is 0.
// Loading by name goes: cache by exact name, free slot, read the image,
// upload, fill the slot. Every path and name is built into a bounded buffer
// and refused when it does not fit.
#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/host.h"
#include "engine/pixels.h"
#include "resources/image.h"
#include "resources/textures.h"

namespace {

constexpr size_t kNameSize = sizeof(cTextureSlot::name);  // 254 characters and a zero

// Suffixes of the six cube faces, in upload order, with their targets.
struct CubeFace {
    const char* suffix;
    GLenum target;
    bool flip;  // flipped vertically; the others are mirrored horizontally
};
// LoadCubeMap reads the faces in this order; the flag picks whether a face is flipped top to
// bottom before upload or mirrored left to right.
const CubeFace kCubeFaces[6] = {
    {"_right", GL_TEXTURE_CUBE_MAP_POSITIVE_X, false}, {"_left", GL_TEXTURE_CUBE_MAP_NEGATIVE_X, false},
    {"_top", GL_TEXTURE_CUBE_MAP_POSITIVE_Y, true},    {"_bottom", GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, true},
    {"_back", GL_TEXTURE_CUBE_MAP_POSITIVE_Z, false},  {"_front", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, false},
};

// Skybox faces in the order they are loaded and recorded.
const char* const kSkySuffixes[6] = {"_top", "_bottom", "_left", "_right", "_back", "_front"};

// Filter parameters of each mode; 0 = not set.
struct FilterMode {
    GLint minFilter;
    GLint magFilter;
    int anisotropy;  // 0 none, 1 fixed 2.0, 2 the engine's level
    bool mipmaps;
};
// Indexed by cEngine::textureFilter. A magFilter of 0 leaves the texture's magnification filter as
// it was, GL_LINEAR on a new texture; the mipmaps flag makes UploadTexture build the whole chain
// through GLU.
const FilterMode kFilterModes[7] = {
    {GL_NEAREST, GL_NEAREST, 0, false},
    {GL_LINEAR, GL_LINEAR, 0, false},
    {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 0, true},
    {GL_LINEAR, 0, 1, false},
    {GL_LINEAR_MIPMAP_NEAREST, 0, 2, true},
    {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0, true},
    {GL_LINEAR_MIPMAP_LINEAR, 0, 2, true},
};

// The filter mode of an upload: the engine's mode brought into line with its
// trilinear and anisotropy switches (and stored back), its parameters set on
// the texture bound to `target`, the unit's environment GL_MODULATE.
const FilterMode& ApplyUploadFilter(cEngine& e, unsigned target) {
    int mode = e.textureFilter;
    // An out-of-range mode falls back to 2, then the switches adjust it: trilinear forces 5, or 6
    // with anisotropy; anisotropy alone maps 1, 2 and 5 to 3, 4 and 6; neither maps 3, 4 and 6
    // back to 1, 2 and 5. For example mode 2 with only anisotropy becomes 4.
    if (mode < 0 || mode > 6) mode = 2;
    if (e.trilinear)
        mode = e.anisotropy ? 6 : 5;
    else if (e.anisotropy)
        mode = mode == 1 ? 3 : mode == 2 ? 4 : mode == 5 ? 6 : mode;
    else
        mode = mode == 3 ? 1 : mode == 4 ? 2 : mode == 6 ? 5 : mode;
    // Stored back so later reads of textureFilter see the mode that was applied.
    e.textureFilter = mode;

    const FilterMode& f = kFilterModes[mode];
    // Cube face targets cannot take texture parameters, so every target other than GL_TEXTURE_2D
    // sets them on the cube map binding.
    GLenum parameterTarget = target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    glTexParameteri(parameterTarget, GL_TEXTURE_MIN_FILTER, f.minFilter);
    if (f.magFilter) glTexParameteri(parameterTarget, GL_TEXTURE_MAG_FILTER, f.magFilter);
    if (f.anisotropy && e.anisotropyBounded && e.HasExtension("GL_EXT_texture_filter_anisotropic")) {
        float level = f.anisotropy == 1 ? 2.0f : static_cast<float>(e.anisotropyLevel);
        // The level is never below 1; mode 3 uses a fixed 2.0, modes 4 and 6 the engine's level.
        glTexParameterf(parameterTarget, GL_TEXTURE_MAX_ANISOTROPY_EXT, level < 1.0f ? 1.0f : level);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return f;
}

// Pixel format of an image or buffer by bytes per pixel. Two bytes are
// luminance and alpha, so an upload never reads more than the buffer holds.
GLenum FormatFor(int bytesPerPixel) {
    // Any count other than 1, 2 or 3, including 0, is treated as four bytes.
    return bytesPerPixel == 1   ? GL_LUMINANCE
           : bytesPerPixel == 2 ? GL_LUMINANCE_ALPHA
           : bytesPerPixel == 3 ? GL_RGB
                                : GL_RGBA;
}

// The slot records sizes in 16 bits.
bool SizeFits(int width, int height) {
    // Both sides must lie within 1..32767 to fit the slot's int16_t width and height.
    return width >= 1 && height >= 1 && width <= 32767 && height <= 32767;
}

// Null fails; strnlen stops at kNameSize, so a name of up to 254 characters fits, and callers
// still check for empty.
bool NameFits(const char* name) { return name && strnlen(name, kNameSize) < kNameSize; }

// Copies at most 254 characters and always ends the name with a zero.
void SetName(cTextureSlot& slot, const char* name) { std::snprintf(slot.name, kNameSize, "%s", name); }

// Makes the free `slot` a 2D texture of the pixels, wrapped on S and T, and
// records its components and uploaded size; the name is the caller's to set.
void FillSlot2D(cEngine& engine, int slot, const uint8_t* pixels, int width, int height, int wrap,
                int components) {
    cTextureSlot& t = engine.textures[slot];
    glGenTextures(1, &t.glName);
    glBindTexture(GL_TEXTURE_2D, t.glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // UploadTexture may scale the image down and writes the uploaded size back, so the slot
    // records that size, not the source's.
    engine.UploadTexture(pixels, components, FormatFor(components), &width, &height, GL_TEXTURE_2D);
    t.components = static_cast<uint8_t>(components);
    // The slot is marked taken only after the upload; the new texture stays bound on the active
    // unit.
    t.used = 1;
    t.width = static_cast<int16_t>(width);
    t.height = static_cast<int16_t>(height);
}

}  // namespace

void cEngine::MakeContextCurrent() {
    if (context) context->MakeCurrent();
}

int cEngine::FindFreeTextureSlot() const {
    // Starts at 1 so slot 0 stays the font's; -1 when every other slot is taken.
    for (int i = 1; i < kMaxTextures; ++i)
        if (!textures[i].used) return i;
    return -1;
}

void cEngine::ClearTextureSlot(int slot) {
    if (slot < 0 || slot >= kMaxTextures) return;
    cTextureSlot& t = textures[slot];
    // Only a used slot owns a GL name to delete; the slot then goes back to its default, free
    // state.
    if (t.glName && t.used) glDeleteTextures(1, &t.glName);
    t = cTextureSlot{};
    embossPair[slot] = 0;
    // A pair starting at slot - 1 has this slot as its second member, so it is broken too.
    if (slot > 0) embossPair[slot - 1] = 0;
}

void cEngine::UploadTexture(const uint8_t* pixels, int components, unsigned format, int* width, int* height,
                            unsigned target) {
    if (!pixels) return;
    const FilterMode& f = ApplyUploadFilter(*this, target);
    // Even widths allow alignment 2 because each row of an even width holds an even number of
    // bytes; odd widths need 1.
    glPixelStorei(GL_UNPACK_ALIGNMENT, (*width & 1) ? 1 : 2);

    int w = *width, h = *height, limit = maxTextureSize;
    // A maxTextureSize of 0 means no limit. A positive limit, or a negative one without mipmaps,
    // scales to a square of its magnitude; a negative limit with mipmaps keeps the aspect ratio
    // with the longer side at the limit. For example a limit of -256 turns 1024x512 into 256x128,
    // and 256 turns it into 256x256.
    if (limit != 0 && (w > limit || h > limit)) {
        int newW, newH;
        if (limit > 0 || !f.mipmaps) {
            newW = newH = limit > 0 ? limit : -limit;
        } else {
            int n = -limit;
            newW = w > h ? n : static_cast<int>(static_cast<float>(w) / static_cast<float>(h) * n);
            newH = w < h ? n : static_cast<int>(static_cast<float>(h) / static_cast<float>(w) * n);
            // A very thin image can scale to 0 on its short side; it is kept at least 1.
            if (newW < 1) newW = 1;
            if (newH < 1) newH = 1;
        }
        // Room for the widest layout GLU may write (4 bytes per pixel).
        std::vector<uint8_t> scaled(static_cast<size_t>(newW) * newH * 4);
        gluScaleImage(format, w, h, GL_UNSIGNED_BYTE, pixels, newW, newH, GL_UNSIGNED_BYTE, scaled.data());
        // Alignment again, now for the scaled width.
        glPixelStorei(GL_UNPACK_ALIGNMENT, (newW & 1) ? 1 : 2);
        if (f.mipmaps)
            gluBuild2DMipmaps(target, components, newW, newH, format, GL_UNSIGNED_BYTE, scaled.data());
        else
            glTexImage2D(target, 0, components, newW, newH, 0, format, GL_UNSIGNED_BYTE, scaled.data());
        *width = newW;
        *height = newH;
        return;
    }
    if (f.mipmaps)
        gluBuild2DMipmaps(target, components, w, h, format, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(target, 0, components, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
}

int cEngine::LoadTextureInto(const char* name, int wrap, int absolute, int firstSlot, int platformReader) {
    // Answers -1 on every failure, so slot 0 can be a valid answer when firstSlot is 0.
    if (!NameFits(name) || !*name) return -1;
    int slot = -1;
    for (int i = firstSlot; i < kMaxTextures && slot < 0; ++i)
        if (!textures[i].used) slot = i;
    if (slot < 0) return -1;

    char path[kImagePathSize];
    int n = absolute ? std::snprintf(path, sizeof path, "%s", name)
                     : std::snprintf(path, sizeof path, "%s%s", resourceDir, name);
    // A return at or above the buffer size means the path was cut short, so it is refused rather
    // than read.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return -1;
    int w, h, b;
    unsigned char* pixels = LoadImageFile(this, path, sizeof path, &w, &h, &b, platformReader != 0);
    // Each path below that got pixels frees them with std::free.
    if (!pixels) return -1;
    if (!SizeFits(w, h)) {
        std::free(pixels);
        return -1;
    }

    FillSlot2D(*this, slot, pixels, w, h, wrap, b);
    std::free(pixels);
    // The name is set last, after FillSlot2D has marked the slot used.
    SetName(textures[slot], name);
    return slot;
}

int cEngine::LoadTexture(const char* name, int wrap, int absolute, int platformReader) {
    MakeContextCurrent();
    if (!NameFits(name) || !*name) return 0;
    // Only 2D textures from slot 1 are matched, by exact name, so a repeated load returns the same
    // slot without reading the file again.
    for (int i = 1; i < kMaxTextures; ++i)
        if (Holds2DTexture(i) && std::strcmp(textures[i].name, name) == 0) return i;
    int slot = LoadTextureInto(name, wrap, absolute, 1, platformReader);
    // LoadTextureInto's -1 becomes 0, the failure answer of the table.
    return slot > 0 ? slot : 0;
}

int cEngine::LoadTextureWithSuffix(const char* base, const char* suffix, int wrap) {
    char name[kNameSize];
    // A null base or suffix counts as empty; an empty or too long result is refused. For example
    // "sky" and "_top" load "sky_top".
    int n = std::snprintf(name, sizeof name, "%s%s", base ? base : "", suffix ? suffix : "");
    if (n <= 0 || static_cast<size_t>(n) >= sizeof name) return 0;
    return LoadTexture(name, wrap);
}

int cEngine::CreateTexture(const uint8_t* pixels, int width, int height, int wrap, int components) {
    MakeContextCurrent();
    if (!SizeFits(width, height) || components < 1 || components > 4) return 0;
    int slot = FindFreeTextureSlot();
    if (slot < 0) return 0;
    FillSlot2D(*this, slot, pixels, width, height, wrap, components);
    // Named "BUF" and the slot number, for example "BUF7", so no two such names collide while
    // their slots are in use.
    std::snprintf(textures[slot].name, kNameSize, "BUF%d", slot);
    return slot;
}

int cEngine::CreateTextureStorage(int width, int height, int wrap, int components, int* levels) {
    MakeContextCurrent();
    if (!SizeFits(width, height) || components < 1 || components > 4) return 0;
    int slot = FindFreeTextureSlot();
    if (slot < 0) return 0;
    cTextureSlot& t = textures[slot];
    glGenTextures(1, &t.glName);
    glBindTexture(GL_TEXTURE_2D, t.glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const FilterMode& f = ApplyUploadFilter(*this, GL_TEXTURE_2D);
    // One level, or with mipmaps one per halving of the longer side down to 1: 300x200 gives 300,
    // 150, 75, 37, 18, 9, 4, 2, 1, so 9 levels.
    int n = 1;
    if (f.mipmaps)
        for (int side = width > height ? width : height; side > 1; side /= 2) n++;
    while (glGetError() != GL_NO_ERROR) continue;
    // All levels in one allocation where the driver can: made one level at a
    // time, each level is held again until the texture is first drawn.
    if (epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage")) {
        // Sized formats matching the one to four components of FormatFor.
        static const GLenum kSized[4] = {GL_LUMINANCE8, GL_LUMINANCE8_ALPHA8, GL_RGB8, GL_RGBA8};
        glTexStorage2D(GL_TEXTURE_2D, n, kSized[components - 1], width, height);
    } else {
        int w = width, h = height;
        for (int level = 0; level < n; level++) {
            // Storage only, no pixels; each level halves both sides, never below 1.
            glTexImage2D(GL_TEXTURE_2D, level, components, w, h, 0, FormatFor(components), GL_UNSIGNED_BYTE,
                         nullptr);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    // Errors pending from before were drained ahead of the allocation, so an error here belongs to
    // it; the slot is then left free.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t.glName);
        t.glName = 0;
        return 0;
    }
    t.components = static_cast<uint8_t>(components);
    t.used = 1;
    t.width = static_cast<int16_t>(width);
    t.height = static_cast<int16_t>(height);
    std::snprintf(t.name, kNameSize, "BUF%d", slot);
    // The level count lets the caller fill every level through UploadTextureRows.
    if (levels) *levels = n;
    return slot;
}

void cEngine::UploadTextureRows(int slot, int level, int firstRow, int rows, const uint8_t* pixels) {
    if (!Holds2DTexture(slot) || !pixels || rows <= 0) return;
    const cTextureSlot& t = textures[slot];
    // A level's row width halves per level, never below 1: a width of 300 at level 3 is 37.
    int width = t.width >> level;
    if (width < 1) width = 1;
    GLint unpack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // Rows arrive tightly packed, so alignment 1 is used and the caller's alignment is put back
    // after.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, t.glName);
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, firstRow, width, rows, FormatFor(t.components), GL_UNSIGNED_BYTE,
                    pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
}

int cEngine::CreateRenderTexture(int slot, int cube) {
    // Slot 0 is refused; any other slot is emptied first, whatever it held. Answers 1, not the
    // slot.
    if (slot <= 0 || slot >= kMaxTextures) return 0;
    MakeContextCurrent();
    ClearTextureSlot(slot);

    // The side comes from the smaller of the view's width and height.
    int side = LargestPowerOfTwoAtMost(viewWidth < viewHeight ? viewWidth : viewHeight);
    glEnable(GL_TEXTURE_2D);
    cTextureSlot& t = textures[slot];
    glGenTextures(1, &t.glName);
    // Zeros: the part of the texture a copy never reaches shows black, not stale memory.
    uint8_t* buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(side) * side, 3));
    if (!buffer) {
        glDeleteTextures(1, &t.glName);
        t.glName = 0;
        return 0;
    }
    // Filter mode 1 is set around the uploads and the previous mode put back at the end.
    int previous = textureFilter;
    SetTextureFilter(1);
    int w = side, h = side;
    if (cube) {
        glBindTexture(GL_TEXTURE_CUBE_MAP, t.glName);
        for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
            // Each face starts from the full side again, as UploadTexture may have scaled the one
            // before.
            w = h = side;
            UploadTexture(buffer, 3, GL_RGB, &w, &h, face);
        }
    } else {
        glBindTexture(GL_TEXTURE_2D, t.glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        UploadTexture(buffer, 3, GL_RGB, &w, &h, GL_TEXTURE_2D);
    }
    std::free(buffer);
    t.components = 3;
    t.used = 1;
    t.cubeMap = cube ? 1 : 0;
    // The recorded size is what the last upload wrote back.
    t.width = static_cast<int16_t>(w);
    t.height = static_cast<int16_t>(h);
    std::snprintf(t.name, kNameSize, "BUF%d", slot);
    SetTextureFilter(previous);
    return 1;
}

int cEngine::LoadSkyTextures(const char* base, int16_t faces[6]) {
    for (int i = 0; i < 6; ++i) {
        // A face that fails to load is recorded as 0; the faces array, when given, receives the
        // same six slots.
        skyFaces[i] = static_cast<int16_t>(LoadTextureWithSuffix(base, kSkySuffixes[i], GL_CLAMP_TO_EDGE));
        if (faces) faces[i] = skyFaces[i];
    }
    // Answers the slot of the top face, the first suffix.
    return skyFaces[0];
}

int cEngine::LoadCubeMap(const char* base, int global) {
    MakeContextCurrent();
    // Needs the engine's envMaps switch and the cube map extension; otherwise 0 without touching
    // any slot.
    if (!envMaps || !HasExtension("GL_ARB_texture_cube_map") || !base) return 0;
    int slot = FindFreeTextureSlot();
    if (slot < 0) return 0;
    int previous = textureFilter;
    SetTextureFilter(1);
    cTextureSlot& t = textures[slot];
    glGenTextures(1, &t.glName);
    glBindTexture(GL_TEXTURE_CUBE_MAP, t.glName);
    // w, h and b are overwritten by every face, so the slot records the last face's size and
    // components.
    int w = 0, h = 0, b = 0;
    for (const CubeFace& face : kCubeFaces) {
        char path[kImagePathSize];
        int n = std::snprintf(path, sizeof path, "%s%s%s", resourceDir, base, face.suffix);
        unsigned char* pixels = nullptr;
        if (n > 0 && static_cast<size_t>(n) < sizeof path)
            pixels = LoadImageFile(this, path, sizeof path, &w, &h, &b);
        if (pixels && !SizeFits(w, h)) {
            std::free(pixels);
            pixels = nullptr;
        }
        // Any face that is missing, has too long a path or is too large undoes the whole map: the
        // GL texture is deleted, the slot reset to free and the filter mode restored.
        if (!pixels) {
            glDeleteTextures(1, &t.glName);
            t = cTextureSlot{};
            SetTextureFilter(previous);
            return 0;
        }
        if (face.flip)
            FlipImageVertically(pixels, w, h, b);
        else
            MirrorImageHorizontally(pixels, w, h, b);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        UploadTexture(pixels, b, FormatFor(b), &w, &h, face.target);
        std::free(pixels);
    }
    t.components = static_cast<uint8_t>(b);
    t.width = static_cast<int16_t>(w);
    t.height = static_cast<int16_t>(h);
    t.used = 1;
    t.cubeMap = 1;
    std::snprintf(t.name, kNameSize, "CUBEMAP%d", slot);
    SetTextureFilter(previous);
    // With global set the map also becomes envCubeMap, the one reflected by objects without their
    // own cube map.
    if (global) envCubeMap = slot;
    return slot;
}

// Makes two adjacent slots from one image: slot j gets the image and slot j + 1 its inverse, both
// uploaded at half brightness and both named after the file. The answer is j, or 0 on failure.
int cEngine::LoadEmbossTextures(const char* name) {
    MakeContextCurrent();
    if (!NameFits(name) || !*name) return 0;
    // A cached pair counts only when its second slot still is the partner.
    for (int j = 1; j + 1 < kMaxTextures; ++j) {
        if (embossPair[j] && textures[j].used && textures[j + 1].used &&
            std::strcmp(textures[j].name, name) == 0 && std::strcmp(textures[j + 1].name, name) == 0)
            return j;
    }
    int j = -1;
    // Searches from slot 1 for the first two free slots side by side.
    for (int i = 1; i + 1 < kMaxTextures && j < 0; ++i)
        if (!textures[i].used && !textures[i + 1].used) j = i;
    if (j < 0) return 0;

    char path[kImagePathSize];
    int n = std::snprintf(path, sizeof path, "%s%s", resourceDir, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
    int w, h, b;
    unsigned char* pixels = LoadImageFile(this, path, sizeof path, &w, &h, &b);
    if (pixels && !SizeFits(w, h)) {
        std::free(pixels);
        return 0;
    }
    if (!pixels) return 0;
    // The scale applies to each upload until it is set back to 1 below, halving every colour
    // channel.
    glPixelTransferf(GL_RED_SCALE, 0.5f);
    glPixelTransferf(GL_GREEN_SCALE, 0.5f);
    glPixelTransferf(GL_BLUE_SCALE, 0.5f);
    for (int k = 0; k < 2; ++k) {
        FillSlot2D(*this, j + k, pixels, w, h, GL_REPEAT, b);  // the second: GL_REPEAT, the default
        // The slots record one component whatever the file had.
        textures[j + k].components = 1;
        SetName(textures[j + k], name);
        if (k == 0) {
            size_t size = static_cast<size_t>(w) * h * b;
            // Inverted only after the first upload, so slot j + 1 gets the complement: a byte of
            // 200 becomes 55.
            for (size_t i = 0; i < size; ++i) pixels[i] = static_cast<unsigned char>(~pixels[i]);
        }
    }
    std::free(pixels);
    glPixelTransferf(GL_RED_SCALE, 1.0f);
    glPixelTransferf(GL_GREEN_SCALE, 1.0f);
    glPixelTransferf(GL_BLUE_SCALE, 1.0f);
    embossPair[j] = 1;
    return j;
}

void cEngine::SwapTextures(int a, int b) {
    // Only distinct slots from 1 up, both in use, are swapped.
    if (a <= 0 || a >= kMaxTextures || b <= 0 || b >= kMaxTextures || a == b) return;
    cTextureSlot& x = textures[a];
    cTextureSlot& y = textures[b];
    if (!x.used || !y.used) return;
    // Only names and component counts change places; each slot keeps its GL texture, size and
    // cube-map flag, so a lookup by name now lands on the other texture.
    char name[kNameSize];
    std::memcpy(name, x.name, kNameSize);
    std::memcpy(x.name, y.name, kNameSize);
    std::memcpy(y.name, name, kNameSize);
    uint8_t components = x.components;
    x.components = y.components;
    y.components = components;
    // The names moved, so a pair that involved either slot is no pair any more.
    for (int s : {a, b}) {
        embossPair[s] = 0;
        embossPair[s - 1] = 0;
    }
}

void cEngine::DeleteTexture(int slot) {
    // Slot 0 is refused, so the font cannot be deleted one slot at a time.
    if (slot <= 0 || slot >= kMaxTextures) return;
    ClearTextureSlot(slot);
}

void cEngine::DeleteAllTextures() {
    // Unlike DeleteTexture this empties slot 0 too, so the font state and sky face slots are reset
    // with it.
    for (int i = 0; i < kMaxTextures; ++i) ClearTextureSlot(i);
    fontLoaded = 0;
    fontTexture = 0;
    for (int16_t& f : skyFaces) f = 0;
}

int cEngine::ResetTextures() {
    DeleteAllTextures();
    // Always answers 1, whatever LoadFont does.
    LoadFont("font.jpg", "font.fnt");
    return 1;
}

// ---- textures outside the texture table ----

/* Not called by the engine itself. */

int cEngine::FindTexture(const char* name) const {
    if (!name || !*name) return -1;
    // Searches from slot 0, so the font can be found, and compares at most kNameSize characters;
    // -1 when no used slot matches.
    for (int i = 0; i < kMaxTextures; ++i)
        if (textures[i].used && std::strncmp(textures[i].name, name, kNameSize) == 0) return i;
    return -1;
}

int cEngine::CreateMemoryTexture(const uint8_t* pixels, int width, int height, int wrap, int components) {
    // Two components are refused here although CreateTexture accepts them.
    if (!pixels || (components != 1 && components != 3 && components != 4)) return 0;
    int slot = CreateTexture(pixels, width, height, wrap, components);
    // Every slot made here is renamed "memory", so FindTexture on that name finds the lowest of
    // them.
    if (slot) SetName(textures[slot], "memory");
    return slot;
}

int cEngine::CreateNormalMapTexture(const uint8_t* heights, int width, int height, int components) {
    if (components != 3 || !heights || width < 1 || height < 1) return 0;
    std::vector<uint8_t> normals = HeightToNormalMap(heights, width, height);
    // An empty result from HeightToNormalMap answers 0.
    if (normals.empty()) return 0;
    return CreateTexture(normals.data(), width, height, GL_REPEAT, 3);
}

unsigned int LoadMipmappedTexture(const char* path) {
    if (path == nullptr) return 0;
    char found[kImagePathSize];
    // The path with its terminating zero must fit the buffer, which is handed to
    // ResolveResourcePath with its size.
    if (std::strlen(path) + 1 > sizeof found) return 0;
    std::memcpy(found, path, std::strlen(path) + 1);
    if (!ResolveResourcePath(found, sizeof found)) return 0;
    int width = 0, height = 0, bytesPerPixel = 0;
    uint8_t* pixels = LoadImageWithFreeImage(found, &width, &height, &bytesPerPixel, 0);
    if (pixels == nullptr) return 0;
    // Two bytes per pixel give format 0, so no texture is made and 0 is answered, though the
    // pixels are still freed.
    GLenum format = bytesPerPixel == 1   ? GL_LUMINANCE
                    : bytesPerPixel == 3 ? GL_RGB
                    : bytesPerPixel == 4 ? GL_RGBA
                                         : 0;
    GLuint texture = 0;
    if (format != 0 && width > 0 && height > 0) {
        FlipImageVertically(pixels, width, height, bytesPerPixel);
        MirrorImageHorizontally(pixels, width, height, bytesPerPixel);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        GLint alignment = 4;
        // The caller's unpack alignment is read first and restored after the build.
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, (width % 2) != 0 ? 1 : 2);
        gluBuild2DMipmaps(GL_TEXTURE_2D, bytesPerPixel, width, height, format, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    std::free(pixels);
    return texture;
}
