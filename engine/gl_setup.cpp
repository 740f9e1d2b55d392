// OpenGL start-up state, the capability probe, the projection, the viewport and the fog.
//
// The probe only ever clears feature switches: the start-up settings say what is wanted and
// the probe removes what the implementation cannot do. The projection is rebuilt from the
// engine's fov, planes and view size by SetCamera (always perspective) and by Resize (which
// honours `orthographic`); both leave the modelview matrix current and mark every object
// dirty. The fog colour is the clear colour.
#include "engine/gl_setup.h"

#include "engine/engine.h"
#include "engine/host.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>
#include <string>

#ifndef GL_MULTISAMPLE_FILTER_HINT_NV
#define GL_MULTISAMPLE_FILTER_HINT_NV 0x8534
#endif

namespace {

// The extension string; a context without the legacy string gets the indexed names joined.
std::string ExtensionString() {
    if (const GLubyte* all = glGetString(GL_EXTENSIONS)) return reinterpret_cast<const char*>(all);
    glGetError();  // GL_INVALID_ENUM from a core context
    std::string joined;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, GLuint(i))) {
            joined += reinterpret_cast<const char*>(name);
            joined += ' ';
        }
    }
    return joined;
}

// Width over height in 32-bit floating point; 1 while a side is not positive (the size
// before the first Resize), so the projection never holds a NaN.
float ViewAspect(int width, int height) {
    if (width <= 0 || height <= 0) return 1.0f;
    return float(width) / float(height);
}

// A requested view side, kept within 1 .. the 16-bit field.
int16_t ClampViewSide(int side) { return int16_t(std::clamp(side, 1, 32767)); }

// The probe's switches between the engine and GLFeatures (same names, same types), either way.
template <class To, class From>
void CopyFeatureSwitches(To& to, const From& from) {
    to.envMaps = from.envMaps;
    to.lightmaps = from.lightmaps;
    to.vertexPrograms = from.vertexPrograms;
    to.fragmentPrograms = from.fragmentPrograms;
    to.embossBump = from.embossBump;
    to.dot3Bump = from.dot3Bump;
    to.multisample = from.multisample;
    to.anisotropy = from.anisotropy;
    to.anisotropyLevel = from.anisotropyLevel;
    to.textureCompression = from.textureCompression;
    to.maxTextureSize = from.maxTextureSize;
}

}  // namespace

int ExtensionListed(const char* extensions, const char* name) {
    if (extensions == nullptr || name == nullptr || name[0] == '\0') return 0;
    return std::strstr(extensions, name) != nullptr ? 1 : 0;
}

int ProbeFeatures(GLFeatures& f, const char* extensions, int textureUnits, int glMaxTextureSize,
                  GLProbeRequests* requests) {
    GLProbeRequests local;
    GLProbeRequests& out = requests != nullptr ? *requests : local;
    out = GLProbeRequests();
    auto has = [extensions](const char* name) { return ExtensionListed(extensions, name) == 1; };

    if (textureUnits < 3 || !has("GL_ARB_multitexture") || !has("GL_ARB_texture_env_combine")) {
        f.envMaps = f.lightmaps = f.vertexPrograms = f.fragmentPrograms = f.embossBump = f.dot3Bump = 0;
        return 0;
    }
    if (f.fragmentPrograms && !has("GL_ARB_fragment_program")) f.fragmentPrograms = 0;
    if (f.vertexPrograms && !has("GL_ARB_vertex_program")) f.vertexPrograms = 0;
    if (f.multisample && !has("GL_ARB_multisample")) f.multisample = 0;
    out.multisample = f.multisample ? 1 : 0;
    out.filterHint = f.multisample && has("GL_NV_multisample_filter_hint");
    if (f.anisotropy && !has("GL_EXT_texture_filter_anisotropic")) f.anisotropy = 0;
    if (!f.anisotropy) f.anisotropyLevel = 0;
    if (f.textureCompression && !has("GL_EXT_texture_compression_s3tc")) f.textureCompression = 0;
    if (f.dot3Bump && !(f.vertexPrograms && has("GL_ARB_texture_env_combine") &&
                        has("GL_ARB_texture_env_dot3") && has("GL_EXT_secondary_color")))
        f.dot3Bump = 0;
    if (f.maxTextureSize > glMaxTextureSize) f.maxTextureSize = int16_t(std::max(glMaxTextureSize, 0));
    return 1;
}

int AnisotropyBounded(const char* renderer, int sampleBuffers, int multisample) {
    const bool llvmpipe = renderer != nullptr && std::strstr(renderer, "llvmpipe") != nullptr;
    return llvmpipe && sampleBuffers > 0 && multisample ? 0 : 1;
}

// 1 when the name occurs anywhere in the extension string.
int cEngine::HasExtension(const char* name) { return ExtensionListed(ExtensionString().c_str(), name); }

