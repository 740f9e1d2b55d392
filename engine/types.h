// Small value types and enums shared by every module of the engine.
#pragma once

#include <cstdint>

struct Vec3 {
    float x, y, z;
};

struct TexCoord {
    float u, v;
};

// One entry of the engine's texture table; the index (0..254) is the texture
// handle everywhere, and 0 also means "no texture".
struct cTextureSlot {
    uint32_t glName;     // OpenGL texture name; 0 when never used
    char name[255];      // lookup name, at most 254 characters; empty when free
    uint8_t components;  // bytes per pixel of the uploaded image
    uint8_t used;        // 1 while the slot holds a texture
    uint8_t cubeMap;     // 1 when that texture is a cube map, 0 for a 2D texture
    int16_t height;      // pixels of level 0 after any rescale
    int16_t width;
};

// Sizes of the object table.
enum {
    kMaxSlots = 199,     // slots 0..198 of every array kind
    kMaxLights = 8,      // slots 0..7
    kMaxTextures = 255,  // texture slots 0..254
    kPathSize = 255,     // path fields: 254 characters and a zero
};

// The kinds of the object table, in table order.
enum eKind {
    kKindObject,
    kKindShadow,
    kKindFlare,
    kKindCSG,
    kKindLight,
    kKindWater,
    kKindFluide,
    kKindTexgfx,
    kKindParticle,
    kKindSkybox,
    kKindBlur,
    kKindGlow,
    kKindBloom,
    kKindScriptRunner,
    kKindRadio,
    kKindShadowMap,
    kKindDeform,
    kKindFramer,
    kKindCount
};

// Primitives an object is drawn with (GL_TRIANGLES, GL_LINES).
enum {
    kPrimitiveLines = 1,
    kPrimitiveTriangles = 4,
};
