// Small value types and enums shared by every module of the engine.
#pragma once

#include <cmath>
#include <cstdint>

struct Vec3 {
    float x, y, z;
};

// The vector maths of every module; each operation is computed in float in the
// order written, component by component.
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }
// v divided by its length; v itself when the length is 0.
inline Vec3 Normalized(const Vec3& v) {
    const float length = Length(v);
    return length != 0.0f ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}
// The point p under the column-major 4 x 4 matrix m (w taken as 1, not divided).
inline Vec3 TransformPoint(const float m[16], const Vec3& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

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
