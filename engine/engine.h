// cEngine: the one engine object of the program.
//
// It holds every renderer setting, the camera, the frame pacing and
// statistics, the object table that owns every scene instance, the texture
// table, the font, the built-in program ids and the fade state. Everything
// here lives on the render thread; the script task only shares the command
// ring with it. Fields are public and read directly by the other modules.
//
// The header names the kinds by forward declaration only: the core knows no
// kind. The operations are declared here and defined on the floor that knows
// what they touch:
//   engine fields, defaults, scene setters          engine/engine.cpp
//   creation, teardown, cleanup, operations over every object, the object
//     table and the frame driver                    world/ (lifecycle, object_table, frame)
//   GL set-up, projection, fog; camera and view controls   engine/gl_setup.cpp, engine/camera.cpp
//   texture table; image files and screen grab; font and text; GPU programs   resources/
//   culling, picking and point visibility           scene/
//   script runner                                   commands/
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "engine/slot_array.h"
#include "engine/types.h"

struct cHost;
struct FontGlyph;
struct KerningPair;
class cObject;
class cShadow;
class cFlare;
class cCSG;
class cLight;
class cWater;
class cFluide;
class cTexgfx;
class cParticle;
class cSkybox;
class cBlur;
class cGlow;
class cBloom;
class cScriptRunner;
class cRadio;
class cShadowMap;
class cDeform;
class cFramer;
class cVideoCapture;

class cEngine {
public:
    // --- engine fields ---
    int32_t lastKey;     // compared by the status query "keystate"
    int16_t mousePrevY;  // previous drag point, view pixels, y up
    int16_t mousePrevX;
    int16_t mouseY;  // current drag point
    int16_t mouseX;
    int16_t viewHeight;  // viewport size in pixels
    int16_t viewWidth;
    int32_t wantFps;         // wanted frame rate; below 100 the delay adapts
    int64_t frameDelay;      // ms, minimum time between two drawn frames
    int32_t fps;             // frames counted in the last full second
    int32_t frameCount;      // frames since fps was last updated
    int32_t overlayCount;    // objects at the table's end kept for a 2D overlay
    int16_t maxTextureSize;  // uploader's size limit, 0 = none
    float zoomSpeed;         // camera depth per scroll-wheel unit
    float turnSpeed;         // degrees per pixel of drag
    int32_t textureFilter;   // filter mode 0..6
    uint8_t anisotropy;
    int32_t anisotropyLevel;  // 0 when anisotropic filtering is unavailable
    // Cleared by the probe where the GL's anisotropic filter has no bound on its
    // cost (see AnisotropyBounded); uploads then never ask for it, whatever the mode.
    uint8_t anisotropyBounded = 1;
    uint8_t trilinear;
    uint8_t vsync;  // swap interval; while set the limiter never sleeps
    uint8_t multisample;
    uint8_t envMaps;
    uint8_t stencilEffects;  // shadow volumes and CSG drawn by the scene pass
    uint8_t fogOn;           // set only by ApplyFog
    uint8_t vertexPrograms;
    uint8_t fragmentPrograms = 0;  // given 1 by the start-up settings
    uint8_t embossBump;
    uint8_t dot3Bump;
    uint8_t textureCompression;
    uint8_t flareDepthProbe;
    uint8_t offscreenPass;   // set while a render-to-texture pass draws the scene
    uint8_t sampleView = 0;  // a baker's sample view: camera fields hold look-at points,
                             // cameraMatrix the view
    float alphaRef;          // GEQUAL reference; 0 = no alpha test in the additive pass

    // GL sampler of the lightmaps that groups being baked show in sample
    // views (linear, no mipmaps or anisotropy); 0 none.
    uint32_t sampleSampler = 0;

    uint8_t showStatistics;
    int32_t geometryMode;  // debug overlay 0..4
    uint8_t lightmaps;
    int32_t collide;  // stored by "collide"; nothing reads it
    int32_t mouseControl;
    uint8_t orthographic = 0;  // given 0 by the start-up settings
    int32_t focus;             // -1 camera, -2 orbit, 0.. object slot

