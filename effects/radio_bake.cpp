// The bake's plan and its slices: "calc" sizes each group's lightmap and lays
// out its triangles, counts what the buffers take and prepares the groups;
// each Step then runs pieces of the set-up (buffers zeroed, the views' weights
// made), the gathering (radio_gather.cpp), the rasterisation of each gathered
// group's lightmap and the upload of its texture, until the slice is spent,
// and reports the progress.
#include "effects/radio.h"

#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "effects/radio_steps.h"
#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "engine/lambert.h"
#include "engine/pixels.h"
#include "scene/object.h"

using namespace radio_steps;

namespace {

// Most bytes a piece of the bake's set-up zeroes at once: fresh memory
// costs up to 10 ms a megabyte to touch.
constexpr size_t kPieceBytes = size_t(1) << 20;
// Most vertices a piece of a lightmap's rasterisation draws.
constexpr int kPieceVertices = 1 << 18;
// Most pixels a piece that weighs a view's pixels or fills a lightmap's
// texture takes: a quarter of a band's, as each costs more than drawing it.
int WorkPixels(int bandPixels) { return std::max(1, bandPixels / 4); }
// What the driver holds for a bake beyond the buffers the bake counts.
constexpr double kBakeDriverBytes = 64.0 * 1048576.0;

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

bool LitAndActive(const cObject* o) { return o && o->active && !o->unlit; }

// True when cells of side m + 1 hold all the triangles: a row holds
// L / (m + 1) cells (cell j of a row ends at (j + 1)(m + 1)), row r starts at
// y = 1 + r m and its cells reach m above it.
bool CellsFit(int faceCount, int side, int m) {
    if (m < 1 || m + 1 > side) return false;
    const int64_t perRow = side / (m + 1);
    const int64_t pairs = (int64_t(faceCount) + 1) / 2;
    const int64_t rows = (pairs + perRow - 1) / perRow;
    return 1 + rows * m <= side;
}

// Side a lightmap is shown at until the finish.
int ShownSide(int side) { return std::min(side, kLargestShownLightmap); }

// Bytes of a texture as the driver holds it: four bytes a texel, a third
// more for its mipmaps.
double TextureBytes(int side) { return 16.0 / 3.0 * double(side) * double(side); }

// Bytes a group of a bake holds until the finish: its lightmap buffer, the
// texture it is shown in and its coordinates.
double GroupBytes(int side, int faceCount) {
    return 3.0 * double(side) * double(side) + TextureBytes(ShownSide(side)) + 48.0 * faceCount;
}

// Bytes of a group's samples, held while it is gathered.
double SampleBytes(int faceCount, int depth) { return 3.0 * faceCount * double(1 << (2 * depth)); }

// Bytes of a private framebuffer: colour and depth-stencil, four bytes each.
double FramebufferBytes(int width, int height) { return 8.0 * double(width) * double(height); }

// Rows of a band of a drawing `width` pixels wide and `height` high: all of
// them when they fit `pixels`, else a power of two, so that a band's
// projection maps its rows exactly.
int BandRows(int width, int height, int pixels) {
    if (int64_t(width) * height <= pixels) return height;
    int rows = 1;
    while (int64_t(width) * rows * 2 <= pixels) rows *= 2;
    return rows;
}

// Sample views side by side in one read-back: tiles of one framebuffer, up to
// 32 by 32 of them, within 512 pixels where the views are small enough (a
// larger target costs more to clear than its fewer read-backs save).
int TilesPerRow(int scr, int largest) { return Clamp(std::min(512, largest) / std::max(1, scr), 1, 32); }

// The lambert image as the texture holds it, RGBA; empty when there is none.
std::vector<uint8_t> ReadLambertImage(const cEngine* e, int slot, int* width, int* height) {
    std::vector<uint8_t> image;
    const GLuint texture = e->GlTexture(slot);
    if (!texture) return image;
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w < 1 || h < 1) return image;
    image.resize(size_t(w) * size_t(h) * 4);
    GLint pack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    *width = w;
    *height = h;
    return image;
}

