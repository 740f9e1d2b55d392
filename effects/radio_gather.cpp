// The sample views of a bake and their sums: the views of each triangle's
// sample points in the order of its subdivision, drawn side by side in the
// tiles of the views' target (only the meshes whose boxes reach into each)
// and read back together, or one at a time in bands of rows when a view is
// larger than a piece; each view's pixels are summed, weighted, into the
// sample of its group.
#include "effects/radio.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>

#include "effects/radio_steps.h"
#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "scene/object.h"

using namespace radio_steps;

namespace {

// Adds the red, green and blue of `count` RGBA pixels to sum. Two pixels at a
// time where bytes are little-endian: the even bytes (red, blue) and the odd
// ones (green, alpha) gather in 16-bit lanes, emptied before they overflow.
void SumPixels(const uint8_t* p, int count, uint64_t sum[3]) {
    int x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t lanes = 0x00FF00FF00FF00FFull;
    while (x + 2 <= count) {
        uint64_t even = 0, odd = 0;
        for (const int end = x + 2 * std::min((count - x) / 2, 256); x < end; x += 2) {
            uint64_t w;
            std::memcpy(&w, p + 4 * x, 8);
            even += w & lanes;
            odd += (w >> 8) & lanes;
        }
        sum[0] += (even & 0xFFFF) + ((even >> 32) & 0xFFFF);
        sum[2] += ((even >> 16) & 0xFFFF) + (even >> 48);
        sum[1] += (odd & 0xFFFF) + ((odd >> 32) & 0xFFFF);
    }
#endif
    for (; x < count; x++) {
        sum[0] += p[4 * x];
        sum[1] += p[4 * x + 1];
        sum[2] += p[4 * x + 2];
    }
}

// Adds the red, green and blue of `count` RGBA pixels to sum, each weighted.
void SumWeighted(const uint8_t* p, const float* weight, int count, double sum[3]) {
    float r = 0, g = 0, b = 0;
    for (int x = 0; x < count; x++) {
        r += float(p[4 * x]) * weight[x];
        g += float(p[4 * x + 1]) * weight[x];
        b += float(p[4 * x + 2]) * weight[x];
    }
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
}

}  // namespace

// ---- the views ----

void cRadio::PrepareSampleView(int object) {
    cEngine* e = engine;
    e->embossBump = e->dot3Bump = e->lightmaps = e->multisample = 0;
    e->envMaps = e->stencilEffects = e->fogOn = 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    LoadSampleProjection(object, -1);
    glLoadIdentity();
    glViewport(0, 0, scrSize, scrSize);
}

void cRadio::LoadSampleProjection(int object, int band) {
    const cEngine* e = engine;
    const cObject* o = e->objects[object];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (band >= 0) ApplyBandTransform(band);
    gluPerspective(o ? o->lmAngle : lmAngle, 1.0, e->nearPlane, e->farPlane);
    glMatrixMode(GL_MODELVIEW);
}

// A band of rows of a view drawn in bands is drawn alone into the rows of
// the views' target: the view's clip space is stretched and shifted so that
// the band's rows fill it.
void cRadio::ApplyBandTransform(int band) {
    const double side = bakeScrSize, rows = viewRows, first = double(band) * rows;
    glTranslated(0, (side - 2 * first) / rows - 1, 0);
    glScaled(1, side / rows, 1);
}

bool cRadio::StartGroup(size_t index) {
    Pending& p = pending[index];
    cObject* o = engine->objects[p.object];
    const cFaceGroup* g = GroupOf(engine, p.object, p.mesh, p.group);
    if (!o || !g || lightmapBuffers[p.number].empty() || !p.layout) return false;
    const int depth = DepthOf(o);
    // Filled as the views are read; what no view reached stays black.
    if (!Reserve(p.samples, size_t(g->faceCount) * size_t(1 << (2 * depth)) * 3)) return false;
    const cMesh& mesh = o->meshes[p.mesh];
    world.resize(size_t(std::max(0, mesh.vertexCount)));
    for (int v = 0; v < mesh.vertexCount; v++)
        world[size_t(v)] = TransformPoint(o->matrix, mesh.positions[v]);
    sampleCount = 0;
    return true;
}