    // --- object table ---
    cSlotArray<cObject, kMaxSlots> objects;
    cSlotArray<cShadow, kMaxSlots> shadows;
    cSlotArray<cFlare, kMaxSlots> flares;
    cSlotArray<cCSG, kMaxSlots> csgs;
    cSlotArray<cLight, kMaxLights> lights;
    cSlotArray<cWater, kMaxSlots> waters;
    cSlotArray<cFluide, kMaxSlots> fluides;
    cSlotArray<cTexgfx, kMaxSlots> texgfxs;
    cSlotArray<cParticle, kMaxSlots> particles;
    cSlotArray<cSkybox, 1> skybox;
    cSlotArray<cBlur, 1> blur;
    cSlotArray<cGlow, 1> glow;
    cSlotArray<cBloom, 1> bloom;
    cSlotArray<cScriptRunner, 1> scriptRunner;
    cSlotArray<cRadio, 1> radio;
    cSlotArray<cShadowMap, 1> shadowMap;
    cSlotArray<cDeform, kMaxSlots> deforms;
    cSlotArray<cFramer, kMaxSlots> framers;

    // --- engine fields ---
    float fov;            // degrees, vertical
    Vec3 cameraPosition;  // as applied: (-x, -y, z) of the script's position
    Vec3 cameraRotation;  // degrees: (-x, y, z) of the script's rotation
    float spinElevation;  // degrees
    float spinAzimuth;    // degrees
    float spinRadius;
    Vec3 sceneScale;              // applied before the camera rotation
    char resourceDir[kPathSize];  // bundle + "/Contents/Resources/"
    char appDir[kPathSize];       // folder holding the bundle, trailing '/'
    char bundlePath[kPathSize];
    uint8_t writeFailed = 0;  // a file the baker was to write was not written: the run's status 1
    int32_t specularProgram;  // built-in vertex program ids, -1 = none
    int32_t diffuseProgram;
    int32_t embossProgram;
    int64_t now;               // ms, clock at the start of the frame
    int64_t lastFpsTime;       // ms
    int64_t lastFrameTime;     // ms, kept only while wantFps < 100
    int32_t drawPrimitive;     // given to new objects
    float frustum[6][4] = {};  // right, left, bottom, top, far, near
    float fogStart;
    float fogEnd;         // equal to fogStart: no fog
    float clearColor[4];  // also the fog colour
    float farPlane;
    float nearPlane;           // never below 1
    int32_t viewport[4] = {};  // read back by Resize
    uint8_t running;           // frames are drawn only while set
    int32_t selection;         // object slot found by the colour-id pick
    cTextureSlot textures[kMaxTextures] = {};
    float cameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t polygonCount = 0;  // polygons drawn in the current frame
    int32_t& objectCount = objects.count;
    int32_t& shadowCount = shadows.count;
    int32_t& csgCount = csgs.count;
    int32_t& lightCount = lights.count;
    int32_t& flareCount = flares.count;
    int32_t& waterCount = waters.count;
    int32_t& fluideCount = fluides.count;
    int32_t& texgfxCount = texgfxs.count;
    int32_t& particleCount = particles.count;
    int32_t& deformCount = deforms.count;
    int32_t& framerCount = framers.count;
    cHost* context = nullptr;  // made current, swapped, given the swap interval
    void* view = nullptr;      // owner view; always null here
    int32_t fontTexture;       // texture slot of the font image
    FontGlyph* glyphs;         // owned font records
    KerningPair* kerningPairs;
    int32_t glyphCount = 0;
    int32_t kerningCount = 0;
    int32_t envCubeMap;                 // texture slot of the global cube map
    float fadeColor[4] = {1, 1, 1, 1};  // alpha is the running fade value
    int64_t fadeNextStep = 0;           // ms
    float fadeStep = 0.0f;
    uint8_t fading;
    cVideoCapture* videoCapture = nullptr;  // the one live video capture, owned

    // --- creation and teardown (world/lifecycle.cpp) ---
    // Engine on the given context (may be null) for the bundle path.
    cEngine(void* view, cHost* context, const char* bundlePath);
    ~cEngine();
    cEngine(const cEngine&) = delete;
    cEngine& operator=(const cEngine&) = delete;

    int ResetDefaults();
    int Cleanup();
    int Release();
    int SetBundlePath(const char* path);
    const char* ResourceDir() const { return resourceDir; }
    // 1 when the bundle path fits the path fields (with "script.txt" and a name after it).
    static int BundlePathFits(const char* path);
    // Finishes or undoes the set of files that a stopped run left in the bundle's resource
    // folder (FinishLeftFileSet); a run does it before it reads anything of the bundle.
    static void FinishLeftFiles(const char* path);

