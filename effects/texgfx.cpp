/*
 * Runs one texture effect on a face group. Update, called per frame, writes the next flipbook slot
 * into the target texture field of the group, shifts the mesh's texture coordinates and uploads a
 * video frame, each on its own timer against engine->now. RenderToTexture draws the whole scene
 * from the effect's camera and copies it into the destination slot; for target 999 it hands off to
 * RenderCubeMap, which draws six faces. Both passes save the scene camera, view size and field of
 * view in SavedView and restore them afterwards. Addressed resolves the object, mesh and group
 * again on every call.
 */
#include "effects/texgfx.h"

#include <epoxy/gl.h>

#include <cstdio>

#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "engine/video_capture.h"
#include "scene/object.h"

namespace {

// The scene camera, view size and field of view that a pass replaces.
struct SavedView {
    // Copies of the engine fields that a pass overwrites, taken before it changes them.
    Vec3 position, rotation;
    int width, height;
    float fov;
    explicit SavedView(const cEngine& e)
        : position(e.cameraPosition),
          rotation(e.cameraRotation),
          width(e.viewWidth),
          height(e.viewHeight),
          fov(e.fov) {}
    // Camera and view size back, the projection rebuilt for them (the field of view is the caller's).
    void Restore(cEngine& e) const {
        e.cameraPosition = position;
        e.cameraRotation = rotation;
        SetView(e, width, height);
    }
    // Narrows the size to the engine's int16_t fields, then has the engine rebuild the projection
    // for it.
    static void SetView(cEngine& e, int w, int h) {
        e.viewWidth = int16_t(w);
        e.viewHeight = int16_t(h);
        e.Resize(w, h, 0);
    }
};

// The offscreenPass flag is raised only around the scene and additive draws, so the engine can
// tell pass draws from frame draws.
void DrawOffscreen(cEngine& e) {
    e.offscreenPass = 1;
    e.RenderScene();
    e.RenderAdditivePass();
    e.offscreenPass = 0;
}

// Slot 0 counts as valid, so a flipbook entry of 0 is written and clears the field.
bool ValidSlotNumber(int slot) { return slot >= 0 && slot < kMaxTextures; }

// Every attribute group but multisampling, which the passes switch by hand.
constexpr GLbitfield kPassAttributes = 0x000FFFFF;

}  // namespace

// Each timer starts 10 ms ahead, so nothing runs on the creation frame.
cTexgfx::cTexgfx(cEngine* engine)
    : engine(engine),
      nextChange(engine->now + 10),
      nextScroll(engine->now + 10),
      nextRender(engine->now + 10),
      capture(engine->videoCapture) {}

// Ends the capture for every effect; the others keep their flags.
cTexgfx::~cTexgfx() {
    video = 0;
    if (capture) capture->StopVideoCapture();
}

// Keeps only the low 8 bits, so 256 clears the flag.
int cTexgfx::SetActive(int flag) {
    active = uint8_t(flag);
    return 1;
}

int cTexgfx::SetObject(int o, int m, int g) {
    object = o;
    mesh = m;
    group = g;
    return 1;
}

// Turns scrolling on; the step is applied every ms milliseconds.
int cTexgfx::SetShift(float u, float v, int16_t ms) {
    scrollU = u;
    scrollV = v;
    scrollPeriod = ms;
    scroll = 1;
    return 1;
}

int cTexgfx::AddTexture(int slot) {
    if (engine->HoldsCubeMap(slot)) return 0;  // every target is drawn as a 2D texture
    // When all kMaxFrames entries are used the slot is dropped, yet the flipbook is still switched
    // on; a slot outside the table is stored as -1, which Update skips.
    if (frameCount < kMaxFrames) frames[frameCount++] = int16_t(ValidSlotNumber(slot) ? slot : -1);
    flipbook = 1;
    return 1;
}

int cTexgfx::SetChange(int ms) {
    changePeriod = int16_t(ms);
    flipbook = 1;
    return 1;
}