bool cRadio::NextView(View* view) {
    for (;;) {
        if (gatherGroup >= pending.size()) return false;
        Pending& p = pending[gatherGroup];
        if (!groupOpen) {
            gatherTriangle = gatherSub = 0;
            triangleEyes.clear();
            if (!StartGroup(gatherGroup)) {
                samplesDone += p.sampleTotal;
                gatherGroup++;
                continue;
            }
            groupOpen = 1;
        }
        if (gatherSub < int(triangleEyes.size())) {
            *view = {triangleEyes[size_t(gatherSub++)], triangleTarget, int32_t(gatherGroup), sampleCount++,
                     p.object};
            return true;
        }
        const cObject* o = engine->objects[p.object];
        const cMesh& mesh = o->meshes[p.mesh];
        const cFaceGroup& g = mesh.groups[p.group];
        if (gatherTriangle >= g.faceCount) {
            groupOpen = 0;
            gatherGroup++;
            continue;
        }
        // The sample points of the next triangle, in the order of its subdivision.
        const int t = gatherTriangle++;
        const int depth = DepthOf(o);
        triangleEyes.clear();
        gatherSub = 0;
        const uint16_t* tri = g.indices + 3 * t;
        if (tri[0] >= mesh.vertexCount || tri[1] >= mesh.vertexCount || tri[2] >= mesh.vertexCount) {
            sampleCount += SamplesPerTriangle(depth);  // a broken triangle stays black
            samplesDone += SamplesPerTriangle(depth);
            continue;
        }
        Vec3 n;
        if (g.faceNormals) {
            n = g.faceNormals[t];
        } else {
            const Vec3 a = mesh.positions[tri[0]], b = mesh.positions[tri[1]], c = mesh.positions[tri[2]];
            n = Normalized(Cross(b - a, c - a));
        }
        triangleTarget = TransformPoint(o->matrix, n * 100000.0f);
        auto mid = [](const Vec3& a, const Vec3& b) { return (a + b) * 0.5f; };
        auto visit = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
            triangleEyes.insert(triangleEyes.end(), {a, b, c});
        };
        VisitSubdivided(world[tri[0]], world[tri[1]], world[tri[2]], depth, mid, visit);
    }
}

void cRadio::RenderSampleView(const Vec3& eye, const Vec3& target, int tile, int band, int lambert) {
    cEngine* e = engine;
    const int s = bakeScrSize > 0 ? bakeScrSize : scrSize;
    const int x = (tile % tilesPerRow) * s, y = (tile / tilesPerRow) * s, h = band >= 0 ? viewRows : s;
    glViewport(x, y, s, h);
    glScissor(x, y, s, h);  // whatever spills stays in the tile
    e->cameraPosition = eye;
    e->cameraRotation = target;
    glPushMatrix();  // the tile was cleared with its batch (RenderBatch)
    glLoadIdentity();
    // Looking straight along the up vector leaves the view's side undefined: take another up.
    const double f[3] = {double(target.x) - eye.x, double(target.y) - eye.y, double(target.z) - eye.z};
    const double side = f[0] * f[0] + f[2] * f[2], length = side + f[1] * f[1];
    if (side > length * 1e-12)
        gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 1, 0);
    else
        gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 0, -1);
    glGetFloatv(GL_MODELVIEW_MATRIX, e->cameraMatrix);
    if (batched) CullForView();

    e->offscreenPass = 1;
    e->sampleView = 1;
    e->sampleSampler = sampler;
    e->RenderScene();
    e->RenderAdditivePass();
    e->sampleSampler = 0;
    e->sampleView = 0;
    e->offscreenPass = 0;

    // Batched views are weighted as they are summed (RenderBatch).
    if (!batched && lambert != 0 && quadList) {
        cScreenMatrices screen;
        if (band >= 0) ApplyBandTransform(band);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, e->GlTexture(lambert));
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

