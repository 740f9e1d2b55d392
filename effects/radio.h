// cRadio: radiosity lightmap baker.
//
// "calc" renders the whole scene from every corner of every triangle (and of
// its subdivisions) of the lit, active objects, looking along the triangle's
// normal, weights each view by the light each pixel brings (the bundle's
// "lambert" image, or without one the baker's own, engine/lambert.h, made
// for each field of view) and averages it into one colour; the colours are
// rasterised with Gouraud shading into one square lightmap per face group.
// Until the baker is finished each baked group shows its lightmap as its
// base texture, its own base texture parked in its lightmap slot, and is
// drawn through its lightmap coordinates, so a bake gathers the light of the
// lightmaps it shows. The finish (the destructor) swaps them back, insets
// the coordinates and, in save mode, writes each lightmap as a TGA named by
// LightmapName ("%s_%d%d_lite.tga" below ten) and re-saves each baked model
// as a .gfx file, all or none of them: the files
// are staged first and put in place only when every one was written; then
// the engine's switches, camera, projection and viewport go back to what
// they were at construction.
//
// A bake spans frames: "calc" plans it, and each frame then gives Step a
// slice of time before it draws; the command drain waits until the bake has
// ended. A slice does the bake a piece at a time, none of them more than a
// band's worth of pixels or a few megabytes of memory: the set-up zeroes the
// lightmap buffers and weighs the view's pixels, the gathering renders the
// sample views (small ones side by side in the tiles of one private
// framebuffer, cleared and read back together, as many as the slice's time
// holds whatever each costs; large ones in bands of rows),
// the rasterisation draws each lightmap in bands, and the upload fills each
// lightmap's texture level by level. A bake that lasts more than a second
// reports its progress on standard error. A baker finished before its bake
// has ended (a close or a signal included) puts the groups back and writes
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/types.h"

class cEngine;

// Lightmap numbers 1..kMaxLightmaps are baked; later groups are skipped.
constexpr int kMaxLightmaps = 254;
// Deepest subdivision a bake takes (4^d - 1 samples per triangle).
constexpr int kMaxPolyDiv = 5;
// What the buffers of one bake may take together; a larger bake is refused.
constexpr double kBakeMemoryBound = 1024.0 * 1024.0 * 1024.0;
// Time a frame gives the bake, in milliseconds.
constexpr int kBakeSliceMs = 30;
// Most pixels a piece of a bake draws, reads or weighs at once (cRadio::bandPixels).
constexpr int kBakeBandPixels = 1 << 20;
// Largest side a lightmap is shown at until the finish; a larger one is shown
// scaled down to it (its image is written whole).
constexpr int kLargestShownLightmap = 2048;

// The layout of `faceCount` triangles in a `side` x `side` lightmap: pairs of
// triangles fill square cells of side m + 1 split along their diagonal, a row
// holds every cell that fits within the side, rows lie m texels apart.
// LightmapCellSide answers m: the packing's m for the group, shrunk until
// every corner lies inside the lightmap; 0 when not even cells of 2 texels fit.
int LightmapCellSide(int faceCount, int side);
// The side a group gets: `side` when its triangles fit, else the smallest
// larger power of two up to `largest` that holds them; 0 when none does.
int LightmapSideFor(int faceCount, int side, int largest);
// Writes the layout with cells of side m + 1: 12 integers per triangle
// (three corners of x, y, 0, side). Triangle t's corners depend on t, side
// and m alone.
void LayOutLightmapTriangles(int faceCount, int side, int m, int32_t* coords);
// LayOutLightmapTriangles with LightmapCellSide's m (1 when it is 0, corners
// then running past the lightmap). Answers LightmapCellSide's m.
int PackLightmapTriangles(int faceCount, int side, int32_t* coords);
// Moves the corners inwards by triangle parity (what the bake rasterised one
// texel wider than the coordinates that remain).
void InsetLightmapTriangles(int faceCount, int32_t* coords);

