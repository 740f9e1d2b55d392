// The capability probe as a plain function of what OpenGL reports, so that its outcomes can be
// checked without a context that lacks the extensions. cEngine::ProbeCapabilities feeds it the
// real extension string, unit count and texture size limit and carries out its GL requests.
// Also the matrix pair that screen passes and the text overlay draw under.
#pragma once

#include <cstdint>

// The engine switches the probe may clear (it never sets one).
struct GLFeatures {
    uint8_t envMaps = 1;
    uint8_t lightmaps = 1;
    uint8_t vertexPrograms = 1;
    uint8_t fragmentPrograms = 1;
    uint8_t embossBump = 1;
    uint8_t dot3Bump = 1;
    uint8_t multisample = 0;
    uint8_t anisotropy = 1;
    int32_t anisotropyLevel = 2;
    uint8_t textureCompression = 0;
    int16_t maxTextureSize = 0;  // 0 = no limit
};

// What the probe asks of OpenGL for multisampling.
struct GLProbeRequests {
    int multisample = -1;     // -1 untouched, 0 disable GL_MULTISAMPLE, 1 enable it
    bool filterHint = false;  // set the NV multisample filter hint to FASTEST
};

// The probe's steps on `features`. extensions may be null (an empty string); textureUnits is
// the ARB multitexture unit count; glMaxTextureSize is GL_MAX_TEXTURE_SIZE. Answers 0 when the
// basic multitexture requirements fail (3 units, multitexture, combine), else 1.
int ProbeFeatures(GLFeatures& features, const char* extensions, int textureUnits, int glMaxTextureSize,
                  GLProbeRequests* requests);

// 1 when name occurs anywhere in extensions (a substring test); 0 for a null or empty name.
int ExtensionListed(const char* extensions, const char* name);

// 0 where anisotropic filtering costs a time without bound: llvmpipe rasterising
// into a multisampled frame buffer (sampleBuffers > 0 with multisampling on), whose
// filter spends seconds, up to minutes, on the fragments of a sub-pixel sliver
// triangle (a textured object's silhouette seen edge-on); else 1. renderer is
// GL_RENDERER and may be null.
int AnisotropyBounded(const char* renderer, int sampleBuffers, int multisample);

// The modelview and the projection matrix both pushed and set to identity; the
// projection is left current. PopBothMatrices pops the projection, then the
// modelview, which is left current.
void PushIdentityMatrices();
void PopBothMatrices();

// Texture unit 0 active for server and client state and modulating: the unit
// every pass but the group stages draws with. The DOT3 pass leaves it combining.
void UseTextureUnitZero();

// The state the objects' draws expect on entry: the vertex, texture-coordinate
// and normal arrays on, texture unit 0 modulating with 2D texturing on, no
// blending and no alpha test.
void UseObjectDrawState();

// The state a screen pass draws its quads in, whatever the pass before left:
// no lighting, fog, face culling or alpha test, texture unit 0 modulating.
void UseScreenPassState();
