// cTexgfx: a texture effect on one face group of one object.
//
// It drives one texture field of group `group` of mesh `mesh` of the object
// in slot `object` (the target) with up to four mechanisms: a flipbook of
// texture slots written at an interval, a scroll of the mesh's texture
// coordinates, a render-to-texture pass of the whole scene from a camera of
// its own before the frame (target 999: the six faces of a cube map from the
// object's place), and a live video frame uploaded at every update. The pass
// camera's position and angle are used as given, without the scene camera's
// negations. An effect whose object, mesh or group does not exist does nothing.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;
class cObject;
class cMesh;
class cFaceGroup;
class cVideoCapture;

class cTexgfx {
public:
    enum { kMaxFrames = 199, kCubeTarget = 999, kSlotTarget = 1000 };

    cEngine* engine;
    int32_t object = 0;  // object slot
    int32_t mesh = 0;
    int32_t group = 0;
    int32_t target = 0;  // 0 base, 1 env map, 2 lightmap, 3 bump pair, 4 normal map,
                         // 999 cube map, 1001..1254 slot target - 1000
    uint8_t active = 0;
    uint8_t flipbook = 0;
    int16_t frameCount = 0;     // entries used in frames
    int16_t changePeriod = 10;  // ms
    int64_t nextChange;
    int16_t frames[kMaxFrames] = {};  // texture slots; -1 for an entry that names none
    int16_t frame = 0;                // entry written next
    uint8_t scroll = 0;
    int16_t scrollPeriod = 10;  // ms
    int64_t nextScroll;
    float scrollU = 0;  // added to every coordinate per step
    float scrollV = 0;
    uint8_t renderToTexture = 0;
    Vec3 eyePosition = {0, 0, 0};  // pass camera translation; per-axis factors in the cube pass
    Vec3 eyeAngle = {0, 0, 0};     // pass camera rotation, degrees
    int32_t fov = -1;              // pass field of view, -1 the engine's
    uint8_t video = 0;             // upload the live video frame at every update
    int64_t renderInterval = 10;   // ms between two passes
    int64_t nextRender;
    cVideoCapture* capture;  // the engine's video capture

    explicit cTexgfx(cEngine* engine);
    ~cTexgfx();
    cTexgfx(const cTexgfx&) = delete;
    cTexgfx& operator=(const cTexgfx&) = delete;

    // Setters of the script's words; each answers 1.
    int SetActive(int flag);
    int SetObject(int object, int mesh, int group);
    int SetShift(float u, float v, int16_t ms);
    int AddTexture(int slot);
    int SetChange(int ms);
    int SetPosition(float x, float y, float z);
    int SetAngle(float x, float y, float z);
    int SetReflect(int16_t ms, int fov);
    int SetTarget(int target);
    // Appends the textures "<name>0" .. "<name><count - 1>" (mode 0) and sets the period.
    int LoadFrames(int mode, const char* baseName, int count, int period);
    int SetRenderToTexture(int on, int interval, const Vec3& position, const Vec3& angle);
    // Video into the group's texture of `type` (as the pass's targets); 1 when capturing.
    int StartVideo(int object, int mesh, int group, int type, float interval);
    int StartVideoOnSlot(int slot, float interval);
    int StartVideoOnTarget(int type, float interval);  // answers without storing it in video

    void Update();
    void RenderToTexture();
    void RenderCubeMap();

    // The addressed group with its object and mesh, or nullptr when one does not exist.
    cFaceGroup* Addressed(cObject** object = nullptr, cMesh** mesh = nullptr) const;
    // Slot the pass copies into for a target value: 1..254 holding a texture, else 0.
    int DestinationSlot(int targetValue) const;
};
