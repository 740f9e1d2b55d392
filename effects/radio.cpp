// The baker's construction, its finish (the bake's files written as one set, or
// the groups put back unsaved), its offscreen targets and the script setters;
// the technique is told in radio.h. The bake itself is planned and driven in
// radio_bake.cpp, its sample views drawn and summed in radio_gather.cpp.
#include "effects/radio.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "effects/radio_steps.h"
#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "engine/pixels.h"
#include "resources/image.h"
#include "scene/object.h"

namespace radio_steps {

cFaceGroup* GroupOf(cEngine* e, int object, int mesh, int group) {
    cObject* o = e->objects[object];
    if (!o || mesh < 0 || mesh >= o->meshCount || !o->meshes) return nullptr;
    cMesh& m = o->meshes[mesh];
    if (group < 0 || group >= m.groupCount || !m.groups) return nullptr;
    return &m.groups[group];
}

int DepthOf(const cObject* o) { return Clamp(o->polyDiv, 1, kMaxPolyDiv); }

void FlattenFilter(cEngine* e, int slot) {
    if (!e->HasExtension("GL_EXT_texture_filter_anisotropic")) return;
    glBindTexture(GL_TEXTURE_2D, e->GlTexture(slot));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
}

}  // namespace radio_steps

using namespace radio_steps;

// ---- construction and finish ----

cRadio::cRadio(cEngine* e) : engine(e) {
    savedEmbossBump = e->embossBump;
    savedLightmaps = e->lightmaps;
    savedMultisample = e->multisample;
    savedEnvMaps = e->envMaps;
    savedStencilEffects = e->stencilEffects;
    savedDot3Bump = e->dot3Bump;
    savedCameraPosition = e->cameraPosition;
    savedCameraRotation = e->cameraRotation;
    for (int i = 0; i < e->objectCount; i++)
        if (cObject* o = e->objects[i]) o->lmAngle = 120;
    for (int i = 0; i < e->objectCount; i++)
        if (cObject* o = e->objects[i]) o->polyDiv = 1;

    glDisable(GL_LIGHTING);
    if (e->multisample) glDisable(GL_MULTISAMPLE);
    // The bundle's weighting image; without one the bake makes its own.
    lambertTexture = e->LoadTexture("lambert", GL_REPEAT);
    if (lambertTexture != 0) FlattenFilter(e, lambertTexture);
    quadList = glGenLists(1);
    glNewList(quadList, GL_COMPILE);
    DrawScreenQuad();
    glEndList();
}

cRadio::~cRadio() {
    Release(readBack);
    FinishPending(saveMode);
    FreeWeightings();
    if (lambertTexture != 0) engine->DeleteTexture(lambertTexture);
    if (quadList) glDeleteLists(quadList, 1);
    RestoreEngine();
    views.Free();
    lightmapDraw.Free();
    if (sampler) glDeleteSamplers(1, &sampler);
}

void cRadio::FinishPending(int write) {
    if (baking) {
        AbandonBake();
        return;
    }
    cEngine* e = engine;
    // The bake's files change together: they go into the resource folder as
    // one set (cFileSet), every lightmap and model staged beside its target
    // first, and only when all of them were written are they put in place;
    // else every old file stays as it was. The set's journal finishes it in
    // the next run when this one is stopped in between.
    cFileSet set(e->resourceDir, e->bundlePath);
    bool written = true;
    auto failed = [&](const std::string& path) {
        SayNotWritten(path.c_str(), std::strerror(errno));
        written = false;
    };
    // Objects of one name share their files: the last one staged is written.
    auto stage = [&](const std::string& path) {
        std::string notWritten;
        cStagedFile* staged = set.Add(path, &notWritten);
        if (!staged) failed(notWritten);
        return staged;
    };
    for (const Pending& p : pending) {
        cFaceGroup* g = GroupOf(e, p.object, p.mesh, p.group);
        if (!g) continue;
        std::swap(g->baseTexture, g->lightmap);
        InsetLightmapTriangles(g->faceCount, g->lightmapCoords);
        g->baking = 0;
        e->objects[p.object]->MaterialsChanged();
        std::vector<uint8_t>& buffer = lightmapBuffers[p.number];
        if (write && written && !buffer.empty()) {
            SwapRedBlue(buffer.data(), buffer.size(), 3);
            const std::string path = std::string(e->resourceDir) + lightmapNames[p.number] + ".tga";
            cStagedFile* staged = stage(path);
            if (staged && !StageTga(path.c_str(), int16_t(p.side), int16_t(p.side), 24, buffer.data(), staged,
                                    e->bundlePath))
                failed(path);
        }
        Release(buffer);
    }
    if (write) {
        // Each baked model once, in the order of its first group.
        for (size_t i = 0; i < pending.size() && written; i++) {
            const int slot = pending[i].object;
            bool first = true;
            for (size_t j = 0; j < i && first; j++) first = pending[j].object != slot;
            cObject* o = e->objects[slot];
            if (!first || !o) continue;
            const std::string path = std::string(e->resourceDir) + o->name + ".gfx";
            cStagedFile* staged = stage(path);
            if (staged && !o->StageGfxFile(path.c_str(), 0, staged, e->bundlePath)) failed(path);
        }
        // Another run's set of this bundle goes in before or after this one, never between:
        // the set holds the folder's lock from its first file on.
        size_t committed = 0;
        if (written && !set.files.empty() && !set.Decide()) failed(set.JournalPath(false));
        for (; written && committed < set.files.size(); committed++)
            if (!CommitFile(&set.files[committed])) failed(set.files[committed].path);
        if (!written) {
            if (committed <= 1)
                std::fprintf(stderr, "radio: bake not saved, its lightmaps and models left as they were\n");
            else  // a rename refused after every file was written: the later ones stay as they were
                std::fprintf(stderr, "radio: bake saved in part, the files after %s left as they were\n",
                             set.files[committed - 2].path.c_str());
            e->writeFailed = 1;
        }
    }
    pending.clear();  // files that were not committed are discarded with the set, then its journal
}

