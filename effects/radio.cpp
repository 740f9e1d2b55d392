#include "effects/radio.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "engine/pixels.h"
#include "resources/image.h"
#include "scene/object.h"

namespace {

// Resizes v to n zeroed bytes; false (v empty) when the memory is not there.
bool Allocate(std::vector<uint8_t>& v, size_t n) {
    try {
        v.assign(n, 0);
        return true;
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(v);
        return false;
    }
}

void Release(std::vector<uint8_t>& v) { std::vector<uint8_t>().swap(v); }

bool LitAndActive(const cObject* o) { return o && o->active && !o->unlit; }

cFaceGroup* GroupOf(cEngine* e, int object, int mesh, int group) {
    cObject* o = e->objects[object];
    if (!o || mesh < 0 || mesh >= o->meshCount || !o->meshes) return nullptr;
    cMesh& m = o->meshes[mesh];
    if (group < 0 || group >= m.groupCount || !m.groups) return nullptr;
    return &m.groups[group];
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One layout of the packing with cell side m + 1; true when every corner lies in 0..L.
bool LayOut(int faceCount, int L, int m, int32_t* c) {
    int x = 0, y = 1;
    bool inside = true;
    for (int t = 0; t < faceCount; t++) {
        int32_t* k = c + 12 * t;
        int corners[3][2];
        if ((t & 1) == 0) {
            const int even[3][2] = {{x, y + m}, {x + m + 1, y + m}, {x, y - 1}};
            std::memcpy(corners, even, sizeof corners);
            x += 1;
        } else {
            const int odd[3][2] = {{x + m, y}, {x, y}, {x + m, y + m}};
            std::memcpy(corners, odd, sizeof corners);
            // The next cell starts at x + m and ends at x + 2m + 1.
            if (x + 2 * m + 1 > L) {
                x = 0;
                y += m;
            } else {
                x += m;
            }
        }
        for (int i = 0; i < 3; i++) {
            k[4 * i + 0] = corners[i][0];
            k[4 * i + 1] = corners[i][1];
            k[4 * i + 2] = 0;
            k[4 * i + 3] = L;
            inside = inside && corners[i][0] >= 0 && corners[i][0] <= L && corners[i][1] >= 0 &&
                     corners[i][1] <= L;
        }
    }
    return inside;
}

}  // namespace

int PackLightmapTriangles(int faceCount, int side, int32_t* coords) {
    if (faceCount <= 0 || side <= 0 || !coords) return 0;
    float h = float(std::sqrt(double(faceCount + 1) * 0.5));
    if (h * 0.5f > std::trunc(h * 0.5f)) h += 1.0f;
    const int cells = std::max(1, int(h));
    for (int m = std::max(1, side / cells);; m--)
        if (LayOut(faceCount, side, m, coords) || m <= 1) return m;
}

void InsetLightmapTriangles(int faceCount, int32_t* coords) {
    if (!coords) return;
    static const int kEven[3][2] = {{1, -1}, {-2, -1}, {1, 2}};
    static const int kOdd[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
    for (int t = 0; t < faceCount; t++) {
        const int(*move)[2] = (t & 1) ? kOdd : kEven;
        for (int i = 0; i < 3; i++) {
            coords[12 * t + 4 * i + 0] += move[i][0];
            coords[12 * t + 4 * i + 1] += move[i][1];
        }
    }
}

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
    lambertTexture = e->LoadTexture("lambert", GL_REPEAT);
    if (lambertTexture == 0) return;
    quadList = glGenLists(1);
    glNewList(quadList, GL_COMPILE);
    DrawScreenQuad();
    glEndList();
}

cRadio::~cRadio() {
    if (lambertTexture != 0) {
        engine->DeleteTexture(lambertTexture);
        if (quadList) glDeleteLists(quadList, 1);
    }
    Release(readBack);
    FinishPending(saveMode);
    RestoreEngine();
    FreeFramebuffer();
}

void cRadio::FinishPending(int write) {
    cEngine* e = engine;
    const int L = bakeSize;
    for (const Pending& p : pending) {
        cFaceGroup* g = GroupOf(e, p.object, p.mesh, p.group);
        if (!g) continue;
        std::swap(g->baseTexture, g->lightmap);
        InsetLightmapTriangles(g->faceCount, g->lightmapCoords);
        g->baking = 0;
        e->objects[p.object]->MaterialsChanged();
        std::vector<uint8_t>& buffer = lightmapBuffers[p.number];
        if (write && !buffer.empty()) {
            SwapRedBlue(buffer.data(), buffer.size(), 3);
            const std::string path = std::string(e->resourceDir) + lightmapNames[p.number] + ".tga";
            if (!WriteTga(path.c_str(), int16_t(L), int16_t(L), 24, buffer.data()))
                std::fprintf(stderr, "*** %s was not written: %s ***\n", path.c_str(), std::strerror(errno));
        }
        Release(buffer);
    }
    if (write) {
        // Each baked model once, in the order of its first group.
        for (size_t i = 0; i < pending.size(); i++) {
            const int slot = pending[i].object;
            bool first = true;
            for (size_t j = 0; j < i && first; j++) first = pending[j].object != slot;
            cObject* o = e->objects[slot];
            if (!first || !o) continue;
            std::string path = std::string(e->resourceDir) + o->name + ".gfx";
            if (!o->SaveGfx(&path[0], 0))
                std::fprintf(stderr, "*** %s was not written: %s ***\n", path.c_str(), std::strerror(errno));
        }
    }
    pending.clear();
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

int cRadio::BindFramebuffer(int side) {
    if (framebuffer && framebufferSide >= side) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return 1;
    }
    FreeFramebuffer();
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colourBuffer);
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, side, side);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        FreeFramebuffer();
        return 0;
    }
    framebufferSide = side;
    return 1;
}