// This setter and the next two also switch the pass on.
int cTexgfx::SetPosition(float x, float y, float z) {
    eyePosition = {x, y, z};
    renderToTexture = 1;
    return 1;
}

int cTexgfx::SetAngle(float x, float y, float z) {
    eyeAngle = {x, y, z};
    renderToTexture = 1;
    return 1;
}

// A degrees value of -1 keeps the engine's field of view during the pass.
int cTexgfx::SetReflect(int16_t ms, int degrees) {
    renderInterval = ms;
    fov = degrees;
    renderToTexture = 1;
    return 1;
}

int cTexgfx::SetTarget(int t) {
    if (t > kSlotTarget && engine->HoldsCubeMap(t - kSlotTarget)) return 0;  // the 2D pass copies into it
    // When the cube map extension is missing, any target becomes 1, the environment map.
    target = engine->HasExtension("GL_ARB_texture_cube_map") ? t : 1;
    return 1;
}

// Only mode 0 loads, and only while at least two entries are free; the period is set either way.
// For example "wave" with count 3 appends "wave0", "wave1" and "wave2". A name too long for
// kPathSize stores 0.
int cTexgfx::LoadFrames(int mode, const char* baseName, int count, int period) {
    changePeriod = int16_t(period);
    if (mode == 0 && baseName && frameCount <= kMaxFrames - 2) {
        for (int i = 0; i < count && frameCount < kMaxFrames; i++) {
            char name[kPathSize];
            int n = std::snprintf(name, sizeof name, "%s%d", baseName, i);
            frames[frameCount++] =
                int16_t(n > 0 && size_t(n) < sizeof name ? engine->LoadTexture(name, GL_REPEAT) : 0);
        }
    }
    flipbook = 1;
    return 1;
}

// Sets the four fields as given, with no checks, and unlike SetPosition it can switch the pass
// off.
int cTexgfx::SetRenderToTexture(int on, int interval, const Vec3& position, const Vec3& angle) {
    renderToTexture = uint8_t(on);
    renderInterval = interval;
    eyePosition = position;
    eyeAngle = angle;
    return 1;
}

// Each index is checked against its array before use; the out pointers are written only on
// success.
cFaceGroup* cTexgfx::Addressed(cObject** objectOut, cMesh** meshOut) const {
    cObject* o = engine->objects.Get(object);
    if (!o || !o->meshes || mesh < 0 || mesh >= o->meshCount) return nullptr;
    cMesh& m = o->meshes[mesh];
    if (!m.groups || group < 0 || group >= m.groupCount) return nullptr;
    if (objectOut) *objectOut = o;
    if (meshOut) *meshOut = &m;
    return &m.groups[group];
}

// A slot target gives its own slot (1005 gives 5). Values 1 to 4 read the matching field, and
// every other value, 999 included, reads baseTexture. The result is 0 unless the slot holds a 2D
// texture.
int cTexgfx::DestinationSlot(int t) const {
    int slot = 0;
    if (t > kSlotTarget) {
        slot = t - kSlotTarget;
    } else if (const cFaceGroup* g = Addressed()) {
        switch (t) {
            case 1: slot = g->envMap; break;
            case 2: slot = g->lightmap; break;
            case 3: slot = g->bumpTexture; break;
            case 4: slot = g->normalMap; break;
            default: slot = g->baseTexture; break;
        }
    }
    return slot > 0 && engine->Holds2DTexture(slot) ? slot : 0;
}

// Stores the address first, because the target lookup reads it.
int cTexgfx::StartVideo(int o, int m, int g, int type, float interval) {
    SetObject(o, m, g);
    video = uint8_t(StartVideoOnTarget(type, interval));
    return video;
}

int cTexgfx::StartVideoOnSlot(int slot, float interval) {
    video = 0;
    if (slot > 0 && engine->Holds2DTexture(slot)) {
        const cTextureSlot& t = engine->textures[slot];
        video = uint8_t(capture && capture->StartVideoCapture(t.glName, t.width, t.height, interval));
    }
    return video;
}

