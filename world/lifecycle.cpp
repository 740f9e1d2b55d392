// The engine's creation and teardown, the scene cleanup, and the engine
// operations that reach into every object: the drawing mode, the dirty marks
// and the drag that turns the focused object.
//
// The constructor runs with the context current (the font and the built-in
// programs make GL objects). Cleanup empties the scene but keeps the engine,
// its settings and the texture table (less the font and cube-map slots).
#include <FreeImage.h>

#include "commands/script_runner.h"
#include "engine/engine.h"
#include "engine/kinds.h"
#include "engine/video_capture.h"
#include "scene/object.h"

// The defaults are ResetDefaults' list; header initialisers hold only what it leaves alone.
cEngine::cEngine(void* ownerView, cHost* hostContext, const char* path) {
    view = ownerView;
    context = hostContext;
    ResetDefaults();
    SetBundlePath(path ? path : "");
    ResetTextures();
    CreateBuiltinPrograms();
    videoCapture = new cVideoCapture;
}

cEngine::~cEngine() { Release(); }

int cEngine::Release() {
    running = 0;
    Cleanup();
    delete retiredRunner;
    retiredRunner = nullptr;
    delete videoCapture;  // after the texture effects, which hold it
    videoCapture = nullptr;
    DeleteBuiltinPrograms();
    DeleteAllTextures();
    FreeFont();
    FreeImage_DeInitialise();
    return 1;
}

int cEngine::Cleanup() {
    // The kinds in cleanup order: the baker, the single effects, the runner,
    // then the kinds with 199 slots index by index (effects before their
    // objects within each index), then the lights.
    const cKindRow* order[kKindCount];
    int n = KindsInOrder(&cKindRow::cleanupOrder, order);
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && order[i]->size > 1 && order[j]->size == order[i]->size) j++;
        for (int slot = 0; slot < order[i]->size; slot++)
            for (int k = i; k < j; k++) order[k]->free(*this, slot);
        i = j;
    }
    for (const cKindRow& k : kKinds) k.forget(*this);

    FreeFont();
    for (int32_t* slot : {&fontTexture, &envCubeMap}) {
        if (*slot > 0 && *slot < kMaxTextures) ClearTextureSlot(*slot);
        *slot = 0;
    }
    return 1;
}

int cEngine::SetDrawMode(int flag) {
    drawPrimitive = (flag != 0) * 3 + 1;
    for (int i = 0; i < kMaxSlots; i++)
        if (cObject* o = objects[i]) o->primitive = drawPrimitive;
    return 1;
}

void cEngine::MarkObjectsDirty() {
    for (int i = 0; i < objectCount; i++)
        if (cObject* o = objects.Get(i)) o->dirty = 1;
}

void cEngine::TurnObject(int slot, float rx, float ry) {
    // The setter negates z again, so the stored z of position and rotation stay as they are.
    if (cObject* o = objects.Get(slot))
        o->SetPlacement(o->position.x, o->position.y, -o->position.z, o->rotation.x + rx, o->rotation.y + ry,
                        -o->rotation.z);
}