void cRadio::FreeFramebuffer() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colourBuffer) glDeleteRenderbuffers(1, &colourBuffer);
    if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
    framebuffer = colourBuffer = depthBuffer = 0;
    framebufferSide = 0;
}

// ---- the bake ----

void cRadio::PrepareSampleView(int object) {
    cEngine* e = engine;
    e->embossBump = e->dot3Bump = e->lightmaps = e->multisample = 0;
    e->envMaps = e->stencilEffects = e->fogOn = 0;
    const cObject* o = e->objects[object];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(o ? o->lmAngle : lmAngle, 1.0, e->nearPlane, e->farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, scrSize, scrSize);
}

int cRadio::Calc() {
    cEngine* e = engine;
    // A second bake first puts the groups of the first back, unsaved.
    FinishPending(0);
    GLint previousFramebuffer = 0, packAlignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    if (!BindFramebuffer(std::max(lmSize, scrSize))) {
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
        return 0;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    AllocateLightmaps();
    std::vector<Vec3> world;
    size_t next = 0;
    for (int i = 0; i < e->objectCount && next < pending.size(); i++) {
        cObject* o = e->objects[i];
        if (!LitAndActive(o) || pending[next].object != i) continue;
        PrepareSampleView(i);
        const int depth = Clamp(o->polyDiv, 1, kMaxPolyDiv);
        const int perTriangle = (1 << (2 * depth)) - 1;
        for (int m = 0; m < o->meshCount; m++) {
            const cMesh& mesh = o->meshes[m];
            if (next >= pending.size() || pending[next].object != i || pending[next].mesh != m) continue;
            world.resize(size_t(std::max(0, mesh.vertexCount)));
            for (int v = 0; v < mesh.vertexCount; v++)
                world[size_t(v)] = TransformPoint(o->matrix, mesh.positions[v]);
            while (next < pending.size() && pending[next].object == i && pending[next].mesh == m) {
                const Pending p = pending[next++];
                const cFaceGroup& g = mesh.groups[p.group];
                if (!Allocate(samples, size_t(g.faceCount) * size_t(1 << (2 * depth)) * 3)) continue;
                sampleCount = 0;
                for (int t = 0; t < g.faceCount; t++) {
                    const uint16_t* tri = g.indices + 3 * t;
                    if (tri[0] >= mesh.vertexCount || tri[1] >= mesh.vertexCount ||
                        tri[2] >= mesh.vertexCount) {
                        sampleCount += perTriangle;  // a broken triangle stays black
                        continue;
                    }
                    const Vec3 &p0 = world[tri[0]], &p1 = world[tri[1]], &p2 = world[tri[2]];
                    Vec3 n;
                    if (g.faceNormals) {
                        n = g.faceNormals[t];
                    } else {
                        const Vec3 a = mesh.positions[tri[0]], b = mesh.positions[tri[1]],
                                   c = mesh.positions[tri[2]];
                        n = Normalized(Cross(b - a, c - a));
                    }
                    const Vec3 target =
                        TransformPoint(o->matrix, n * 100000.0f);
                    SampleTriangle(p0, p1, p2, target, depth);
                }
                RenderLightmap(p.number, depth, p.object, p.mesh, p.group);
                Release(samples);
                PrepareSampleView(i);
            }
        }
    }
    UploadLightmaps();

    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    return 1;
}

void cRadio::AllocateLightmaps() {
    cEngine* e = engine;
    const int L = lmSize;
    bakeSize = L;
    for (int i = 0; i < e->objectCount; i++) {
        if (cObject* o = e->objects[i]) {
            o->test = 0;
            o->dirty = 1;
        }
    }
    int number = 0;
    for (int i = 0; i < e->objectCount; i++) {
        cObject* o = e->objects[i];
        if (!LitAndActive(o)) continue;
        for (int m = 0; m < o->meshCount; m++) {
            cMesh& mesh = o->meshes[m];
            for (int gi = 0; gi < mesh.groupCount; gi++) {
                if (++number > kMaxLightmaps) continue;
                cFaceGroup& g = mesh.groups[gi];
                char* name = lightmapNames[number];
                const int length =
                    std::snprintf(name, sizeof lightmapNames[number], "%s_%d%d_lite", o->name, m, gi);
                if (length < 0 || size_t(length) >= sizeof lightmapNames[number] || g.faceCount <= 0 ||
                    !g.indices || !Allocate(lightmapBuffers[number], size_t(L) * size_t(L) * 3))
                    continue;
                int32_t* packed = new (std::nothrow) int32_t[size_t(g.faceCount) * 12]();
                if (!packed) {
                    Release(lightmapBuffers[number]);
                    continue;
                }
                if (g.lightmap != 0 && g.lightmapCoords) {
                    std::swap(g.baseTexture, g.lightmap);  // the old lightmap shows during this bake
                } else {
                    g.lightmap = g.baseTexture;
                    g.baseTexture =
                        int16_t(e->CreateTexture(lightmapBuffers[number].data(), L, L, GL_CLAMP, 3));
                }
                delete[] g.lightmapCoords;
                g.lightmapCoords = packed;
                PackLightmapTriangles(g.faceCount, L, packed);
                g.baking = 1;
                pending.push_back({i, m, gi, number});
            }
        }
        o->MaterialsChanged();
    }
    Allocate(readBack, size_t(scrSize) * size_t(scrSize) * 3);
}

void cRadio::SampleTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& target, int depth) {
    auto mid = [](const Vec3& a, const Vec3& b) {
        return Vec3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    };
    auto visit = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
        for (const Vec3* corner : {&a, &b, &c}) {
            RenderSampleView(*corner, target);
            ReadSample(sampleCount++);
        }
    };
    VisitSubdivided(p0, p1, p2, depth, mid, visit);
}