// Types 1 to 4 and slot targets pick their own slot. Any other type falls back to the effect's
// target only when that is a slot target, and otherwise to the base texture.
int cTexgfx::StartVideoOnTarget(int type, float interval) {
    int slot;
    if ((type >= 1 && type <= 4) || type > kSlotTarget)
        slot = DestinationSlot(type);
    else
        slot = DestinationSlot(target > kSlotTarget ? target : 0);
    if (!slot) return 0;
    const cTextureSlot& t = engine->textures[slot];
    return capture ? capture->StartVideoCapture(t.glName, t.width, t.height, interval) : 0;
}

void cTexgfx::Update() {
    cObject* o = nullptr;
    cFaceGroup* g = Addressed(&o);
    // The object and group are resolved every frame, so a deleted object silently pauses the
    // effect.
    if (!active || !g || !o->active) return;
    const int64_t now = engine->now;

    if (flipbook && now > nextChange) {
        // No entries write slot 0: the group loses that texture.
        const int slot = frameCount > 0 ? frames[frame] : 0;
        // Entries of -1 and cube map slots write nothing, but the frame still advances.
        if (ValidSlotNumber(slot) && !engine->HoldsCubeMap(slot)) {
            const int16_t s = int16_t(slot);
            switch (target) {
                case 1: g->envMap = s; break;
                case 2: g->lightmap = s; break;
                case 3: g->bumpTexture = g->bumpInverse = s; break;
                case 4: g->normalMap = s; break;
                default: g->baseTexture = s; break;
            }
            g->drawPath = 0;  // the group's stages follow its new textures
        }
        // Wraps to 0: with three entries the order is 0, 1, 2, 0. With no entries frame stays 0.
        frame = int16_t(frame + 1 >= frameCount ? 0 : frame + 1);
        nextChange = now + changePeriod;
    }

    // The mesh index is valid here because Addressed already checked it.
    if (scroll && now > nextScroll) {
        cMesh& m = o->meshes[mesh];
        if (m.texCoords)
            for (int i = 0; i < m.texCoordCount; i++) {
                m.texCoords[i].u += scrollU;
                m.texCoords[i].v += scrollV;
            }
        nextScroll = now + scrollPeriod;
    }

    // Uploads on every update while video is set, with no timer.
    if (video && capture) capture->UploadVideoFrame();
}

void cTexgfx::RenderToTexture() {
    if (target == kCubeTarget) {
        RenderCubeMap();
        return;
    }
    cObject* o = nullptr;
    cMesh* m = nullptr;
    cEngine& e = *engine;
    if (!renderToTexture || !active || !Addressed(&o, &m) || !o->active || !o->visible || !m->visible ||
        e.now < nextRender)
        return;

    // Multisampling is switched by hand because kPassAttributes leaves that bit out; it is
    // switched back on at the end.
    if (e.multisample) glDisable(GL_MULTISAMPLE);
    glPushAttrib(kPassAttributes);
    // The next pass is scheduled before drawing, so the interval runs from the start of this one.
    nextRender = e.now + renderInterval;
    const SavedView saved(e);
    e.cameraPosition = eyePosition;
    e.cameraRotation = eyeAngle;

    // Without a texture to copy into (none, slot 0, beyond the table) the pass
    // renders at the view's size and copies nothing.
    const int slot = DestinationSlot(target);
    // A destination larger than the current view goes to CreateRenderTexture first; its used flag
    // afterwards decides whether anything is copied.
    if (slot && (e.textures[slot].width > e.viewWidth || e.textures[slot].height > e.viewHeight))
        e.CreateRenderTexture(slot, 0);
    const bool copy = slot && e.textures[slot].used;
    // The pass draws at the texture's size when copying, else at the saved view size.
    const int width = copy ? e.textures[slot].width : saved.width;
    const int height = copy ? e.textures[slot].height : saved.height;
    SavedView::SetView(e, width, height);
    if (fov != -1) e.SetFov(float(fov));
    // The camera and view changed, so the objects are marked to be rebuilt for them.
    e.MarkObjectsDirty();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    e.LoadCamera(0);
    glViewport(0, 0, width, height);
    DrawOffscreen(e);
    if (copy) CopyScreenToTexture(e, slot);

    glPopAttrib();
    // When the pass kept the engine's field of view, the objects are only marked dirty for the
    // restored camera.
    saved.Restore(e);
    if (fov != -1)
        e.SetFov(saved.fov);
    else
        e.MarkObjectsDirty();
    // The pass viewport was set directly, so the engine's stored viewport is put back.
    glViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    if (e.multisample) glEnable(GL_MULTISAMPLE);
}