void cRadio::MeasureBounds() {
    cEngine* e = engine;
    bounds.assign(size_t(e->objectCount), {});
    for (int i = 0; i < e->objectCount; i++) {
        const cObject* o = e->objects[i];
        if (!o) continue;
        for (int m = 0; m < o->meshCount; m++) {
            const cMesh& mesh = o->meshes[m];
            Bounds b = {{0, 0, 0}, {0, 0, 0}, mesh.vertexCount > 0 && mesh.positions};
            for (int v = 0; b.any && v < mesh.vertexCount; v++) {
                const Vec3& p = mesh.positions[v];
                if (v == 0) b.lo = b.hi = p;
                b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
                b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
            }
            bounds[size_t(i)].push_back(b);
        }
    }
}

void cRadio::CullForView() {
    cEngine* e = engine;
    e->ExtractFrustum();  // the view's planes in world space (the modelview is its camera)
    for (int i = 0; i < e->objectCount && size_t(i) < bounds.size(); i++) {
        cObject* o = e->objects[i];
        if (!o) continue;
        o->dirty = 0;  // the lists stay whole: culling is off during the bake
        // Objects placed from the eye follow every view: they are always drawn.
        const bool placed = o->fixed == 0;
        int seen = 0;
        for (int m = 0; m < o->meshCount; m++) {
            cMesh& mesh = o->meshes[m];
            const Bounds* b = size_t(m) < bounds[size_t(i)].size() ? &bounds[size_t(i)][size_t(m)] : nullptr;
            bool visible = !placed || !b;
            if (!visible && b->any) {
                Vec3 corners[8];
                for (int k = 0; k < 8; k++) {
                    Vec3 p = {(k & 1) ? b->hi.x : b->lo.x, (k & 2) ? b->hi.y : b->lo.y,
                              (k & 4) ? b->hi.z : b->lo.z};
                    if (o->useScale) p = {p.x * o->scale.x, p.y * o->scale.y, p.z * o->scale.z};
                    corners[k] = TransformPoint(o->matrix, p);
                }
                visible = o->BoxVisible(corners);
            }
            mesh.visible = int16_t(visible);
            seen += visible;
        }
        o->visible = int16_t(seen > 0);
    }
    culled = 1;
}

void cRadio::UncullAfterViews() {
    if (!culled) return;
    cEngine* e = engine;
    for (int i = 0; i < e->objectCount; i++) {
        cObject* o = e->objects[i];
        if (!o) continue;
        o->visible = 1;
        for (int m = 0; m < o->meshCount; m++) o->meshes[m].visible = 1;
        o->dirty = 1;
    }
    culled = 0;
}