    // Scene setters.
    int SetDrawMode(int flag);  // world/lifecycle.cpp: every object's primitive too
    int SetWantFps(int n);
    int SetClearColor(float r, float g, float b, float a);
    int SetSpeed(float zoom, float turn);
    int SetFocus(int n);
    int SetCollide(int flag);
    int SetKeyboardControl(int flag);
    int SetTextureFilter(int mode);
    int SetSceneScale(float x, float y, float z);
    int SetFog(float start, float end, float r, float g, float b);
    int SetStatistics(int flag);
    int ClearAndSwap();

    // --- object table (world/object_table.cpp) ---
    int LoadObject(const char* baseName);
    int NewShadow(int caster, int geometry);
    int NewCSG(int object1, int object2, int flag);
    int NewLight(int object);
    int NewLight();
    int NewFlare(int object);
    int NewFlare();
    int NewWater(int object);
    int NewWater();
    int NewFluide(int object);
    int NewFluide();
    int NewTexgfx(int object);
    int NewTexgfx();
    int NewParticle(int object);
    int NewParticle();
    int NewFramer(int target);
    int NewFramer();
    int NewDeform(int object);
    int NewDeform();
    int NewSkybox();
    int NewBlur();
    int NewGlow();
    int NewBloom();
    int NewRadio();
    int NewShadowMap();
    int StartScript(const char* fileName);
    int StopScript();

    int DeleteObject(int n);
    int DeleteShadow(int n);
    int DeleteCSG(int n);
    int DeleteLight(int n);
    int DeleteFlare(int n);
    int DeleteWater(int n);
    int DeleteFluide(int n);
    int DeleteTexgfx(int n);
    int DeleteParticle(int n);
    int DeleteDeform(int n);
    int DeleteFramer(int n);
    int DeleteSkybox();
    int DeleteBlur();
    int DeleteGlow();
    int DeleteBloom();
    int DeleteRadio();
    int DeleteShadowMap();

    int IsValidIndex(int object, int mesh, int group, int vertex);
    // "texreset": every group's lightmap texture deleted and coordinates freed, except
    // the groups a bake holds until its finish; 1.
    int ResetLightmaps();
    // cFramer::playing := flag on every path (the runner's SetRunning).
    void SetFramersPlaying(int flag);

    // The runner whose RunPendingCommands is on the stack, and one removed
    // from its slot during that drain ("cleanup"): it is stopped at once and
    // freed only after its drain has returned.
    cScriptRunner* drainingRunner = nullptr;
    cScriptRunner* retiredRunner = nullptr;
    // Stops the runner and empties its slot (deferred free inside its drain).
    void RetireScriptRunner();

    // --- frame driver (world/frame.cpp) ---
    int RenderFrame();
    void KeepFrameStretch();  // after each swap: longestFrameStretch
    // This pass draws no frame: the engine runs but the limiter holds it back
    // (less than frameDelay ms since the last one, vsync off). A request met
    // in the drain then waits for a pass that draws.
    bool FrameHeldBack() const { return running && context && !vsync && lastFrameTime + frameDelay > now; }
    uint8_t lastPassHeld = 0;  // the last pass was held back by the limiter
    void UpdateAnimations();
    void RenderScene();
    void DrawTransparentObjects();  // the transparent pass, far to near
    void RenderAdditivePass();
    void RenderDebugGeometry();
    int SetGeometryMode(int mode);
    void RenderOverlay(int pickPass);  // the overlay objects, else the statistics text
    void DrawStatistics();
    // The last overlayCount objects of the table drawn over the scene (no depth
    // test), in id colours for a pick pass; the scene passes stop before them.
    void RenderOverlayObjects(int pickPass);
    int SetOverlayCount(int n);  // 0..199; not called by the engine itself
    int Fade(float r, float g, float b, float a, float step);
    // Clock and sleep of the frame (NowMilliseconds, SleepMilliseconds when
    // null); tests set them to drive pacing with a clock of their own.
    int64_t (*clockFn)() = nullptr;
    void (*sleepFn)(int32_t ms) = nullptr;
    int64_t ReadClock() const;
    // The render thread's own time between two shown frames: its CPU time and
    // the limiter's waits (ns), which a busy machine does not stretch as it
    // does the wall clock. The longest such stretch since the first frame,
    // and the frames shown.
    int64_t longestFrameStretch = 0;
    int64_t framesShown = 0;
    int64_t lastShownCpu = 0;     // ns of the thread's CPU clock at the last swap
    int64_t limiterWaitSince = 0;  // ns the limiter slept since the last swap
    // Asked between the pieces of long work on the render thread (the
    // script's parse): true once a close or a signal asks the run to end.
    // Set by the shell; null answers false.
    bool (*stopFn)() = nullptr;
    bool StopAsked() const { return stopFn && stopFn(); }