void cTexgfx::RenderCubeMap() {
    cObject* o = nullptr;
    cMesh* m = nullptr;
    cEngine& e = *engine;
    // Needs the engine's envMaps switch on top of the 2D pass's conditions.
    if (!renderToTexture || !e.envMaps || !active || !Addressed(&o, &m) || !o->active || !o->visible ||
        !m->visible || e.now < nextRender)
        return;
    // The object's cube map, else the engine's; with neither the pass is skipped.
    int slot = o->cubeMap != 0 ? o->cubeMap : e.envCubeMap;
    if (slot <= 0 || !e.HoldsCubeMap(slot)) return;

    // The filter is forced to 1 for the pass and restored on both exits.
    const int savedFilter = e.textureFilter;
    e.textureFilter = 1;
    if (e.textures[slot].width > e.viewWidth || e.textures[slot].height > e.viewHeight)
        e.CreateRenderTexture(slot, 1);
    if (!e.textures[slot].used) {  // the re-creation failed
        e.textureFilter = savedFilter;
        return;
    }

    if (e.multisample) glDisable(GL_MULTISAMPLE);
    const SavedView saved(e);
    const int width = e.textures[slot].width, height = e.textures[slot].height;
    glPushAttrib(kPassAttributes);
    nextRender = e.now + renderInterval;
    SavedView::SetView(e, width, height);
    // At 90 degrees the six views meet edge to edge and cover every direction.
    e.SetFov(90);

    // Rows are in face order from GL_TEXTURE_CUBE_MAP_POSITIVE_X, which the copy adds the face
    // index to.
    static const Vec3 kFaceRotations[6] = {{180, -90, 0}, {180, 90, 0}, {-90, 0, 0},
                                           {90, 0, 0},    {180, 0, 0},  {180, 180, 0}};
    for (int face = 0; face < 6; face++) {
        // Marked dirty for every face, because each face moves the camera.
        e.MarkObjectsDirty();
        // A zero eyePosition puts the camera at the object, since camera translations are stored
        // negated. Otherwise it scales the saved camera position per axis: (1, 1, -1) with (2, 3,
        // 4) gives (2, 3, -4).
        if (eyePosition.x == 0 && eyePosition.y == 0 && eyePosition.z == 0)
            e.cameraPosition = {-o->position.x, -o->position.y, -o->position.z};
        else
            e.cameraPosition = {eyePosition.x * saved.position.x, eyePosition.y * saved.position.y,
                                eyePosition.z * saved.position.z};
        e.cameraRotation = kFaceRotations[face];
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        e.LoadCamera(0);
        o->active = 0;  // never in its own reflection
        DrawOffscreen(e);
        // Set back to 1, which it was, since inactive objects return early above.
        o->active = 1;
        CopyScreenToTexture(e, slot, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face));
    }

    glPopAttrib();
    saved.Restore(e);
    e.SetFov(saved.fov);
    glViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    e.textureFilter = savedFilter;
    if (e.multisample) glEnable(GL_MULTISAMPLE);
}
