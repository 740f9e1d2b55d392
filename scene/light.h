// cLight: one of the eight OpenGL lights, free-standing or following an object.
//
// A free-standing light keeps a world position (z stored negated, as objects
// store theirs) and re-sends it after the camera transform every frame; an
// attached light takes the position of its object while that object is
// active and passed its last frustum test. Light slot 0 is also the light
// point of the bump and object-program drawing paths.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cLight {
public:
    Vec3 position = {0, 0, 0};  // last position given to GL, stored coordinates (z negated)
    uint8_t enabled = 0;        // the GL light is switched on
    int32_t object = -1;        // object slot followed; -1 (or a slot outside 0..198) free-standing
    float diffuse[4] = {1, 1, 1, 1};
    cEngine* engine;
    float ambient[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    int32_t glLight;                     // GL_LIGHT0 + the light's slot
    float glPosition[4] = {1, 1, 1, 1};  // homogeneous position last sent; w always 1

    // Light driving GL_LIGHT0 + slot, switched off, with the default colours sent.
    cLight(cEngine* engine, int slot);
    ~cLight();
    cLight(const cLight&) = delete;
    cLight& operator=(const cLight&) = delete;

    // 1 when the light follows an object slot of the table.
    int Follows() const { return object >= 0 && object < kMaxSlots; }

    void Update();  // per frame, right after the camera transform
    void Disable();
    // position := p (stored coordinates), sent as GL_POSITION; every object
    // marked dirty when it moved.
    void Place(const Vec3& p);

    int SetActive(int flag);
    int SetDiffuse(float r, float g, float b);
    int SetAmbient(float r, float g, float b);
    int SetSpecular(float r, float g, float b);
    int SetPosition(float x, float y, float z);
    int SetObject(int n);  // -1 detaches; a slot outside 0..198 is ignored
    int SetExponent(float e);
    int SetCutoff(float degrees);
    int SetAttenuation(float a);
    int SetDirection(float x, float y, float z);  // z not negated
};
