// The frame driver: one RenderFrame per pass of the shell's loop.
//
// RenderFrame reads as the frame's steps: clock, command drain, animations,
// limiter, render-to-texture passes, screen-effect preparations, clear,
// camera, scene pass, additive pass, composites, fade, debug geometry,
// statistics, swap, post-swap bloom, bookkeeping. Each pass sets and
// restores its own GL state. Loops over a kind run below its count and skip
// empty slots; where a call may change the table, the count is read again.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "commands/script_runner.h"
#include "effects/bloom.h"
#include "effects/blur.h"
#include "effects/csg.h"
#include "effects/deform.h"
#include "effects/flare.h"
#include "effects/fluide.h"
#include "effects/framer.h"
#include "effects/glow.h"
#include "effects/particle.h"
#include "effects/radio.h"
#include "effects/shadow.h"
#include "effects/skybox.h"
#include "effects/texgfx.h"
#include "effects/water.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/gl_setup.h"
#include "engine/host.h"
#include "scene/light.h"
#include "scene/object.h"

int64_t cEngine::ReadClock() const { return clockFn ? clockFn() : NowMilliseconds(); }

int cEngine::RenderFrame() {
    now = ReadClock();
    if (cScriptRunner* r = scriptRunner; r && r->running) {
        drainingRunner = r;
        r->RunPendingCommands();
        drainingRunner = nullptr;
    }
    delete retiredRunner;  // retired by a "cleanup" inside its own drain
    retiredRunner = nullptr;
    // A bake gathers for a slice of the frame, whether or not frames are drawn.
    cRadio* baker = radio;
    if (baker && baker->Baking() && context) {
        context->MakeCurrent();
        baker->Step(kBakeSliceMs);
        frameDepthShown = 0;  // its views drew into the buffer
    }
    lastPassHeld = FrameHeldBack();
    if (!running || !context) return 0;

    context->MakeCurrent();
    // The scene holds still while it is baked, as the commands after "calc" wait.
    if (!(baker && baker->Baking())) UpdateAnimations();

    if (lastPassHeld) {
        const int64_t sleptFrom = NowMilliseconds();
        if (sleepFn)
            sleepFn(10);
        else
            SleepMilliseconds(10);
        limiterWaitSince += (NowMilliseconds() - sleptFrom) * 1000000;
        return 0;
    }
    polygonCount = 0;

    for (int i = 0; i < texgfxCount; i++) {
        cTexgfx* t = texgfxs[i];
        if (!t || !t->renderToTexture) continue;
        if (t->target == 999)
            t->RenderCubeMap();
        else
            t->RenderToTexture();
    }
    if (glow) glow->Prepare();
    if (bloom && !bloom->fullscreen) bloom->Prepare();

    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (blur) blur->DrawBackground();

    LoadCamera(1);

    RenderScene();
    RenderAdditivePass();

    if (glow) glow->Draw();
    if (bloom) bloom->Draw();
    if (blur) blur->Capture();
    if (fading) Fade(1, 1, 1, 1, -0.05f);
    if (geometryMode != 0) RenderDebugGeometry();
    if (overlayCount != 0 || showStatistics) RenderOverlay(0);

    KeepFrameView();
    if (pickRequested) KeepPickState();  // the back buffer is undefined after the swap
    context->Swap();
    frameDepthShown = 1;
    KeepFrameStretch();
    if (bloom && bloom->fullscreen) {
        if (bloom->active) {
            context->KeepShownFrame();  // the preparation draws over the shown frame
            frameDepthShown = 0;
        }
        bloom->Prepare();
    }

    for (int i = 0, n = objectCount; i < n; i++)
        if (cObject* o = objects[i]) o->dirty = 0;

    frameCount++;
    if (now > lastFpsTime + 1000) {
        fps = frameCount;
        frameCount = 0;
        lastFpsTime = now;
    }

    // 100 or more, and 0 or below, ask for no limit.
    if (wantFps >= 100 || wantFps <= 0) {
        frameDelay = 0;
    } else {
        int64_t elapsed = now - lastFrameTime;
        // Two frames within one millisecond came too fast: the rate is above any wanted rate.
        bool tooFast = elapsed <= 0;
        int32_t measured = tooFast ? 0 : int32_t(1000.0f / float(elapsed));
        if (!tooFast && measured < wantFps && frameDelay > 0) frameDelay -= 1;
        if (tooFast || measured > wantFps) frameDelay += 1;
        lastFrameTime = now;
    }
    return polygonCount;
}

void cEngine::KeepFrameStretch() {
    const int64_t cpu = ThreadCpuNanoseconds();
    if (framesShown++ > 0) longestFrameStretch = std::max(longestFrameStretch, cpu - lastShownCpu + limiterWaitSince);
    lastShownCpu = cpu;
    limiterWaitSince = 0;
}

void cEngine::UpdateAnimations() {
    for (int i = 0; i < framerCount; i++) {
        cFramer* f = framers[i];
        if (!f) continue;
        Vec3 position = {0, 0, 0};
        Vec3 rotation = {0, 0, 0};
        if (!f->Step(&position, &rotation)) continue;
        if (f->target >= 0) {
            // A path aimed at an empty slot or beyond the table moves nothing.
            if (cObject* o = objects[f->target]) {
                if (f->freeAngle)
                    o->MoveTo(position);
                else
                    o->SetPose(position, rotation);
            }
        } else {
            cameraPosition = {-position.x, -position.y, position.z};
            if (!f->freeAngle) cameraRotation = {-rotation.x, rotation.y, rotation.z};
            for (int k = 0; k < objectCount; k++)
                if (cObject* o = objects[k]) o->dirty = 1;
        }
    }
    for (int i = 0; i < waterCount; i++)
        if (cWater* w = waters[i]) w->Update();
    for (int i = 0; i < fluideCount; i++)
        if (cFluide* w = fluides[i]) w->Update();
    for (int i = 0; i < texgfxCount; i++)
        if (cTexgfx* t = texgfxs[i]) t->Update();
    for (int i = 0; i < deformCount; i++)
        if (cDeform* d = deforms[i]) d->Update();
}

