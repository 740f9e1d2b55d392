// Effect-kind commands: texture effects, water, particles, flares, lights, the
// skybox, key-frame paths, deformers, the baker, bloom, blur, shadows, CSG
// pairs, wave surfaces and glow. Kinds with slots take values from value 1;
// the skybox and the baker from value 0; bloom, blur and glow ignore value 0.
#include "commands/dispatch_rules.h"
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
#include "scene/light.h"

namespace {

// Texture effects sit in slots, so value 0 names the slot and rules read from value 1. The reflect
// rule takes values 1 and 3 and passes over value 2. The size rule matches but changes nothing, so
// the word is answered as handled rather than falling through to not recognised.
const Rule<cTexgfx> kTexgfxRules[] = {
    RULE(cTexgfx, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cTexgfx, "object", x.SetObject(I(a.v[1]), I(a.v[2]), I(a.v[3]))),
    RULE(cTexgfx, "shift", x.SetShift(a.v[1], a.v[2], I16(a.v[3]))),
    RULE(cTexgfx, "size", (void)x),
    RULE(cTexgfx, "texture", x.AddTexture(I(a.v[1]))),
    RULE(cTexgfx, "change", x.SetChange(I(a.v[1]))),
    RULE(cTexgfx, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cTexgfx, "angle", x.SetAngle(a.v[1], a.v[2], a.v[3])),
    RULE(cTexgfx, "reflect", x.SetReflect(I16(a.v[1]), I(a.v[3]))),
    RULE(cTexgfx, "target", x.SetTarget(I(a.v[1]))),
};

// Water rules also read from value 1; sorttriangles takes no values.
const Rule<cWater> kWaterRules[] = {
    RULE(cWater, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cWater, "object", x.SetObject(I(a.v[1]), I(a.v[2]))),
    RULE(cWater, "speed", x.SetSpeed(I(a.v[1]), I(a.v[2]))),
    RULE(cWater, "wave", x.SetWave(I16(a.v[1]), a.v[2], a.v[3])),
    RULE(cWater, "coord", x.SetCoord(I(a.v[1]), I(a.v[2]))),
    RULE(cWater, "sorttriangles", x.SortTriangles()),
};

// Both particle colours get a fixed alpha of 1.0, and add passes a zero vector as its fourth
// argument, so neither can be set by a command. Keywords are tried in array order and the first
// one the word contains wins. A keyword that is part of a later keyword therefore takes that later
// keyword's words.
const Rule<cParticle> kParticleRules[] = {
    RULE(cParticle, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cParticle, "total", x.SetTotal(I16(a.v[1]))),
    RULE(cParticle, "rgb1", x.SetRgb1(a.v[1], a.v[2], a.v[3], 1.0f)),
    RULE(cParticle, "rgb2", x.SetRgb2(a.v[1], a.v[2], a.v[3], 1.0f)),
    RULE(cParticle, "size", x.SetSize(a.v[1])),
    RULE(cParticle, "test", x.SetTest(I(a.v[1]))),
    RULE(cParticle, "blend", x.SetBlend(IFlag(a.v[1]))),
    RULE(cParticle, "texture", x.SetTexture(I(a.v[1]))),
    RULE(cParticle, "life", x.SetLife(I16(a.v[1]))),
    RULE(cParticle, "dead", x.SetDead(Flag(a.v[1]))),
    RULE(cParticle, "direct", x.SetDirect(a.v[1], a.v[2], a.v[3])),
    RULE(cParticle, "accel", x.SetAccel(a.v[1], a.v[2], a.v[3])),
    RULE(cParticle, "radius", x.SetRadius(a.v[1])),
    RULE(cParticle, "speed", x.SetSpeed(I16(a.v[1]))),
    RULE(cParticle, "volume", x.SetVolume(a.v[1], a.v[2], a.v[3])),
    RULE(cParticle, "casual", x.SetCasual(Flag(a.v[1]))),
    RULE(cParticle, "single", x.PlaceSingle(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cParticle, "space", x.SetSpace(Flag(a.v[1]))),
    RULE(cParticle, "add", x.AddPoint(I(a.v[1]), I(a.v[2]), I(a.v[3]), Vec3{0, 0, 0})),
    RULE(cParticle, "offset", x.SetOffset(I(a.v[1]), I16(a.v[2]), I16(a.v[3]), I16(a.v[4]))),
    RULE(cParticle, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cParticle, "rotation", x.SetRotation(a.v[1], a.v[2], a.v[3])),
};

// The offset rule must stay ahead of set. The word offset contains set, so if set came first,
// every offset command would run SetLensType instead of SetOffset.
const Rule<cFlare> kFlareRules[] = {
    RULE(cFlare, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cFlare, "test", x.SetTest(I(a.v[1]))),
    RULE(cFlare, "speed", x.SetSpeed(I16(a.v[1]))),
    RULE(cFlare, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cFlare, "size", x.SetSize(a.v[1])),
    RULE(cFlare, "texture", x.AddTexture(I(a.v[1]))),
    RULE(cFlare, "change", x.SetChange(I(a.v[1]))),
    RULE(cFlare, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cFlare, "add", x.AddElement(I(a.v[1]), I(a.v[2]), I(a.v[3]), Vec3{0, 0, 0})),
    RULE(cFlare, "offset", x.SetOffset(I(a.v[1]), I16(a.v[2]), I16(a.v[3]), I16(a.v[4]))),
    RULE(cFlare, "lens", x.SetLens(a.v[1], a.v[2], I16(a.v[3]), Flag(a.v[4]))),
    RULE(cFlare, "set", x.SetLensType(I(a.v[1]))),
};

// Lights switch on through SetActive rather than by writing the active field, as the texture,
// water and particle rules do.
const Rule<cLight> kLightRules[] = {
    RULE(cLight, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cLight, "diffuse", x.SetDiffuse(a.v[1], a.v[2], a.v[3])),
    RULE(cLight, "ambient", x.SetAmbient(a.v[1], a.v[2], a.v[3])),
    RULE(cLight, "specular", x.SetSpecular(a.v[1], a.v[2], a.v[3])),
    RULE(cLight, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cLight, "object", x.SetObject(I(a.v[1]))),
    RULE(cLight, "exponent", x.SetExponent(a.v[1])),
    RULE(cLight, "cutoff", x.SetCutoff(a.v[1])),
    RULE(cLight, "attenuation", x.SetAttenuation(a.v[1])),
    RULE(cLight, "direction", x.SetDirection(a.v[1], a.v[2], a.v[3])),
};

// Any other word is a base name of faces (LoadSkyFaces).
const Rule<cSkybox> kSkyboxRules[] = {
    RULE(cSkybox, "active", x.active = uint8_t(IFlag(a.v[0]))),
    RULE(cSkybox, "size", x.SetSize(I(a.v[0]))),
    RULE(cSkybox, "rotation", x.SetRotation(a.v[0], a.v[1], a.v[2])),
    RULE(cSkybox, "color", x.SetColor(a.v[0], a.v[1], a.v[2], 1.0f)),
};

// The active rule writes playing, not an active field. Three pairs are two spellings of one call
// each: total and totalkeys, move and position, rotate and rotation. Since total comes first and
// totalkeys contains it, a totalkeys word always runs the total rule, which makes the same AddKeys
// call.
const Rule<cFramer> kFramerRules[] = {
    RULE(cFramer, "active", x.playing = uint8_t(IFlag(a.v[1]))),
    RULE(cFramer, "object", x.SetObject(I(a.v[1]))),
    RULE(cFramer, "speed", x.SetSpeed(I(a.v[1]))),
    RULE(cFramer, "loop", x.SetLoop(Flag(a.v[1]))),
    RULE(cFramer, "start", x.Start()),
    RULE(cFramer, "total", x.AddKeys(I(a.v[1]), I(a.v[2]))),
    RULE(cFramer, "totalkeys", x.AddKeys(I(a.v[1]), I(a.v[2]))),
    RULE(cFramer, "addkey", x.AddKey(I(a.v[1]))),
    RULE(cFramer, "frames", x.SetFrame(I(a.v[1]), I(a.v[2]))),
    RULE(cFramer, "move", x.SetPosition(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cFramer, "position", x.SetPosition(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cFramer, "rotate", x.SetRotation(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cFramer, "rotation", x.SetRotation(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cFramer, "trimangle", x.SetTrimAngle(a.v[1])),
    RULE(cFramer, "trimpos", x.SetTrimPos(a.v[1])),
    RULE(cFramer, "freeangle", x.SetFreeAngle(Flag(a.v[1]))),
};

// The object rule passes its two values as I16, where the other object rules here pass I.
const Rule<cDeform> kDeformRules[] = {
    RULE(cDeform, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cDeform, "object", x.SetObject(I16(a.v[1]), I16(a.v[2]))),
    RULE(cDeform, "speed", x.SetSpeed(I16(a.v[1]))),
    RULE(cDeform, "spin", x.SetSpin(a.v[1], a.v[2], a.v[3])),
    RULE(cDeform, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cDeform, "blend", x.SetBlend(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cDeform, "scale", x.SetScale(a.v[1], a.v[2], a.v[3], a.v[4])),
};

// The baker is found as a single instance, so its values start at value 0. The lmoangle and
// polyodiv rules take an object in value 0 and the setting in value 1. The darklevel and lowshadow
// rules both call SetLowShadow.
const Rule<cRadio> kRadioRules[] = {
    RULE(cRadio, "calc", x.Calc()),
    RULE(cRadio, "litpower", x.SetLitPower(a.v[0])),
    RULE(cRadio, "lmsize", x.SetLmSize(I(a.v[0]))),
    RULE(cRadio, "scrsize", x.SetScrSize(I(a.v[0]))),
    RULE(cRadio, "lmangle", x.SetLmAngle(I(a.v[0]))),
    RULE(cRadio, "lmoangle", x.SetObjectLmAngle(I(a.v[0]), I(a.v[1]))),
    RULE(cRadio, "polydiv", x.SetPolyDiv(I(a.v[0]))),
    RULE(cRadio, "polyodiv", x.SetObjectPolyDiv(I(a.v[0]), I(a.v[1]))),
    RULE(cRadio, "darklevel", x.SetLowShadow(I(a.v[0]))),
    RULE(cRadio, "lowshadow", x.SetLowShadow(I(a.v[0]))),
    RULE(cRadio, "savemode", x.SetSaveMode(IFlag(a.v[0]))),
    RULE(cRadio, "texreset", x.TexReset()),
};

// The numelems and offset rules write passes and spread directly, without a setter. No keyword
// here contains another, so the order of rules does not change which one runs.
const Rule<cBloom> kBloomRules[] = {
    RULE(cBloom, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cBloom, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cBloom, "fullscreen", x.SetFullscreen(Flag(a.v[1]))),
    RULE(cBloom, "settings", x.SetSettings(I(a.v[1]), I(a.v[2]), a.v[3])),
    RULE(cBloom, "numelems", x.passes = I(a.v[1])),
    RULE(cBloom, "offset", x.spread = I(a.v[1])),
};

// Like bloom and glow, blur leaves value 0 unread and takes its settings from value 1.
const Rule<cBlur> kBlurRules[] = {
    RULE(cBlur, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cBlur, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cBlur, "duration", x.SetDuration(I(a.v[1]))),
    RULE(cBlur, "scale", x.SetScale(a.v[1], a.v[2])),
};

// Each shadow keyword maps to a setter given a flag or a colour, all from value 1.
const Rule<cShadow> kShadowRules[] = {
    RULE(cShadow, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cShadow, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cShadow, "nolight", x.SetNoLight(Flag(a.v[1]))),
    RULE(cShadow, "volume", x.SetVolume(Flag(a.v[1]))),
};

// The object1 and object2 rules write the pair's fields directly. The rule for opmode stores a
// Flag result into opmode.
const Rule<cCSG> kCSGRules[] = {
    RULE(cCSG, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cCSG, "settings", x.SetSettings(I16(a.v[1]), I(a.v[2]), Flag(a.v[3]))),
    RULE(cCSG, "opmode", x.opmode = Flag(a.v[1])),
    RULE(cCSG, "object1", x.object1 = I(a.v[1])),
    RULE(cCSG, "object2", x.object2 = I(a.v[1])),
};

// The addimpulse rule takes grid coordinates in values 1 and 2 and two floats after them. The
// update rule calls Update directly when the command runs.
const Rule<cFluide> kFluideRules[] = {
    RULE(cFluide, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cFluide, "defobj", x.DefineObject(I(a.v[1]), I(a.v[2]))),
    RULE(cFluide, "speed", x.SetSpeed(I(a.v[1]))),
    RULE(cFluide, "duration", x.SetDuration(I(a.v[1]))),
    RULE(cFluide, "wavetime", x.SetWaveTime(a.v[1])),
    RULE(cFluide, "waveweight", x.SetWaveWeight(a.v[1])),
    RULE(cFluide, "addimpulse", x.AddImpulse(I(a.v[1]), I(a.v[2]), a.v[3], a.v[4])),
    RULE(cFluide, "addperturb", x.AddPerturb(I(a.v[1]), I(a.v[2]), a.v[3])),
    RULE(cFluide, "sortfaces", x.SortFaces()),
    RULE(cFluide, "update", x.Update()),
};

// Same keywords and fields as the bloom rules, read from value 1 on.
const Rule<cGlow> kGlowRules[] = {
    RULE(cGlow, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cGlow, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cGlow, "settings", x.SetSettings(I(a.v[1]), I(a.v[2]), a.v[3])),
    RULE(cGlow, "numelems", x.passes = I(a.v[1])),
    RULE(cGlow, "offset", x.spread = I(a.v[1])),
};

}  // namespace

// Each function hands Row the table of one class. Row's static_assert compares this return type
// with the class its target finder finds, and KeywordOf lists keywords from it in array order.
RuleTable<cTexgfx> TexgfxRules() { return Table(kTexgfxRules); }
RuleTable<cWater> WaterRules() { return Table(kWaterRules); }
RuleTable<cParticle> ParticleRules() { return Table(kParticleRules); }
RuleTable<cFlare> FlareRules() { return Table(kFlareRules); }
RuleTable<cLight> LightRules() { return Table(kLightRules); }
RuleTable<cSkybox> SkyboxRules() { return Table(kSkyboxRules); }
RuleTable<cFramer> FramerRules() { return Table(kFramerRules); }
RuleTable<cDeform> DeformRules() { return Table(kDeformRules); }
RuleTable<cRadio> RadioRules() { return Table(kRadioRules); }
RuleTable<cBloom> BloomRules() { return Table(kBloomRules); }
RuleTable<cBlur> BlurRules() { return Table(kBlurRules); }
RuleTable<cShadow> ShadowRules() { return Table(kShadowRules); }
RuleTable<cCSG> CSGRules() { return Table(kCSGRules); }
RuleTable<cFluide> FluideRules() { return Table(kFluideRules); }
RuleTable<cGlow> GlowRules() { return Table(kGlowRules); }

// Any word that no skybox keyword matches is a base name of six faces.
int LoadSkyFaces(cSkybox& skybox, const Cmd& a) {
    // A LoadFaces result of 0 becomes 1 (not recognised) and any other result becomes 0 (handled).
    // So the caller gets the same answer for such a base name as for a word nothing matches.
    return skybox.LoadFaces(a.word) != 0 ? 0 : 1;
}
