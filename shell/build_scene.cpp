// A fixed demo scene built in code: a white, fogged view of the model
// "orologio" with the environment map "global_env", lit by one blue-ambient
// light. Nothing in the program builds it; the script builds the scene.
#include <epoxy/gl.h>

#include "engine/engine.h"
#include "scene/light.h"
#include "scene/object.h"
#include "shell/view.h"

/* Not called by the engine itself. */

int BuildScene(cEngine* e) {
    if (!e) return 0;
    e->SetSpeed(1.0f, 0.3f);
    e->SetKeyboardControl(1);
    e->SetFocus(0);
    e->SetCameraPosition(0, 0, -220);
    e->SetCameraRotation(0, 0, 0);
    e->SetFov(20);
    e->SetClearColor(1, 1, 1, 1);
    e->SetFogColor(1, 1, 1);
    e->SetFogRange(200, 250);

    if (cLight* light = e->lights.Get(e->NewLight())) {
        light->SetDiffuse(1, 1, 1);
        light->SetAmbient(0, 0, 1);
        light->SetPosition(-6000, 0, -6000);
        light->SetActive(1);
    }

    cObject* o = e->objects.Get(e->LoadObject("orologio"));
    if (!o) return 0;
    o->SetTest(1);
    o->CentreGeometry();
    o->SetFog(1);
    o->SetLighted(1);
    o->SetPosition(0, 0, 0);
    o->SetEnvMode(1);
    o->SetRotation(0, -10, 90);
    e->envMaps = 1;
    o->SetTextureSlot(e->LoadTexture("global_env", GL_REPEAT), 1);
    o->OnActivate();
    o->SetActive(1);
    return 1;
}