// Rows firstRow .. firstRow + rows - 1 of the share of each pixel of an n x n
// view that the weighting image lets through when it is laid over the whole
// view, black with its alpha: 1 - alpha, averaged over the texels under the
// pixel (what the image's mipmaps give a smaller view, exactly when the sides
// differ by a power of two). Rows bottom-up, as the image and the read-back
// both run; appended to weights.
void AddLambertWeights(const std::vector<uint8_t>& image, int w, int h, int n, int firstRow, int rows,
                       std::vector<float>& weights) {
    AreaSumRows(image.data(), w, h, 4, 3, 1, n, n, firstRow, rows,
                [&](int, int, const double* alpha, double area) {
                    weights.push_back(float(1.0 - alpha[0] / (area * 255.0)));
                });
}

}  // namespace

// ---- the lightmaps' layout ----

int LightmapCellSide(int faceCount, int side) {
    if (faceCount <= 0 || side <= 0) return 0;
    float h = float(std::sqrt(double(faceCount + 1) * 0.5));
    if (h * 0.5f > std::trunc(h * 0.5f)) h += 1.0f;
    const int cells = std::max(1, int(h));
    for (int m = std::max(1, side / cells); m >= 1; m--)
        if (CellsFit(faceCount, side, m)) return m;
    return 0;
}

int LightmapSideFor(int faceCount, int side, int largest) {
    if (faceCount <= 0 || side <= 0) return 0;
    if (LightmapCellSide(faceCount, side)) return side;
    int64_t p = 1;
    while (p <= side) p *= 2;
    for (; p <= largest; p *= 2)
        if (LightmapCellSide(faceCount, int(p))) return int(p);
    return 0;
}