void cEngine::RenderScene() {
    for (int i = 0; i < lightCount; i++)
        if (cLight* l = lights[i]) l->Update();
    if (skybox) skybox->Draw();

    UseObjectDrawState();
    if (objectCount == 0) return;

    for (int i = 0; i < objectCount - overlayCount; i++) {
        cObject* o = objects[i];
        if (o && !o->csgOwned) o->Draw(0);
    }

    if (stencilEffects) {
        if (shadowCount != 0) {
            glDepthMask(GL_FALSE);
            glDisable(GL_LIGHTING);
            glDisable(GL_TEXTURE_2D);
            glShadeModel(GL_FLAT);
            cShadow* last = nullptr;
            for (int i = 0; i < shadowCount; i++) {
                if (cShadow* s = shadows[i]) {
                    s->DrawVolume();
                    last = s;
                }
            }
            if (last) last->Darken();
            glShadeModel(GL_SMOOTH);
            glDepthMask(GL_TRUE);
            glEnable(GL_TEXTURE_2D);
        }
        for (int i = 0; i < csgCount; i++)
            if (cCSG* c = csgs[i]) c->Draw();
    }

    DrawTransparentObjects();
}

// Far to near from the eye of the modelview in force (the distance of each
// world-box centre), slot order on ties, so that blending sees what lies behind.
void cEngine::DrawTransparentObjects() {
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    int order[kMaxSlots];
    float distance[kMaxSlots];
    int n = 0;
    for (int i = 0; i < objectCount - overlayCount && n < kMaxSlots; i++) {
        cObject* o = objects[i];
        if (!o || !o->hasTransparent) continue;
        Vec3 c = {0, 0, 0};
        for (const Vec3& corner : o->worldBox)
            c = {c.x + corner.x / 8, c.y + corner.y / 8, c.z + corner.z / 8};
        const Vec3 eye = TransformPoint(mv, c);
        const float d = Dot(eye, eye);
        distance[i] = d == d ? d : 0;  // a NaN placement sorts as at the eye
        order[n++] = i;
    }
    std::stable_sort(order, order + n, [&](int a, int b) { return distance[a] > distance[b]; });
    for (int k = 0; k < n; k++)
        if (cObject* o = objects[order[k]]) o->Draw(1);
}

void cEngine::RenderAdditivePass() {
    UseTextureUnitZero();  // the sprites and quads are modulated by their colours
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_FOG);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    if (alphaRef != 0) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GEQUAL, alphaRef);
    }
    ExtractFrustum();
    for (int i = 0; i < flareCount; i++)
        if (cFlare* f = flares[i]) f->Draw();
    for (int i = 0; i < particleCount; i++)
        if (cParticle* p = particles[i]) p->Draw();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

void cEngine::RenderDebugGeometry() {
    UseTextureUnitZero();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    switch (geometryMode) {
        case 1:
            for (int i = 0; i < objectCount; i++)
                if (cObject* o = objects[i]) o->DrawBoxes();
            break;
        case 2:
            for (int i = 0; i < objectCount; i++)
                if (cObject* o = objects[i]) o->DrawVertexNumbers();
            break;
        case 3:
            for (int i = 0; i < objectCount; i++)
                if (cObject* o = objects[i]) o->DrawFaceNumbers();
            break;
        case 4:
            for (int i = 0; i < framerCount; i++)
                if (cFramer* f = framers[i]) f->DrawPath();
            break;
        default: break;
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

int cEngine::SetGeometryMode(int mode) {
    geometryMode = mode;
    return 1;
}

void cEngine::RenderOverlay(int pickPass) {
    if (overlayCount != 0) {  // the overlay objects take the statistics' place
        RenderOverlayObjects(pickPass);
        return;
    }
    if (!showStatistics) return;
    BeginTextOverlay();
    DrawStatistics();
    EndTextOverlay();
}

void cEngine::DrawStatistics() {
    char text[32];
    std::snprintf(text, sizeof text, "%d @%d", polygonCount, fps);
    DrawText(text, 10, 10, 0, 0.6f, 0.6f, 1, 1, 1, 1);
}

/* Not called by the engine itself. */

int cEngine::SetOverlayCount(int n) {
    overlayCount = n < 0 ? 0 : (n > kMaxSlots ? kMaxSlots : n);
    return 1;
}

// The objects of the last overlayCount slots over everything drawn so far: no
// depth test around each, in their id colours for a pick pass, else both passes.
void cEngine::RenderOverlayObjects(int pickPass) {
    UseObjectDrawState();
    for (int i = objectCount - overlayCount < 0 ? 0 : objectCount - overlayCount; i < objectCount; i++) {
        cObject* o = objects[i];
        if (!o) continue;
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        if (pickPass) {
            glPushMatrix();
            o->DrawIdColor();
            glPopMatrix();
        } else {
            o->Draw(0);
            if (o->hasTransparent) o->Draw(1);
        }
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
}