// Clears the features the implementation cannot support; 0 without basic multitexturing.
int cEngine::ProbeCapabilities() {
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    std::string extensions = ExtensionString();

    GLFeatures f;
    CopyFeatureSwitches(f, *this);
    GLProbeRequests requests;
    int answer = ProbeFeatures(f, extensions.c_str(), units, maxSize, &requests);
    CopyFeatureSwitches(*this, f);

    if (requests.multisample == 1) glEnable(GL_MULTISAMPLE);
    if (requests.multisample == 0) glDisable(GL_MULTISAMPLE);
    if (requests.filterHint) glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_FASTEST);

    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    anisotropyBounded = uint8_t(AnisotropyBounded(reinterpret_cast<const char*>(renderer), sampleBuffers,
                                                  glIsEnabled(GL_MULTISAMPLE)));
    if (!anisotropyBounded) {
        anisotropy = 0;
        anisotropyLevel = 0;
    }
    return answer;
}

// Perspective projection from the planes and fov; the scene command "camera".
int cEngine::SetCamera(float nearZ, float farZ, float fovDegrees) {
    fov = fovDegrees == 0.0f ? 60.0f : fovDegrees;
    nearPlane = nearZ >= 1.0f ? nearZ : 1.0f;  // a NaN near plane becomes 1 as well
    farPlane = farZ;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fov, ViewAspect(viewWidth, viewHeight), nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    MarkObjectsDirty();
    return 1;
}

int cEngine::SetFov(float fovDegrees) { return SetCamera(nearPlane, farPlane, fovDegrees); }

int cEngine::SetClip(float nearZ, float farZ) { return SetCamera(nearZ, farZ, fov); }

// The fog colour is the clear colour (alpha 0).
int cEngine::SetFogColor(float r, float g, float b) { return SetClearColor(r, g, b, 0.0f); }

int cEngine::SetFogRange(float start, float end) {
    fogStart = start;
    fogEnd = end;
    return ApplyFog();
}

// Rebuilds the projection and sets linear fog from fogStart to fogEnd; equal ends mean none.
int cEngine::ApplyFog() {
    SetCamera(nearPlane, farPlane, fov);
    const GLfloat colour[4] = {clearColor[0], clearColor[1], clearColor[2], 0.0f};
    if (fogStart == fogEnd) {
        fogOn = 0;
        glDisable(GL_FOG);
    } else {
        fogOn = 1;
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, fogStart);
        glFogf(GL_FOG_END, fogEnd);
        glFogf(GL_FOG_DENSITY, 0.035f);
        glFogfv(GL_FOG_COLOR, colour);
        glHint(GL_FOG_HINT, GL_DONT_CARE);
        glEnable(GL_FOG);
    }
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClearStencil(0);
    return 1;
}

// Viewport and projection for a view of width by height pixels; aspect 0 means width / height.
// (-1, -1) takes the host's framebuffer size. Sides are kept within 1 .. 32767, so a zero,
// negative or oversized request never leaves a NaN, degenerate or wrapped projection.
int cEngine::Resize(int width, int height, float aspect) {
    if (context == nullptr) return 0;
    if ((width == -1 || height == -1) && context->size != nullptr) context->Size(&width, &height);
    const int32_t oldWidth = viewWidth, oldHeight = viewHeight;
    viewWidth = ClampViewSide(width);
    viewHeight = ClampViewSide(height);
    if (viewWidth != oldWidth || viewHeight != oldHeight) frameDepthShown = 0;  // another view's centre
    glViewport(0, 0, viewWidth, viewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (orthographic) {
        glOrtho(0, viewWidth, viewHeight, 0, nearPlane, farPlane);
    } else {
        float a = aspect != 0.0f ? aspect : float(double(viewWidth) / double(viewHeight));
        gluPerspective(fov, a, nearPlane, farPlane);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLint readBack[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, readBack);
    for (int i = 0; i < 4; ++i) viewport[i] = readBack[i];
    MarkObjectsDirty();
    return 1;
}

// The engine's OpenGL start-up state; called once after construction and the start-up settings.
int cEngine::InitGL() {
    if (context != nullptr && context->swapInterval != nullptr) context->SetSwapInterval(int32_t(vsync));

    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glCullFace(GL_BACK);

    glClearColor(0, 0, 0, 0);

    glEnable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    glClearStencil(0);

    glShadeModel(GL_FLAT);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    glLineWidth(1.0f);

    ProbeCapabilities();
    ApplyFog();
    Resize(-1, -1, 0);
    return 1;
}

/* Not called by the engine itself. */

int cEngine::SetSwapInterval(int flag) {
    vsync = flag != 0 ? 1 : 0;
    if (context != nullptr && context->swapInterval != nullptr) context->SetSwapInterval(vsync);
    return 1;
}

void PushIdentityMatrices() {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
}

void UseTextureUnitZero() {
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void UseObjectDrawState() {
    UseTextureUnitZero();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

void UseScreenPassState() {
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    UseTextureUnitZero();
}

void PopBothMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