    // --- GL set-up, projection, fog ---
    int InitGL();                        // start-up GL state, probe, fog, Resize(-1, -1, 0)
    int ProbeCapabilities();             // clears unsupported features; 0 without basic multitexture
    int HasExtension(const char* name);  // substring test on the extension string
    int SetCamera(float nearZ, float farZ, float fovDegrees);  // always perspective; marks dirty
    int SetFov(float fovDegrees);
    int SetClip(float nearZ, float farZ);
    int SetFogColor(float r, float g, float b);  // = SetClearColor(r, g, b, 0)
    int SetFogRange(float start, float end);
    int ApplyFog();
    // Viewport and projection; aspect 0 = width / height; (-1, -1) = the host's size; sides
    // are kept within 1..32767.
    int Resize(int width, int height, float aspect);
    int SetSwapInterval(int flag);

    // --- camera and view controls ---
    int SetCameraPosition(float x, float y, float z);  // stores (-x, -y, z)
    int SetCameraRotation(float x, float y, float z);  // stores (-x, y, z)
    int SetCameraPosition(const Vec3& p);
    int SetCameraPose(const Vec3& position, const Vec3& rotation);
    int SetCameraPlacement(float px, float py, float pz, float rx, float ry, float rz);
    int SetSpin(float azimuth, float elevation);  // orbit at azimuth + 90, elevation
    int SpinCamera(float dAzimuth, float dElevation);
    int ScrollWheel(float delta);  // depth by delta * zoomSpeed, then the orbit
    int MouseDragged();            // one drag step as `focus` says
    int Start();
    int Stop();
    int SetAlphaRef(float value);
    // The camera transform on the modelview matrix, made current: identity, the
    // scene scale when sceneScaled, the rotations about x, y, z, the
    // translation; kept in cameraMatrix.
    void LoadCamera(int sceneScaled);
    // world/lifecycle.cpp: every object below objectCount marked dirty; the
    // object in `slot` (if any) turned about x and y by degrees, its stored
    // position and rotation z kept.
    void MarkObjectsDirty();
    void TurnObject(int slot, float rx, float ry);

