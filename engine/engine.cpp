// cEngine: defaults, the bundle's paths and the scene setters that only store
// settings. Construction, the scene cleanup and destruction know every kind
// and live with the world (world/lifecycle.cpp).
//
// Path fields hold 254 characters; a bundle whose resource paths cannot fit
// is refused by SetBundlePath and left at the defaults ("/").
#include "engine/engine.h"

#include <epoxy/gl.h>
#include <FreeImage.h>

#include <cstdio>
#include <cstring>

#include "engine/clock.h"
#include "engine/files.h"
#include "engine/host.h"

namespace {

const char kResourceSuffix[] = "/Contents/Resources/";

// Room kept after the resource directory for the longest name the engine
// appends (a 22-character base name with a suffix and an extension).
constexpr size_t kNameRoom = 32;

// Every pointer of the tables null, every count 0 (the kinds stay unknown here).
template <class... Tables>
void ClearTables(Tables&... tables) {
    (tables.Clear(), ...);
}

}  // namespace

int cEngine::ResetDefaults() {
    lastKey = 0;
    mousePrevY = mousePrevX = mouseY = mouseX = 0;
    viewHeight = viewWidth = 0;
    wantFps = 1000;
    frameDelay = 0;
    fps = 0;
    frameCount = 0;
    overlayCount = 0;
    maxTextureSize = 0;
    zoomSpeed = 10.0f;
    turnSpeed = 1.0f;
    textureFilter = 2;
    anisotropy = 1;
    anisotropyLevel = 2;
    trilinear = 0;
    vsync = 0;
    multisample = 0;
    envMaps = 1;
    stencilEffects = 1;
    fogOn = 0;
    vertexPrograms = 1;
    embossBump = 1;
    dot3Bump = 1;
    textureCompression = 0;
    flareDepthProbe = 1;
    offscreenPass = 0;
    alphaRef = 0;
    showStatistics = 0;
    geometryMode = 0;
    lightmaps = 1;
    collide = 0;
    mouseControl = 0;
    focus = -1;

    ClearTables(objects, shadows, flares, csgs, lights, waters, fluides, texgfxs, particles, skybox, blur, glow,
                bloom, scriptRunner, radio, shadowMap, deforms, framers);

    fov = 60.0f;
    cameraPosition = {0, 0, 0};
    cameraRotation = {0, 0, 0};
    spinElevation = 0;
    spinAzimuth = 90.0f;
    spinRadius = 0;
    sceneScale = {1, 1, 1};
    std::strcpy(resourceDir, "/");
    std::strcpy(appDir, "/");
    bundlePath[0] = 0;
    specularProgram = diffuseProgram = embossProgram = -1;
    lastFpsTime = 0;
    lastFrameTime = 0;
    drawPrimitive = kPrimitiveTriangles;
    fogStart = fogEnd = 1.0f;
    clearColor[0] = clearColor[1] = clearColor[2] = 0;
    clearColor[3] = 1;
    farPlane = 8000.0f;
    nearPlane = 1.0f;
    running = 0;
    selection = -1;
    fontTexture = 0;
    glyphs = nullptr;
    kerningPairs = nullptr;
    envCubeMap = 0;
    fading = 0;
    now = NowMilliseconds();
    FreeImage_Initialise(FALSE);
    return 1;
}

int cEngine::BundlePathFits(const char* path) {
    return path && std::strlen(path) + sizeof(kResourceSuffix) - 1 + kNameRoom < size_t(kPathSize);
}

void cEngine::FinishLeftFiles(const char* path) {
    if (BundlePathFits(path)) FinishLeftFileSet((std::string(path) + kResourceSuffix).c_str(), path);
}

int cEngine::SetBundlePath(const char* path) {
    if (!BundlePathFits(path)) {
        std::strcpy(resourceDir, "/");
        std::strcpy(appDir, "/");
        bundlePath[0] = 0;
        return 0;
    }
    std::snprintf(bundlePath, sizeof bundlePath, "%s", path);
    std::snprintf(resourceDir, sizeof resourceDir, "%s%s", path, kResourceSuffix);
    // A bundle at the root ("/B.app") is held by "/", not by a folder named after it.
    if (std::strrchr(path, '/') == path || !DirectoryOfPath(appDir, path)) std::strcpy(appDir, "/");
    return 1;
}

int cEngine::SetWantFps(int n) {
    wantFps = n;
    fps = 0;
    frameCount = 0;
    frameDelay = 0;
    return 1;
}

int cEngine::SetClearColor(float r, float g, float b, float a) {
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = a;
    glDrawBuffer(GL_BACK);
    glClearColor(r, g, b, a);
    if (fogOn) ApplyFog();
    return 1;
}

int cEngine::SetSpeed(float zoom, float turn) {
    zoomSpeed = zoom;
    turnSpeed = turn;
    return 1;
}

int cEngine::SetFocus(int n) {
    focus = n;
    return 1;
}

int cEngine::SetCollide(int flag) {
    collide = flag != 0;
    return 1;
}

int cEngine::SetKeyboardControl(int flag) {
    mouseControl = flag != 0;
    return 1;
}

int cEngine::SetTextureFilter(int mode) {
    // {textureFilter, anisotropy, trilinear} per mode 0..6; anything else is mode 2 plain.
    static const uint8_t kModes[7][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0},
                                         {4, 1, 0}, {5, 0, 1}, {6, 1, 1}};
    const uint8_t* m = (mode >= 0 && mode <= 6) ? kModes[mode] : kModes[2];
    textureFilter = m[0];
    anisotropy = m[1];
    trilinear = m[2];
    return 1;
}

/* Not called by the engine itself. */

int cEngine::SetSceneScale(float x, float y, float z) {
    sceneScale = {x, y, z};
    return 1;
}

int cEngine::SetFog(float start, float end, float r, float g, float b) {
    fogStart = start;
    fogEnd = end;
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = 1;
    fogOn = start != end;
    return 1;
}

int cEngine::SetStatistics(int flag) {
    showStatistics = flag != 0;
    return 1;
}

int cEngine::ClearAndSwap() {
    if (!context || !context->MakeCurrent()) return 0;
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    context->Swap();
    return 1;
}

void cEngine::SayCannotUse(const char* file, const char* why) {
    if (!file || !why) return;
    const size_t dir = std::strlen(resourceDir);
    if (dir > 0 && std::strncmp(file, resourceDir, dir) == 0 && file[dir]) file += dir;
    std::string line = std::string("morvane: ") + file + ": " + why + "\n";
    if (!saidLines.insert(line).second) return;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}