// The triangles of a subdivision in sample order: (a, b, c) first, then at
// depth d >= 2 the four children (a, ab, ac), (b, bc, ab), (c, ac, bc),
// (ab, bc, ac) at depth d - 1. `mid` makes a midpoint, `visit` gets each
// triangle's three corners. The sampling and the lightmap rasteriser share
// this order, so every vertex gets the colour sampled at its surface point.
template <class P, class Mid, class Visit>
void VisitSubdivided(const P& a, const P& b, const P& c, int depth, Mid& mid, Visit& visit) {
    visit(a, b, c);
    if (depth < 2) return;
    const P ab = mid(a, b), bc = mid(b, c), ac = mid(c, a);
    VisitSubdivided(a, ab, ac, depth - 1, mid, visit);
    VisitSubdivided(b, bc, ab, depth - 1, mid, visit);
    VisitSubdivided(c, ac, bc, depth - 1, mid, visit);
    VisitSubdivided(ab, bc, ac, depth - 1, mid, visit);
}

class cRadio {
public:
    uint8_t saveMode = 1;     // the finish writes lightmaps and re-saves models
    float litPower = 4.0f;    // gain of a bright sample
    uint8_t savedEmbossBump;  // engine switches at construction
    uint8_t savedLightmaps;
    uint8_t savedMultisample;
    uint8_t savedEnvMaps;
    uint8_t savedStencilEffects;
    uint8_t savedDot3Bump;
    int32_t polyDiv = 1;  // subdivision depth last given to all objects
    cEngine* engine;
    Vec3 savedCameraPosition;
    Vec3 savedCameraRotation;
    uint32_t quadList = 0;          // display list of the full-screen weighting quad
    int32_t lambertTexture = 0;     // texture slot of the bundle's "lambert", 0 none
    int32_t lmSize = 256;           // lightmap edge L of the next bake
    int32_t scrSize = 64;           // sample view edge in pixels
    int32_t lmAngle = 120;          // sample field of view last given to all objects
    std::vector<uint8_t> readBack;  // the sample views of the last read-back, RGBA
    std::vector<uint8_t> lightmapBuffers[kMaxLightmaps + 1];  // side^2 RGB, rows bottom-up; [0] unused
    char lightmapNames[kMaxLightmaps + 1][255] = {};
    int32_t lowShadow = 1;  // the gain applies above this average
    // Sample views draw only what reaches into them, share one read-back,
    // side by side in the tiles of the framebuffer, and take the weighting of
    // the lambert image as they are summed; 0 is the path the bake had: each
    // view draws the whole scene, is weighted by the image laid over it and is
    // read back alone.
    uint8_t batched = 1;
    // Most pixels a piece of a bake draws, reads or weighs at once: larger
    // views and lightmaps are drawn in bands of rows. Read when a bake is planned.
    int32_t bandPixels = kBakeBandPixels;

    // One face group the last "calc" prepared: finished by the destructor.
    struct Pending {
        int32_t object, mesh, group, number;
        int32_t side = 0;                   // lightmap edge of this group
        std::unique_ptr<int32_t[]> layout;  // the new coordinates, the group's once gathered
        std::vector<uint8_t> samples;       // RGB of each sample, while it is gathered
        int32_t sampleTotal = 0;            // faceCount x (4^d - 1)
        int16_t lightmapBefore = 0;         // the group's lightmap slot before the bake
        uint8_t madeTexture = 0;            // the shown lightmap is a texture the bake made
        int16_t uploaded = 0;               // the new lightmap's texture, shown once the bake ends
        int32_t weighting = 0;              // how its views are weighted (an index of the bake's weightings)
    };
    std::vector<Pending> pending;
    int32_t sampleCount = 0;  // samples taken by the group gathered last

    explicit cRadio(cEngine* engine);
    ~cRadio();
    cRadio(const cRadio&) = delete;
    cRadio& operator=(const cRadio&) = delete;