    // --- texture table ---
    // Slot 0 belongs to the font: every other search for a free slot starts at
    // 1 and operations that take a slot refuse 0. Wrap modes are GLenums.
    int16_t skyFaces[6] = {};  // slots of the last LoadSkyTextures: top, bottom, left, right, back, front
    uint8_t embossPair[kMaxTextures] = {};  // 1 where slot j and j + 1 hold an emboss pair
    int ResetTextures();                    // frees every slot, loads the font; 1
    void DeleteAllTextures();
    void DeleteTexture(int slot);  // 1..254; others ignored
    // Slot of the image named `name` (resource directory + name, else + ".jpg",
    // ".png", then under another letter case); cached by exact name; 0 on failure.
    int LoadTexture(const char* name, int wrap, int absolute = 0, int platformReader = 0);
    // LoadTexture of base + suffix ("%s_LITE"...); 0 when the name does not fit 254 characters.
    int LoadTextureWithSuffix(const char* base, const char* suffix, int wrap);
    // Texture from pixels (3 RGB, 1 luminance, 2 luminance-alpha, 4 RGBA), named "BUF%d"; 0 when full.
    int CreateTexture(const uint8_t* pixels, int width, int height, int wrap, int components);
    // A texture made a piece at a time: the slot and its storage now (level 0
    // and, when the upload's filter mode takes them, every mipmap level, their
    // number in *levels), the pixels later by UploadTextureRows. Named "BUF%d";
    // 0 when the table is full or the storage cannot be made.
    int CreateTextureStorage(int width, int height, int wrap, int components, int* levels);
    // Rows firstRow .. firstRow + rows - 1 of a level of such a texture, from
    // tightly packed rows of that level's width.
    void UploadTextureRows(int slot, int level, int firstRow, int rows, const uint8_t* pixels);
    int CreateMemoryTexture(const uint8_t* pixels, int width, int height, int wrap, int components);
    int CreateNormalMapTexture(const uint8_t* heights, int width, int height, int components);
    // Re-creates the caller's slot as a view-sized RGB (or cube) texture; 1 done, 0 refused.
    int CreateRenderTexture(int slot, int cube);
    void UploadTexture(const uint8_t* pixels, int components, unsigned format, int* width, int* height,
                       unsigned target);
    // The six faces "%s_top" .. "%s_front" into skyFaces (and faces when given); answers the top slot.
    int LoadSkyTextures(const char* base, int16_t faces[6] = nullptr);
    // Cube map of base + "_right" .. "_front"; global sets envCubeMap; 0 on failure.
    int LoadCubeMap(const char* base, int global);
    // First slot j of the pair (image, inverse) at half intensity in j and j + 1; 0 on failure.
    int LoadEmbossTextures(const char* name);
    void SwapTextures(int a, int b);  // exchanges names and components of two used slots
    int FindFreeTextureSlot() const;  // lowest free slot from 1, or -1
    // GL name of a texture slot to bind as 2D: slot 0's for a value outside
    // 0..254, none (0) for a cube map.
    uint32_t GlTexture(int slot) const {
        const cTextureSlot& t = textures[slot >= 0 && slot < kMaxTextures ? slot : 0];
        return t.cubeMap ? 0 : t.glName;
    }
    // A used slot that holds a 2D texture, the kind every place but the cube-map
    // passes and reflections binds.
    bool Holds2DTexture(int slot) const {
        return slot >= 0 && slot < kMaxTextures && textures[slot].used && !textures[slot].cubeMap;
    }
    // A slot number in 0..254 whose texture is a cube map.
    bool HoldsCubeMap(int slot) const {
        return slot >= 0 && slot < kMaxTextures && textures[slot].used && textures[slot].cubeMap;
    }
    int FindTexture(const char* name) const;  // lowest used slot of that exact name, or -1
    void MakeContextCurrent();
    // Frees slot (0 included) and its GL texture.
    void ClearTextureSlot(int slot);
    // LoadTexture without the cache into the lowest free slot from firstSlot; -1 on failure.
    int LoadTextureInto(const char* name, int wrap, int absolute, int firstSlot, int platformReader = 0);

    // --- image files and screen grab ---
    // The shown frame as "desktop.tga" (32 bits) in appDir; WriteTga's answer.
    int GrabDesktop();

    // --- files the engine cannot use ---
    // One line on standard error, "morvane: <file>: <why>", for a file that
    // exists and is refused (or a map a model names that is not found); file
    // is said without the resource directory. Each line once per engine.
    void SayCannotUse(const char* file, const char* why);
    std::set<std::string> saidLines;  // the lines SayCannotUse has written

    // --- font and text ---
    uint8_t fontLoaded = 0;  // fontTexture holds the font image
    void LoadFont(const char* imageName, const char* glyphFileName);
    void FreeFont();  // the records and the font's texture
    void DrawText(const char* text, float x, float y, float z, float sx, float sy, float r, float g, float b,
                  float a);
    // The state every text is drawn in, whatever the pass before left: texture
    // unit 0 modulating the font by the text's colour, 2D texturing on, and the
    // glyphs added to the picture (source alpha, one). The font image has no
    // alpha of its own, so its dark background adds nothing and the scene shows
    // through it. The labels of the debug overlays set it before their text.
    void UseTextState();
    // 2D text state: pixel coordinates with y down (glOrtho over the view), no
    // depth test, culling or depth writes, the text state; modelview current.
    // EndTextOverlay pops both matrices and turns depth and culling on again
    // (blending and texturing stay on).
    void BeginTextOverlay();
    void EndTextOverlay();
    // DrawText in pixel coordinates (y down) between BeginTextOverlay and EndTextOverlay.
    void DrawTextOrtho(const char* text, float x, float y, float z, float scale, float r, float g, float b,
                       float a);
    // Turns the current matrix 180 degrees about x (not restored), then DrawText.
    void DrawTextFlipped(const char* text, float x, float y, float z, float scale, float r, float g, float b,
                         float a);
    // DrawText with scale 12 x 10, at z = -1 or the given z.
    void DrawTextColored(const char* text, float x, float y, const float colour[4]);
    void DrawTextColored(const char* text, float x, float y, float z, const float colour[4]);