void cRadio::RenderSampleView(const Vec3& eye, const Vec3& target) {
    cEngine* e = engine;
    e->cameraPosition = eye;
    e->cameraRotation = target;
    glPushMatrix();
    glClearColor(e->clearColor[0], e->clearColor[1], e->clearColor[2], e->clearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    // Looking straight along the up vector leaves the view's side undefined: take another up.
    const double f[3] = {double(target.x) - eye.x, double(target.y) - eye.y, double(target.z) - eye.z};
    const double side = f[0] * f[0] + f[2] * f[2], length = side + f[1] * f[1];
    if (side > length * 1e-12)
        gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 1, 0);
    else
        gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 0, -1);
    glGetFloatv(GL_MODELVIEW_MATRIX, e->cameraMatrix);

    e->offscreenPass = 1;
    e->sampleView = 1;
    e->RenderScene();
    e->RenderAdditivePass();
    e->sampleView = 0;
    e->offscreenPass = 0;

    if (lambertTexture != 0 && quadList) {
        cScreenMatrices screen;
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, e->GlTexture(lambertTexture));
        glFrontFace(GL_CW);
        glColor4f(1, 1, 1, 1);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);  // the weighting covers near surfaces too
        glCallList(quadList);
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glPopMatrix();
}

void cRadio::ReadSample(int index) {
    const int n = scrSize;
    if (readBack.size() != size_t(n) * size_t(n) * 3 || index < 0 || size_t(3 * index + 2) >= samples.size())
        return;
    glReadPixels(0, 0, n, n, GL_RGB, GL_UNSIGNED_BYTE, readBack.data());
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < readBack.size(); i += 3)
        for (int c = 0; c < 3; c++) sum[c] += readBack[i + size_t(c)];
    float average[3];
    const double area = double(n) * double(n);
    for (int c = 0; c < 3; c++) average[c] = float(sum[c] / area);
    const float low = float(lowShadow);
    if (average[0] > low || average[1] > low || average[2] > low)
        for (float& a : average) a *= litPower;
    for (int c = 0; c < 3; c++) {
        float a = average[c];
        uint8_t v;
        if (!(a > 0))
            v = 0;  // below 0, and NaN
        else if (a > 255)
            v = 255;
        else
            v = uint8_t(a);
        samples[size_t(3 * index + c)] = v;
    }
}

