// cFlare: a camera-facing sprite glowing additively over the scene, free at
// a world position or drawn at chosen vertices (elements) of an object, with
// an optional screen-space lens: a glare wash and a chain of circles on the
// line from the screen centre through the flare.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cFlare {
public:
    enum { kMaxEntries = 199 };  // flipbook entries and elements
    struct ElementRef {
        int16_t mesh;
        int16_t vertex;
    };

    Vec3 position = {0, 0, 0};  // free flare: world, z stored negated; else the last element drawn
    uint8_t active = 0;
    cEngine* engine;
    float color[4] = {1, 1, 1, 1};       // alpha replaced by the visibility before each sprite
    float size = 0;                      // half extent of the sprite, scene units
    float lensIntensity = 0;             // 0 = no lens
    int16_t lensType = 0;                // preset 0..5; others draw the glare only
    int32_t object = -1;                 // attached object slot, -1 free flare
    int16_t textures[kMaxEntries] = {};  // flipbook texture slots
    int16_t textureCount = 0;
    ElementRef elementRefs[kMaxEntries] = {};
    int16_t elementCount = 0;
    int64_t nextChange;                           // ms, engine now
    int16_t changePeriod = 10;                    // ms, 0 = no flipbook animation
    int64_t nextFade;                             // ms, engine clock
    int16_t fadePeriod = 10;                      // ms
    int16_t frame = 0;                            // current flipbook entry
    float glare = 1.0f;                           // alpha factor of the glare wash, 0 = none
    uint8_t filled = 0;                           // lens circles: 1 discs, 0 rings
    int16_t segments = 6;                         // per lens circle
    int16_t elementVisibility[kMaxEntries] = {};  // 0..255 in depth mode 2; the free flare uses 0
    int16_t fadeStep = 25;                        // visibility per fade step
    Vec3 elementOffsets[kMaxEntries] = {};        // object units, whole numbers
    int32_t depthMode;                            // 0 none, 1 depth test, 2 occlusion-probe fade
    float spinStep = 0;                           // degrees per sprite drawn
    float spinAngle = 0;                          // degrees

    explicit cFlare(cEngine* engine);
    ~cFlare();
    cFlare(const cFlare&) = delete;
    cFlare& operator=(const cFlare&) = delete;

    // The additive pass's step: 0 when inactive or a free flare is culled, else 1.
    int Draw();
    void DrawSprite(const Vec3& right, const Vec3& up);
    void DrawLens();
    // One lens circle; style 1 disc, 0 ring, -1 as `filled` says.
    void DrawLensCircle(float nx, float ny, float factor, float radius, float r, float g, float b, float k,
                        int style = -1);

    // Script words.
    int SetTest(int mode);
    int SetSpeed(int16_t period);
    int SetColor(float r, float g, float b, float a);
    int SetSize(float s);
    int AddTexture(int slot);
    int SetChange(int period);
    int SetPosition(float x, float y, float z);
    int AddElement(int object, int mesh, int vertex, const Vec3& offset);
    int SetOffset(int element, int16_t x, int16_t y, int16_t z);
    int SetLens(float intensity, float glareFactor, int16_t segmentCount, int filledFlag);
    int SetLensType(int type);

    // Operations without a script word.
    int SetActive(int flag);
    int SetSpin(float step);
    int SetTextureByName(const char* name);
    int AddTextureByName(int period, const char* name);
    int SetAppearance(float r, float g, float b, float a, float s, int mode, int period);
    int SetColorPairs(const float rg[2], const float ba[2]);

private:
    void BindFrameTexture();
    // The modelview's screen axes scaled by size.
    void ScreenAxes(Vec3* right, Vec3* up) const;
    void StepVisibility(int element, int seen);
    void DrawAt(float factor);
};