    // --- GPU programs ---
    void CreateBuiltinPrograms();
    void DeleteBuiltinPrograms();
    int CompileDiffuseProgram();  // the built-in texts alone: id or -1
    int CompileSpecularProgram();
    int CompileEmbossProgram();
    // Program of base name + ".vp", else + ".fp", else the name itself; -1 when nothing was compiled.
    int LoadProgram(const char* fileName);
    void BindProgram(int vertex, int id, float x, float y, float z, float w);
    void UnbindProgram(int vertex);
    void SetProgramParameter(int vertex, int id, float x, float y, float z, float w);
    void DeleteProgram(int id);
    int IsProgram(int vertex, int id);  // 1 for a program object of that kind

    // --- scene objects and lights ---
    void ExtractFrustum();
    // 1 when the point is strictly in front of all six planes of `frustum`.
    int PointInFrustum(const Vec3& p) const;
    // 0 when one plane has all three points outside it.
    int TriangleInFrustum(const Vec3& a, const Vec3& b, const Vec3& c) const;

    // --- picking and point visibility (scene/picking.cpp) ---
    // The view of the last drawn frame, copied at every frame just before its
    // swap (no read-back), and whether the depth buffer still holds that
    // frame's depth: nothing has drawn into it or resized it since the swap.
    double frameModelview[16] = {};  // its cameraMatrix
    double frameProjection[16] = {};
    int32_t frameViewport[4] = {};
    uint8_t frameDrawn = 0;
    uint8_t frameDepthShown = 0;
    // What a drawn frame showed, kept with its depth just before its swap
    // while a "selection" request waits (the read-back waits for the frame's
    // drawing, so frames without a request make none), or read after the
    // swap for a request of a stopped engine.
    float pickDepth = 1.0f;  // depth at (viewWidth / 2, viewHeight / 2)
    double pickModelview[16] = {};
    double pickProjection[16] = {};
    int32_t pickViewport[4] = {};
    uint8_t pickKept = 0;         // set once a frame has been kept
    uint8_t pickRequested = 0;    // a request waits: the next drawn frame keeps its state
    uint8_t pickFresh = 0;        // a frame has kept its state since the request
    uint8_t pickOfLastFrame = 0;  // the kept state is the last drawn frame's
    // Set by a command that cannot be answered in this drain: the drain stops
    // there and executes it again at its next pass.
    uint8_t commandWaits = 0;
    // Every drawn frame, before its swap: frameModelview, frameProjection, frameViewport.
    void KeepFrameView();
    // The last drawn frame's view and the depth at the view centre, read now.
    void KeepPickState();
    // The next drawn frame keeps its pick state.
    void RequestPick();
    // The "selection" request: PickObject of a frame kept since the request.
    // Without one, the next drawn frame is asked to keep its state and the
    // command waits for the next drain. A stopped engine draws no frame to
    // wait for: it answers from the last drawn frame, whose depth the buffer
    // still holds (read once), or, when a pass has drawn over it since (a
    // full-screen bloom's preparation, a bake), from the frame kept last.
    int AnswerSelection();
    // Slot of the first active, visible object whose world box (grown by 1)
    // holds the point under the view centre of the kept frame; -1 for none.
    int PickObject();
    // 1 when the point (current modelview space) is not behind the depth
    // buffer's value at its pixel; 0 off the viewport or behind the eye.
    int PointVisible(const Vec3& point);
    // Slot whose id colour (red byte) is drawn at window pixel (x, y); -1 for none.
    int PickByColor(int x, int y);
    // Moves position (camera convention) towards next along the axes a mesh
    // box allows; 1 when a box held the position.
    int SlideCollision(int skip, Vec3* position, const Vec3& next);
    // 1 when the segment from the eye to the point crosses no visible box.
    int PathClear(int skipObject, int skipMesh, const Vec3& point);
    int PathClearOfMeshes(const Vec3& point);

    // --- script runner ---
    // 1 when the script is done: no runner, its task ended and every posted
    // command ran, it never ran (missing, parse error), or draining stopped at
    // an unrecognised command. The first query that finds a runner done still
    // answers 0, so the shell draws one more frame, and so does every query
    // after a pass that the limiter held back (script_runner.cpp).
    int ScriptDone();
    // 1 when the script failed: it did not parse, its task could not start, or
    // draining stopped at an unrecognised command (the run's status 3).
    int ScriptFailed();
};
