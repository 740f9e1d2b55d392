// cFramer: a key-frame path that flies an object or the camera.
//
// Keys hold a frame number, a position and a rotation (script terms, degrees).
// Start appends a closing key once and computes the Hermite tangents; each
// step (one per `speed` ms) evaluates the segment holding the current frame.
// The frame driver applies the point to the target; DrawPath is the overlay
// of geometry mode 4.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

struct FramerKey {
    int16_t frame;         // frame at which the path passes the key
    Vec3 position;         // script terms
    Vec3 rotation;         // degrees, script terms
    Vec3 positionTangent;  // set by Start
    Vec3 rotationTangent;  // set by Start
};

class cFramer {
public:
    // Keys a path may hold, the closing key included (the 16-bit key count).
    static constexpr int32_t kMaxKeys = 32767;

    uint8_t playing = 0;  // the path is played
    uint8_t loop = 0;     // restart from frame 0 at the end
    int32_t speed = 10;   // ms per frame step
    int32_t target = -1;  // object slot; negative: the camera
    cEngine* engine;
    int64_t nextStep = 0;       // ms from which the next frame step runs
    int32_t keySpacing = 100;   // frames between keys of AppendKeyAtSpacing
    FramerKey* keys = nullptr;  // keyCount keys, owned
    uint8_t freeAngle = 0;      // position only: no rotation produced or applied
    float trimPos = 0.7f;       // tension of the position tangents
    float trimAngle = 0.7f;     // tension of the rotation tangents
    int16_t keyCount = 0;
    int16_t lastFrame = 0;  // the path ends there: the newest key's frame, the latest after "frames"
    uint8_t prepared = 0;   // Start has appended the closing key
    int16_t closingKey = -1;  // index of the key Start appended, -1 before
    int32_t frame = 0;      // the current frame
    int32_t keyRoom = 0;    // keys allocated

    explicit cFramer(cEngine* engine);
    ~cFramer();
    cFramer(const cFramer&) = delete;
    cFramer& operator=(const cFramer&) = delete;

    int SetObject(int target);
    int SetSpeed(int ms);
    int SetLoop(int flag);
    int SetPlaying(int flag);
    int SetFreeAngle(int flag);
    int SetTrimPos(float t);
    int SetTrimAngle(float t);
    void Configure(int target, int spacing, int ms, float trimPos, float trimAngle);
    int AddKey(int n);
    int AddKeys(int count, int step);
    void AppendKey(int n, const Vec3& position, const Vec3& rotation);
    void AppendKeyAtSpacing(const Vec3& position, const Vec3& rotation);
    int SetFrame(int key, int frame);
    int SetPosition(int key, float x, float y, float z);
    int SetRotation(int key, float x, float y, float z);
    int Start();
    // 1 with the point of this tick in position (and rotation unless freeAngle), else 0.
    int Step(Vec3* position, Vec3* rotation);
    int StepFrom(int frame, Vec3* position, Vec3* rotation);
    void DrawPath();

private:
    // Room for one more key; false when the path is full.
    bool Grow();
    // The latest frame of the keys, leaving out key `except` (-1: none).
    int16_t LatestFrame(int except) const;
};