void cRadio::AbandonBake() {
    cEngine* e = engine;
    for (Pending& p : pending) {
        if (p.uploaded) e->DeleteTexture(p.uploaded);
        p.uploaded = 0;
        if (cFaceGroup* g = GroupOf(e, p.object, p.mesh, p.group)) {
            std::swap(g->baseTexture, g->lightmap);
            if (p.madeTexture) {
                e->DeleteTexture(g->lightmap);
                g->lightmap = p.lightmapBefore;
            }
            g->baking = 0;
            e->objects[p.object]->MaterialsChanged();
        }
        Release(lightmapBuffers[p.number]);
    }
    pending.clear();
    if (baking) {
        if (reportLine) std::fputc('\n', stderr);
        std::fprintf(stderr, "radio: bake stopped at %d%%, nothing written\n",
                     samplesTotal > 0 ? int(100 * samplesDone / samplesTotal) : 0);
        reportLine = 0;
    }
    baking = 0;
    batch.clear();
    bandOpen = 0;
    FreeWeightings();
    levelPixels.clear();
}

void cRadio::FreeWeightings() {
    for (const Weighting& w : weightings)
        if (w.texture != 0 && w.texture != lambertTexture) engine->DeleteTexture(w.texture);
    weightings.clear();
}

void cRadio::RestoreEngine() {
    cEngine* e = engine;
    e->embossBump = savedEmbossBump;
    e->lightmaps = savedLightmaps;
    e->multisample = savedMultisample;
    e->envMaps = savedEnvMaps;
    e->stencilEffects = savedStencilEffects;
    e->dot3Bump = savedDot3Bump;
    e->cameraPosition = savedCameraPosition;
    e->cameraRotation = savedCameraRotation;
    if (savedMultisample) glEnable(GL_MULTISAMPLE);
    e->SetFov(e->fov);
    glViewport(0, 0, e->viewWidth, e->viewHeight);
}

void cRadio::ForgetObject(int object) {
    if (baking) {
        for (const Pending& p : pending)
            if (p.object == object) {
                AbandonBake();
                return;
            }
    }
    for (size_t i = 0; i < pending.size();) {
        const Pending& p = pending[i];
        if (p.object != object) {
            i++;
            continue;
        }
        // The lightmap texture the bake made would have no owner left.
        if (cFaceGroup* g = GroupOf(engine, p.object, p.mesh, p.group)) {
            engine->DeleteTexture(g->baseTexture);
            g->baseTexture = 0;
            g->baking = 0;
        }
        Release(lightmapBuffers[p.number]);
        pending.erase(pending.begin() + long(i));
    }
}

// ---- the offscreen target ----

int cRadio::LargestSide() const {
    GLint renderbuffer = 0, texture = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int side = std::min({int(renderbuffer), int(texture), int(viewport[0]), int(viewport[1])});
    return std::min(side, 32767);  // the TGA header holds 16 bits
}

int cRadio::Target::Bind(int w, int h) {
    if (framebuffer && width >= w && height >= h) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return 1;
    }
    Free();
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Free();
        return 0;
    }
    width = w;
    height = h;
    return 1;
}

void cRadio::Target::Free() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colour) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
    framebuffer = colour = depth = 0;
    width = height = 0;
}

// ---- script setters ----

int cRadio::SetLitPower(float power) {
    litPower = power;
    return 1;
}

int cRadio::SetLmSize(int size) {
    if (size >= 1 && size <= LargestSide()) lmSize = size;
    return 1;
}

int cRadio::SetScrSize(int size) {
    if (size >= 1 && size <= LargestSide()) scrSize = size;
    return 1;
}

int cRadio::SetLmAngle(int angle) {
    lmAngle = angle;
    for (int i = 0; i < engine->objectCount; i++)
        if (cObject* o = engine->objects[i]) o->lmAngle = angle;
    return 1;
}

int cRadio::SetObjectLmAngle(int object, int angle) {
    if (cObject* o = engine->objects[object]) o->lmAngle = angle;
    return 1;
}

int cRadio::SetPolyDiv(int div) {
    polyDiv = std::min(div, kMaxPolyDiv);
    for (int i = 0; i < engine->objectCount; i++)
        if (cObject* o = engine->objects[i]) o->polyDiv = polyDiv;
    return 1;
}

int cRadio::SetObjectPolyDiv(int object, int div) {
    if (cObject* o = engine->objects[object]) o->polyDiv = std::min(div, kMaxPolyDiv);
    return 1;
}

int cRadio::SetLowShadow(int level) {
    lowShadow = level;
    return 1;
}

int cRadio::SetSaveMode(int flag) {
    saveMode = flag != 0;
    return 1;
}

int cRadio::TexReset() { return engine->ResetLightmaps(); }