int cRadio::RenderBatch(double deadline) {
    const int s = bakeScrSize;
    // One clear for every tile: what the scene leaves uncovered keeps the
    // clear colour and counts in the average.
    cEngine* e = engine;
    views.Bind(0, 0);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(e->clearColor[0], e->clearColor[1], e->clearColor[2], e->clearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // Views one after the other until the piece's time is spent: one at least,
    // those left wait at the head of the batch for the next piece.
    int n = 0;
    while (n < int(batch.size())) {
        const View& v = batch[size_t(n)];
        if (v.object != lastObject) {
            PrepareSampleView(v.object);
            lastObject = v.object;
        }
        RenderSampleView(v.eye, v.target, n++, -1, OverlayOf(v));
        if (Seconds() >= deadline) break;
    }
    glDisable(GL_SCISSOR_TEST);
    UncullAfterViews();

    // One read-back for the views drawn: the rows of tiles they filled.
    const int columns = std::min(n, tilesPerRow), rows = (n + tilesPerRow - 1) / tilesPerRow;
    const size_t width = size_t(columns * s);
    if (readBack.size() >= width * size_t(rows * s) * 4) {
        glReadPixels(0, 0, columns * s, rows * s, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
        for (int k = 0; k < n; k++) {
            const size_t x0 = size_t((k % tilesPerRow) * s), y0 = size_t((k / tilesPerRow) * s);
            Sums sums = {};
            SumRows(readBack.data() + (y0 * width + x0) * 4, width, s, 0, s, WeightsOf(batch[size_t(k)]),
                    &sums);
            StoreSample(batch[size_t(k)], sums);
        }
        samplesDone += n;
        ReportTenth();
        lastEye = batch[size_t(n - 1)].eye;
        lastTarget = batch[size_t(n - 1)].target;
    }
    batch.erase(batch.begin(), batch.begin() + n);
    return n;
}

void cRadio::RenderBand() {
    cEngine* e = engine;
    const int s = bakeScrSize, first = nextBand * viewRows, rows = std::min(viewRows, s - first);
    views.Bind(0, 0);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(e->clearColor[0], e->clearColor[1], e->clearColor[2], e->clearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    PrepareSampleView(bandView.object);
    LoadSampleProjection(bandView.object, nextBand);
    glEnable(GL_SCISSOR_TEST);
    RenderSampleView(bandView.eye, bandView.target, 0, nextBand, OverlayOf(bandView));
    glDisable(GL_SCISSOR_TEST);
    UncullAfterViews();
    if (readBack.size() < size_t(s) * size_t(rows) * 4) return;
    glReadPixels(0, 0, s, rows, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
    SumRows(readBack.data(), size_t(s), s, first, rows, WeightsOf(bandView), &bandSums);
    if (++nextBand * viewRows < s) return;
    StoreSample(bandView, bandSums);
    samplesDone++;
    ReportTenth();
    lastEye = bandView.eye;
    lastTarget = bandView.target;
    bandOpen = 0;
}

// ---- the sums ----

const float* cRadio::WeightsOf(const View& v) const {
    const Pending& p = pending[size_t(v.group)];
    if (size_t(p.weighting) >= weightings.size()) return nullptr;
    const std::vector<float>& w = weightings[size_t(p.weighting)].weights;
    return w.empty() ? nullptr : w.data();
}

int cRadio::OverlayOf(const View& v) const {
    const Pending& p = pending[size_t(v.group)];
    return size_t(p.weighting) < weightings.size() ? weightings[size_t(p.weighting)].texture : 0;
}

void cRadio::SumRows(const uint8_t* pixels, size_t rowPixels, int width, int firstRow, int rows,
                     const float* weights, Sums* sums) const {
    for (int y = 0; y < rows; y++) {
        const uint8_t* row = pixels + size_t(y) * rowPixels * 4;
        if (!weights)
            SumPixels(row, width, sums->whole);
        else
            SumWeighted(row, weights + size_t(firstRow + y) * size_t(width), width, sums->weighted);
    }
}

void cRadio::StoreSample(const View& v, const Sums& sums) {
    const double area = double(bakeScrSize) * double(bakeScrSize);
    float average[3];
    for (int c = 0; c < 3; c++)
        average[c] = float((WeightsOf(v) ? sums.weighted[c] : double(sums.whole[c])) / area);
    const float low = float(lowShadow);
    if (average[0] > low || average[1] > low || average[2] > low)
        for (float& a : average) a *= litPower;
    std::vector<uint8_t>& samples = pending[size_t(v.group)].samples;
    const size_t at = size_t(3) * size_t(v.sample);
    if (at + 3 > samples.capacity()) return;
    if (samples.size() < at + 3) samples.resize(at + 3);
    for (int c = 0; c < 3; c++) {
        const float a = average[c];
        uint8_t value;
        if (!(a > 0))
            value = 0;  // below 0, and NaN
        else if (a > 255)
            value = 255;
        else
            value = uint8_t(a);
        samples[at + size_t(c)] = value;
    }
}

// ---- a piece of the gathering ----

bool cRadio::GatherPiece(double seconds) {
    if (viewRows < bakeScrSize) {
        if (!bandOpen) {
            if (!NextView(&bandView)) return false;
            bandOpen = 1;
            nextBand = 0;
            bandSums = {};
        }
        RenderBand();
        return true;
    }
    const int capacity = tilesPerRow * tilesPerRow;
    const int wanted =
        viewSeconds > 0 ? Clamp(int(seconds / viewSeconds), 1, capacity) : std::min(capacity, 8);
    // A batch ends where the views taken pass a tenth, whose progress line is written there.
    const int64_t tenth = NextTenth();
    View v;
    while (int(batch.size()) < wanted && samplesDone + int64_t(batch.size()) < tenth && NextView(&v))
        batch.push_back(v);
    if (batch.empty()) return false;
    const double before = Seconds();
    const int drawn = RenderBatch(before + seconds);
    const double each = (Seconds() - before) / double(drawn);
    viewSeconds = viewSeconds > 0 ? 0.5 * (viewSeconds + each) : each;
    return true;
}