void cRadio::RenderLightmap(int number, int depth, int object, int mesh, int group) {
    if (number < 1 || number > kMaxLightmaps || lightmapBuffers[number].empty()) return;
    const cFaceGroup* g = GroupOf(engine, object, mesh, group);
    if (!g || !g->lightmapCoords) return;
    const int L = bakeSize;
    cScreenMatrices screen;  // popped at the end, after the read-back
    glOrtho(0, L, 0, L, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, L, L);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    // Only the samples' colours: no light, fog, test or culling of what the views left on.
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    struct Texel {
        int x, y;
    };
    auto mid = [](const Texel& a, const Texel& b) { return Texel{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    int counter = 0;
    const int limit = int(samples.size() / 3);
    auto emit = [&](const Texel& a, const Texel& b, const Texel& c) {
        for (const Texel* t : {&a, &b, &c}) {
            if (counter < limit) glColor3ubv(&samples[size_t(3 * counter)]);
            counter++;
            glVertex2i(t->x, t->y);
        }
    };
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < g->faceCount; t++) {
        const int32_t* k = g->lightmapCoords + 12 * t;
        VisitSubdivided(Texel{k[0], k[1]}, Texel{k[4], k[5]}, Texel{k[8], k[9]}, depth, mid, emit);
    }
    glEnd();

    glEnable(GL_DEPTH_TEST);
    glReadPixels(0, 0, L, L, GL_RGB, GL_UNSIGNED_BYTE, lightmapBuffers[number].data());
}

void cRadio::UploadLightmaps() {
    for (const Pending& p : pending) {
        cFaceGroup* g = GroupOf(engine, p.object, p.mesh, p.group);
        if (!g || lightmapBuffers[p.number].empty()) continue;
        if (g->baseTexture != 0) engine->DeleteTexture(g->baseTexture);
        g->baseTexture =
            int16_t(engine->CreateTexture(lightmapBuffers[p.number].data(), bakeSize, bakeSize, GL_CLAMP, 3));
        engine->objects[p.object]->MaterialsChanged();
    }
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