    // Script setters (the radio command words).
    int Calc();  // prepares the bake; frames then gather it (Step)
    int SetLitPower(float power);
    int SetLmSize(int size);  // 1 .. the largest framebuffer, else kept
    int SetScrSize(int size);
    int SetLmAngle(int angle);
    int SetObjectLmAngle(int object, int angle);
    int SetPolyDiv(int div);  // capped at kMaxPolyDiv
    int SetObjectPolyDiv(int object, int div);
    int SetLowShadow(int level);
    int SetSaveMode(int flag);
    int TexReset();

    // A bake was prepared and has not ended: the frame gives it slices and
    // the command drain waits.
    bool Baking() const { return baking != 0; }
    // Works on the bake for about `budgetMs` milliseconds of real time, a
    // piece at a time; the last slice puts the uploaded lightmaps in place and
    // leaves the engine in the bake state. Between slices the engine's view
    // is its own.
    void Step(int budgetMs);

    // The engine tells the baker that object slot `object` goes: its pending
    // groups are dropped with the lightmap textures the bake made for them
    // (a bake still gathering ends first, unsaved).
    void ForgetObject(int object);

    // Steps of the bake.
    void PrepareSampleView(int object);
    void AllocateLightmaps();
    // A view into tile `tile`, or into band `band` of a view drawn in bands;
    // an unbatched view is weighted by the image of texture slot `lambert`
    // laid over it (0 none).
    void RenderSampleView(const Vec3& eye, const Vec3& target, int tile = 0, int band = -1, int lambert = 0);
    // The next piece of the group's lightmap (triangles of one band of rows);
    // true once the whole lightmap is read back.
    bool RenderLightmap(Pending& group, int depth);
    // Each group's uploaded lightmap into its base slot, its new coordinates in place.
    void UploadLightmaps();
    // Puts the pending groups back (textures swapped, coordinates inset) and
    // frees their buffers; with `write` the lightmaps and models are saved.
    void FinishPending(int write);
    // Puts the groups of a bake that has not ended back as they were.
    void AbandonBake();
    void RestoreEngine();

    // Largest side a bake may draw (framebuffer, viewport and texture limits).
    int LargestSide() const;

private:
    // An offscreen target of the bake: colour and depth-stencil.
    struct Target {
        uint32_t framebuffer = 0, colour = 0, depth = 0;
        int32_t width = 0, height = 0;
        int Bind(int width, int height);  // 1 when a complete framebuffer at least that large is bound
        void Free();
    };
    Target views;          // the sample views, side by side
    Target lightmapDraw;   // the lightmaps' rasterisation
    uint32_t sampler = 0;  // how sample views read the lightmaps they show