void LayOutLightmapTriangles(int faceCount, int side, int m, int32_t* coords) {
    int x = 0, y = 1;
    for (int t = 0; t < faceCount; t++) {
        int32_t* k = coords + 12 * t;
        int corners[3][2];
        if ((t & 1) == 0) {
            const int even[3][2] = {{x, y + m}, {x + m + 1, y + m}, {x, y - 1}};
            std::memcpy(corners, even, sizeof corners);
            x += 1;
        } else {
            const int odd[3][2] = {{x + m, y}, {x, y}, {x + m, y + m}};
            std::memcpy(corners, odd, sizeof corners);
            // The next cell starts at x + m and ends at x + 2m + 1.
            if (x + 2 * m + 1 > side) {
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
            k[4 * i + 3] = side;
        }
    }
}

int PackLightmapTriangles(int faceCount, int side, int32_t* coords) {
    if (faceCount <= 0 || side <= 0 || !coords) return 0;
    const int m = LightmapCellSide(faceCount, side);
    LayOutLightmapTriangles(faceCount, side, std::max(1, m), coords);
    return m;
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

// ---- the plan ----

int cRadio::Calc() {
    cEngine* e = engine;
    if (baking) return 1;  // the command drain holds every later command until the bake ends

    // The plan: each group's lightmap side, and what the buffers take together.
    const int largest = LargestSide();
    // A lightmap grown for its triangles stays within the bound alone: its
    // buffer takes 3 bytes a texel.
    const int grown = std::min(largest, int(std::sqrt(kBakeMemoryBound / 3.0)));
    std::vector<Pending> plan;
    std::vector<int32_t> fields;  // of the bake's own weightings
    double bytes = 0, largestSamples = 0;
    int sideMax = 0, number = 0;
    for (int i = 0; i < e->objectCount; i++) {
        cObject* o = e->objects[i];
        if (!LitAndActive(o)) continue;
        const int depth = DepthOf(o);
        for (int m = 0; m < o->meshCount; m++) {
            cMesh& mesh = o->meshes[m];
            for (int gi = 0; gi < mesh.groupCount; gi++) {
                if (++number > kMaxLightmaps) continue;
                const cFaceGroup& g = mesh.groups[gi];
                if (g.faceCount <= 0 || !g.indices) continue;
                const int side = LightmapSideFor(g.faceCount, lmSize, std::max(lmSize, grown));
                if (side == 0) {
                    char name[sizeof lightmapNames[0]];
                    LightmapName(name, sizeof name, o->name, m, gi, "_lite");
                    std::fprintf(stderr,
                                 "radio: %s left unbaked: %d triangles fit no lightmap of up to %d texels\n",
                                 name, g.faceCount, std::max(lmSize, grown));
                    continue;
                }
                Pending p;
                p.object = i;
                p.mesh = m;
                p.group = gi;
                p.number = number;
                p.side = side;
                // The bundle's image weighs every view; the bake's own are
                // made for each field of view the objects take.
                size_t w = 0;
                if (!lambertTexture) {
                    while (w < fields.size() && fields[w] != o->lmAngle) w++;
                    if (w == fields.size()) fields.push_back(o->lmAngle);
                }
                p.weighting = int32_t(w);
                plan.push_back(std::move(p));
                bytes += GroupBytes(side, g.faceCount);
                largestSamples = std::max(largestSamples, SampleBytes(g.faceCount, depth));
                sideMax = std::max(sideMax, side);
            }
        }
    }
    const int scr = scrSize;
    // Views and lightmaps too large for one piece are drawn in bands of rows;
    // tiles side by side only as many as a piece holds.
    const int band = std::max(1, bandPixels);
    int perRow = batched ? TilesPerRow(scr, largest) : 1;
    while (perRow > 1 && int64_t(perRow) * scr * perRow * scr > band) perRow--;
    const int viewSide = perRow * scr;
    const int rows = BandRows(viewSide, viewSide, band), lightmapRows = BandRows(sideMax, sideMax, band);
    const cTextureSlot& lambert = e->textures[lambertTexture];
    const double images = lambertTexture ? 1.0 : double(fields.size());
    const double imageBytes =
        4.0 * (lambertTexture ? double(lambert.width) * lambert.height : double(kLambertSide) * kLambertSide);
    const int shownMax = ShownSide(sideMax);
    // Samples are held for the groups one read-back spans: two large ones at
    // most. Batched views take the weights of their image, a float a pixel.
    // An upload resamples a large lightmap's levels (3 bytes a texel, a third
    // more for the smaller levels). The driver copies what a piece draws or
    // uploads, and the bake's first pieces make it draw in ways it had not.
    bytes += 2 * largestSamples + FramebufferBytes(viewSide, rows) + 4.0 * double(viewSide) * double(rows) +
             (batched ? images * (4.0 * double(scr) * double(scr) + imageBytes) : 0.0) +
             FramebufferBytes(sideMax, lightmapRows) + 4.0 * double(shownMax) * double(shownMax) +
             kBakeDriverBytes;
    if (bytes > kBakeMemoryBound) {
        std::fprintf(stderr,
                     "radio: bake refused: its buffers would take %.0f MB, more than the %.0f MB allowed\n",
                     bytes / 1048576.0, kBakeMemoryBound / 1048576.0);
        return 1;
    }

    // A second bake first puts the groups of the first back, unsaved.
    FinishPending(0);
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    if (views.width != viewSide || views.height != rows) views.Free();  // one clear covers exactly the tiles
    const bool bound =
        views.Bind(viewSide, rows) && (plan.empty() || lightmapDraw.Bind(sideMax, lightmapRows));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    if (!bound) return 0;

    if (!sampler && (epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_sampler_objects"))) {
        glGenSamplers(1, &sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    pending = std::move(plan);
    bakeScrSize = scr;
    bakeBandPixels = band;
    tilesPerRow = perRow;
    viewRows = rows;
    AllocateLightmaps();
    MeasureBounds();
    // The weightings: batched views take the weights of their image, which
    // the set-up makes a piece of rows at a time; the image is laid over each
    // view drawn alone.
    FreeWeightings();
    weightings.resize(lambertTexture ? 1 : fields.size());
    for (size_t k = 0; k < weightings.size(); k++) {
        Weighting& w = weightings[k];
        if (lambertTexture) {
            if (batched)
                w.image = ReadLambertImage(e, lambertTexture, &w.width, &w.height);
            else
                w.texture = lambertTexture;
        } else {
            w.width = w.height = kLambertSide;
            w.image.resize(size_t(kLambertSide) * kLambertSide * 4);
            MakeLambertImage(kLambertSide, fields[k], w.image.data());
            if (!batched) {
                w.texture = e->CreateTexture(w.image.data(), kLambertSide, kLambertSide, GL_REPEAT, 4);
                if (w.texture) FlattenFilter(e, w.texture);
                std::vector<uint8_t>().swap(w.image);
            }
        }
        if (!w.image.empty() && !Reserve(w.weights, size_t(scr) * size_t(scr))) {
            AbandonBake();
            break;
        }
    }
    weighed = 0;
    if (!Allocate(readBack, size_t(viewSide) * size_t(rows) * 4)) AbandonBake();
    if (pending.empty()) return 1;

    baking = 1;
    stage = kSetUp;
    zeroedGroup = 0;
    groupOpen = 0;
    gatherGroup = 0;
    gatherTriangle = 0;
    gatherSub = 0;
    triangleEyes.clear();
    batch.clear();
    bandOpen = 0;
    rasterised = 0;
    rasterBand = rasterTriangle = 0;
    uploadGroup = 0;
    uploadStarted = 0;
    levelPixels.clear();
    viewSeconds = 0;
    samplesTotal = samplesDone = 0;
    for (const Pending& p : pending) samplesTotal += p.sampleTotal;
    bakeStart = lastReport = e->ReadClock();
    reportedTenths = -1;
    reportLine = 0;
    lastObject = -1;
    return 1;
}

void cRadio::AllocateLightmaps() {
    cEngine* e = engine;
    // Culling off: every triangle is listed once here, for every sample view.
    for (int i = 0; i < e->objectCount; i++) {
        if (cObject* o = e->objects[i]) {
            o->test = 0;
            o->Cull();
            o->dirty = 1;
        }
    }
    std::vector<Pending> prepared;
    for (Pending& p : pending) {
        cFaceGroup& g = *GroupOf(e, p.object, p.mesh, p.group);
        cObject* o = e->objects[p.object];
        const int L = p.side;
        char* name = lightmapNames[p.number];
        // Zeroed by the set-up, a piece at a time.
        if (LightmapName(name, sizeof lightmapNames[p.number], o->name, p.mesh, p.group, "_lite") < 0 ||
            !Reserve(lightmapBuffers[p.number], size_t(L) * size_t(L) * 3))
            continue;
        p.layout.reset(new (std::nothrow) int32_t[size_t(g.faceCount) * 12]);
        if (!p.layout) {
            Release(lightmapBuffers[p.number]);
            continue;
        }
        LayOutLightmapTriangles(g.faceCount, L, std::max(1, LightmapCellSide(g.faceCount, L)),
                                p.layout.get());
        p.sampleTotal = g.faceCount * SamplesPerTriangle(DepthOf(o));
        // The group shows the lightmap it gathers from: its old one, drawn
        // through the coordinates it came with, or black on a first bake.
        if (g.lightmap != 0 && g.lightmapCoords) {
            std::swap(g.baseTexture, g.lightmap);
        } else {
            // Black until the bake ends: one texel shows it as a whole map would.
            static const uint8_t kBlack[3] = {0, 0, 0};
            p.lightmapBefore = g.lightmap;
            p.madeTexture = 1;
            g.lightmap = g.baseTexture;
            g.baseTexture = int16_t(e->CreateTexture(kBlack, 1, 1, GL_CLAMP, 3));
        }
        g.baking = 1;
        o->MaterialsChanged();
        prepared.push_back(std::move(p));
    }
    pending = std::move(prepared);
}

// ---- the pieces ----

bool cRadio::RenderLightmap(Pending& p, int depth) {
    const cFaceGroup* g = GroupOf(engine, p.object, p.mesh, p.group);
    if (p.number < 1 || p.number > kMaxLightmaps || !g || !p.layout) return true;
    std::vector<uint8_t>& buffer = lightmapBuffers[p.number];
    const int L = p.side, rows = BandRows(L, L, bakeBandPixels), first = rasterBand * rows,
              height = std::min(rows, L - first);
    if (buffer.size() < size_t(L) * size_t(L) * 3) return true;
    const int per = SamplesPerTriangle(depth);
    const size_t all = size_t(g->faceCount) * size_t(1 << (2 * depth)) * 3;
    if (p.samples.size() < all) p.samples.resize(all);  // what no view reached stays black
    if (!lightmapDraw.Bind(L, rows)) return true;       // the lightmap stays black
    cScreenMatrices screen;                             // popped at the end, after the read-back
    glOrtho(0, L, first, first + rows, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, L, rows);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    // Only the samples' colours: no light, fog, test or culling of what the views left on.
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    if (rasterTriangle == 0) glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    struct Texel {
        int x, y;
    };
    auto mid = [](const Texel& a, const Texel& b) { return Texel{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    size_t counter = 0;
    auto emit = [&](const Texel& a, const Texel& b, const Texel& c) {
        for (const Texel* t : {&a, &b, &c}) {
            glColor3ubv(&p.samples[3 * counter++]);
            glVertex2i(t->x, t->y);
        }
    };
    // The triangles that reach into the band, as many as a piece draws.
    int t = rasterTriangle;
    glBegin(GL_TRIANGLES);
    for (int drawn = 0; t < g->faceCount && drawn < kPieceVertices; t++) {
        const int32_t* k = p.layout.get() + 12 * t;
        if (std::max({k[1], k[5], k[9]}) < first || std::min({k[1], k[5], k[9]}) > first + rows) continue;
        counter = size_t(t) * size_t(per);
        VisitSubdivided(Texel{k[0], k[1]}, Texel{k[4], k[5]}, Texel{k[8], k[9]}, depth, mid, emit);
        drawn += per;
    }
    glEnd();
    glEnable(GL_DEPTH_TEST);
    rasterTriangle = t;
    if (t < g->faceCount) return false;
    glReadPixels(0, 0, L, height, GL_RGB, GL_UNSIGNED_BYTE, buffer.data() + size_t(first) * size_t(L) * 3);
    rasterTriangle = 0;
    return ++rasterBand * rows >= L;
}

void cRadio::UploadLightmaps() {
    for (Pending& p : pending) {
        cFaceGroup* g = GroupOf(engine, p.object, p.mesh, p.group);
        if (!g || lightmapBuffers[p.number].empty()) continue;
        if (g->baseTexture != 0) engine->DeleteTexture(g->baseTexture);
        g->baseTexture = p.uploaded;
        p.uploaded = 0;
        delete[] g->lightmapCoords;
        g->lightmapCoords = p.layout.release();
        engine->objects[p.object]->MaterialsChanged();
    }
}

bool cRadio::SetUpPiece() {
    // The lightmap buffers, zeroed a few megabytes at a time.
    for (; zeroedGroup < pending.size(); zeroedGroup++) {
        const Pending& p = pending[zeroedGroup];
        std::vector<uint8_t>& buffer = lightmapBuffers[p.number];
        const size_t all = size_t(p.side) * size_t(p.side) * 3;
        if (buffer.capacity() < all || buffer.size() >= all) continue;
        buffer.resize(std::min(all, buffer.size() + kPieceBytes));
        return true;
    }
    // The weights of the views' pixels, a piece of rows at a time.
    for (; weighed < weightings.size(); weighed++) {
        Weighting& w = weightings[weighed];
        if (w.image.empty()) continue;
        const int s = bakeScrSize, done = int(w.weights.size() / size_t(s));
        if (done < s) {
            AddLambertWeights(w.image, w.width, w.height, s, done,
                              std::min(s - done, BandRows(s, s, WorkPixels(bakeBandPixels))), w.weights);
            return true;
        }
        std::vector<uint8_t>().swap(w.image);
    }
    return false;
}

bool cRadio::UploadPiece() {
    cEngine* e = engine;
    for (; uploadGroup < pending.size(); uploadGroup++, uploadStarted = 0) {
        Pending& p = pending[uploadGroup];
        const std::vector<uint8_t>& buffer = lightmapBuffers[p.number];
        cFaceGroup* g = GroupOf(e, p.object, p.mesh, p.group);
        if (!g || buffer.empty()) continue;
        const int shown = ShownSide(p.side);
        if (!uploadStarted) {
            // The texture first, every level of it; then its rows, level by level.
            uploadStarted = 1;
            int levels = 0;
            p.uploaded = int16_t(e->CreateTextureStorage(shown, shown, GL_CLAMP, 3, &levels));
            if (!p.uploaded && g->baseTexture != 0) {
                // A full table: the texture shown during the bake makes room.
                e->DeleteTexture(g->baseTexture);
                g->baseTexture = 0;
                p.uploaded = int16_t(e->CreateTextureStorage(shown, shown, GL_CLAMP, 3, &levels));
            }
            uploadLevels = p.uploaded ? levels : 0;
            uploadLevel = uploadRow = 0;
            levelPixels.assign(size_t(uploadLevels), {});
            return true;
        }
        if (uploadLevel >= uploadLevels) continue;
        // A level of the lightmap itself, or resampled from the level above
        // (level 0 from the lightmap when it is shown scaled down).
        const int width = std::max(1, shown >> uploadLevel);
        const uint8_t* rowsOf = nullptr;
        int rows;
        if (uploadLevel == 0 && shown == p.side) {
            rows = std::min(width - uploadRow, std::max(1, WorkPixels(bakeBandPixels) / width));
            rowsOf = buffer.data();
        } else {
            const bool fromLevel = uploadLevel > 0 && !levelPixels[size_t(uploadLevel - 1)].empty();
            const uint8_t* from = fromLevel ? levelPixels[size_t(uploadLevel - 1)].data() : buffer.data();
            const int fromSide = fromLevel ? std::max(1, shown >> (uploadLevel - 1)) : p.side;
            const int64_t readPerRow = int64_t(fromSide) * std::max(1, fromSide / width);
            rows =
                int(std::min<int64_t>(width - uploadRow,
                                      std::max<int64_t>(1, WorkPixels(bakeBandPixels) / readPerRow)));
            std::vector<uint8_t>& level = levelPixels[size_t(uploadLevel)];
            if (level.capacity() == 0 && !Reserve(level, size_t(width) * size_t(width) * 3)) {
                uploadLevel = uploadLevels;  // no room: the levels left keep what the driver put in them
                return true;
            }
            level.resize(size_t(uploadRow + rows) * size_t(width) * 3);
            ResampleRows(from, fromSide, fromSide, 3, width, width, uploadRow, rows,
                         level.data() + size_t(uploadRow) * size_t(width) * 3);
            rowsOf = level.data();
        }
        e->UploadTextureRows(p.uploaded, uploadLevel, uploadRow, rows,
                             rowsOf + size_t(uploadRow) * size_t(width) * 3);
        uploadRow += rows;
        if (uploadRow >= width) {
            uploadRow = 0;
            if (++uploadLevel >= 2) Release(levelPixels[size_t(uploadLevel - 2)]);
        }
        return true;
    }
    return false;
}

void cRadio::Step(int budgetMs) {
    if (!baking) return;
    cEngine* e = engine;
    const double start = Seconds(), budget = std::max(1, budgetMs) / 1000.0;

    // The engine's own view, given back between slices.
    const uint8_t switches[7] = {e->embossBump, e->dot3Bump, e->lightmaps,     e->multisample,
                                 e->envMaps,    e->fogOn,    e->stencilEffects};
    const Vec3 position = e->cameraPosition, rotation = e->cameraRotation;
    float cameraMatrix[16], projection[16];
    std::memcpy(cameraMatrix, e->cameraMatrix, sizeof cameraMatrix);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    GLint viewport[4], drawFramebuffer = 0, readFramebuffer = 0, packAlignment = 4;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);

    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    lastObject = -1;
    // Set-up, then the views, each group rasterised once all its views are
    // read, then the uploads; a piece at a time until the slice is spent.
    while (baking) {
        if (stage == kSetUp) {
            if (!SetUpPiece()) stage = kGather;
        } else if (!bandOpen && rasterised < std::min(gatherGroup, pending.size()) &&
                   (batch.empty() || size_t(batch.front().group) > rasterised)) {
            Pending& p = pending[rasterised];
            if (p.samples.capacity() == 0 || RenderLightmap(p, DepthOf(e->objects[p.object]))) {
                Release(p.samples);
                rasterised++;
                rasterBand = rasterTriangle = 0;
            }
            lastObject = -1;
        } else if (stage == kGather) {
            if (!GatherPiece(budget - (Seconds() - start))) stage = kUpload;
        } else if (!UploadPiece()) {
            EndBake();
            break;
        }
        if (Seconds() - start >= budget) break;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (baking) {
        e->embossBump = switches[0];
        e->dot3Bump = switches[1];
        e->lightmaps = switches[2];
        e->multisample = switches[3];
        e->envMaps = switches[4];
        e->fogOn = switches[5];
        e->stencilEffects = switches[6];
        e->cameraPosition = position;
        e->cameraRotation = rotation;
        std::memcpy(e->cameraMatrix, cameraMatrix, sizeof cameraMatrix);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        ReportProgress(false);
    }
}

void cRadio::EndBake() {
    UploadLightmaps();
    baking = 0;
    batch.clear();
    Release(readBack);
    std::vector<Vec3>().swap(world);
    bounds.clear();
    FreeWeightings();
    levelPixels.clear();
    // The engine stays in the bake state until the finish: switches cleared,
    // the last sample view's projection, viewport and camera fields.
    if (!pending.empty()) {
        PrepareSampleView(pending.back().object);
        engine->cameraPosition = lastEye;
        engine->cameraRotation = lastTarget;
    }
    ReportProgress(true);
}

int64_t cRadio::NextTenth() const {
    if (samplesTotal <= 0) return INT64_MAX;
    return ((samplesDone * 10 / samplesTotal + 1) * samplesTotal + 9) / 10;
}

void cRadio::ReportTenth() {
    if (samplesTotal <= 0 || samplesDone * 10 / samplesTotal <= reportedTenths) return;
    if (!isatty(fileno(stderr))) ReportProgress(false);
}

void cRadio::ReportProgress(bool last) {
    const int64_t now = engine->ReadClock();
    const double elapsed = double(now - bakeStart) / 1000.0;
    if (elapsed < 1.0 || samplesTotal <= 0) return;
    const double rate = double(samplesDone) / elapsed;
    const double left = rate > 0 ? double(samplesTotal - samplesDone) / rate : 0;
    const int percent = int(100 * samplesDone / samplesTotal);
    if (isatty(fileno(stderr))) {
        if (!last && reportLine && now - lastReport < 200) return;
        std::fprintf(stderr, "\rradio: %3d%% of %lld samples, %.0f samples/s, %.0f s left ", percent,
                     (long long)samplesTotal, rate, left);
        reportLine = 1;
        if (last) {
            std::fputc('\n', stderr);
            reportLine = 0;
        }
    } else {
        // The first line once a second has passed, then one as the views taken pass each
        // further tenth (ReportTenth).
        const int tenths = last ? 10 : int(samplesDone * 10 / samplesTotal);
        if (reportedTenths >= 0 && tenths <= reportedTenths) return;
        reportedTenths = tenths;
        std::fprintf(stderr, "radio: %3d%% of %lld samples, %.0f samples/s, %.0f s left\n", percent,
                     (long long)samplesTotal, rate, left);
    }
    std::fflush(stderr);
    lastReport = now;
}