    // The bake in progress: where the gathering stands and how far it got.
    struct View {
        Vec3 eye, target;
        int32_t group;  // index in pending
        int32_t sample;
        int32_t object;  // whose field of view it takes
    };
    enum Stage : uint8_t { kSetUp, kGather, kUpload };
    uint8_t baking = 0;
    uint8_t stage = kSetUp;
    int32_t bakeScrSize = 0;
    int32_t bakeBandPixels = kBakeBandPixels;
    int32_t tilesPerRow = 1;
    int32_t viewRows = 0;    // rows of a band of the views' target (all of it when one band holds it)
    size_t zeroedGroup = 0;  // set-up: pending groups whose lightmap buffers are zeroed
    // How the views are weighted: the bundle's lambert image for all of them,
    // or the baker's own image for each field of view the baked objects take.
    struct Weighting {
        std::vector<uint8_t> image;  // RGBA rows bottom-up, while the weights are made
        int32_t width = 0, height = 0;
        std::vector<float> weights;  // each view pixel's share, batched views
        int32_t texture = 0;         // laid over unbatched views: the bundle's, or made by the bake
    };
    std::vector<Weighting> weightings;
    size_t weighed = 0;  // set-up: weightings whose weights are made
    // A view drawn in bands: the view, its next band and what its bands summed.
    struct Sums {
        uint64_t whole[3];
        double weighted[3];
    };
    View bandView = {};
    uint8_t bandOpen = 0;
    int32_t nextBand = 0;
    Sums bandSums = {};
    // Rasterisation of the group `rasterised`: its next band and triangle.
    int32_t rasterBand = 0, rasterTriangle = 0;
    // Upload of the group `uploadGroup`: its levels, the next one and its next
    // row; the levels made by resampling.
    size_t uploadGroup = 0;
    uint8_t uploadStarted = 0;
    int32_t uploadLevels = 0, uploadLevel = 0, uploadRow = 0;
    std::vector<std::vector<uint8_t>> levelPixels;
    size_t gatherGroup = 0;  // pending index of the next view's group
    uint8_t groupOpen = 0;   // its samples and world positions are ready
    int32_t gatherTriangle = 0;
    int32_t gatherSub = 0;           // next sample of the triangle's subdivision
    std::vector<Vec3> world;         // world positions of the gathered group's mesh
    std::vector<Vec3> triangleEyes;  // the sample points of the gathered triangle
    Vec3 triangleTarget = {0, 0, 0};
    std::vector<View> batch;
    size_t rasterised = 0;   // pending groups whose lightmaps are drawn
    double viewSeconds = 0;  // measured cost of one sample view
    int64_t samplesTotal = 0, samplesDone = 0;
    int64_t bakeStart = 0;  // ms of engine time
    int64_t lastReport = 0;
    int reportedTenths = 0;
    uint8_t reportLine = 0;  // a progress line stands unfinished on the terminal
    Vec3 lastEye = {0, 0, 0}, lastTarget = {0, 0, 0};
    uint8_t culled = 0;  // CullForView has set the objects' visible flags
    struct Bounds {
        Vec3 lo, hi;
        bool any;  // the mesh has positions
    };
    std::vector<std::vector<Bounds>> bounds;  // per object slot and mesh, model space
    int32_t lastObject = -1;

    bool StartGroup(size_t index);  // samples and world positions; false to skip it
    bool NextView(View* view);      // the next view of the bake, false at its end
    // The pieces of a slice. SetUpPiece answers false once the set-up is done,
    // GatherPiece once no view is left, UploadPiece once every group is uploaded.
    bool SetUpPiece();
    bool GatherPiece(double seconds);  // a batch of views of at most about that many seconds, or one band
    bool UploadPiece();
    // Renders, reads back and stores the views at the head of `batch` until
    // `deadline` (seconds of the steady clock) has passed, one view at least;
    // answers how many.
    int RenderBatch(double deadline);
    void RenderBand();   // the next band of bandView, and its sample once the last is read
    // The projection of a sample view of `object`, of band `band` alone when it is 0 or more.
    void LoadSampleProjection(int object, int band);
    void ApplyBandTransform(int band);
    // Sums the rows of a view, each pixel weighted when `weights` (the
    // view's, from its first row) are given.
    void SumRows(const uint8_t* pixels, size_t rowPixels, int width, int firstRow, int rows,
                 const float* weights, Sums* sums) const;
    const float* WeightsOf(const View& view) const;  // null: the view is not weighted as summed
    int OverlayOf(const View& view) const;           // the texture laid over an unbatched view, 0 none
    void FreeWeightings();
    void StoreSample(const View& view, const Sums& sums);
    // Batched views draw only the meshes whose boxes (measured when the bake
    // starts: the scene holds still until it ends) reach into them; the
    // view's culling is taken back after the batch.
    void MeasureBounds();
    void CullForView();
    void UncullAfterViews();
    void EndBake();
    // The progress line: on a terminal one line rewritten in place; otherwise the first
    // line once a second has passed, then one as the views taken pass each further tenth.
    void ReportProgress(bool last);
    int64_t NextTenth() const;  // the views taken once the share passes its next tenth
    void ReportTenth();         // off a terminal: the line of a tenth just passed
};
