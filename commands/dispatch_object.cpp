// Object commands: the cObject in slot int(value 0), values from value 1.
#include <cstring>

#include "commands/dispatch_rules.h"
#include "engine/engine.h"
#include "scene/object.h"

// Chooses the program kind from the whole word, not from the rule that matched: any word
// containing "fprog" gives kind 0 and every other word gives 1, so "shaderfprog", matched by the
// "shader" rule, still sets kind 0. The id passes through I, so the call gets ScriptInteger of the
// float. Both the object table and the scene table call this.
void SetObjectProgram(cObject& o, const Cmd& a, float id) {
    int vertexKind = std::strstr(a.word, "fprog") ? 0 : 1;
    o.SetProgram(vertexKind, I(id));
}

namespace {

// Value 0 holds the object's slot, which the dispatcher has already used to find o, so the program
// id comes from value 1. The rule's int argument is unused.
void ObjectProgram(cObject& o, const Cmd& a, int) { SetObjectProgram(o, a, a.v[1]); }

// Match tries these rules in order and takes the first keyword the word contains, so the order
// decides overlaps. For example, "mattexture" contains "texture", which comes before "mattex", so
// it calls SetTexture. Every rule carries arg 0. In "active" the two conversions are applied
// separately: the stored byte uses IFlag, after ScriptInteger, while the OnActivate test uses Flag
// on the raw float.
const Rule<cObject> kObjectRules[] = {
    RULE(cObject, "active", x.active = uint8_t(IFlag(a.v[1])); if (Flag(a.v[1])) x.OnActivate()),
    RULE(cObject, "update", x.dirty = 1),
    RULE(cObject, "diffuse", x.SetDiffuse(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "ambient", x.SetAmbient(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "specular", x.SetSpecular(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "blend", x.SetAlpha(a.v[1])),
    RULE(cObject, "alpha", x.SetTransparent(Flag(a.v[1]))),
    RULE(cObject, "lighted", x.SetLighted(Flag(a.v[1]))),
    RULE(cObject, "smooth", x.SetSmooth(Flag(a.v[1]))),
    RULE(cObject, "fog", x.SetFog(Flag(a.v[1]))),
    RULE(cObject, "drawmode", x.SetDrawMode(Flag(a.v[1]))),
    RULE(cObject, "lmmode", x.SetLightmapMode(Flag(a.v[1]))),
    RULE(cObject, "envmode", x.SetEnvMode(Flag(a.v[1]))),
    RULE(cObject, "bumplevel", x.SetBumpLevel(a.v[1])),
    RULE(cObject, "texture", x.SetTexture(I(a.v[1]))),
    RULE(cObject, "deftex", x.SetTextureSlot(I(a.v[1]), I(a.v[2]))),
    RULE(cObject, "mattex", x.SetGroupTexture(I(a.v[1]), I(a.v[2]), I(a.v[3]))),
    RULE(cObject, "matcolr", x.SetGroupColor(I(a.v[1]), I(a.v[2]), a.v[3], -1.0f, -1.0f, -1.0f)),
    RULE(cObject, "matcolg", x.SetGroupColor(I(a.v[1]), I(a.v[2]), -1.0f, a.v[3], -1.0f, -1.0f)),
    RULE(cObject, "matcolb", x.SetGroupColor(I(a.v[1]), I(a.v[2]), -1.0f, -1.0f, a.v[3], -1.0f)),
    RULE(cObject, "matcola", x.SetGroupColor(I(a.v[1]), I(a.v[2]), -1.0f, -1.0f, -1.0f, a.v[3])),
    RULE(cObject, "cull", x.SetCull(I(a.v[1]))),
    RULE(cObject, "test", x.SetTest(Flag(a.v[1]))),
    RULE(cObject, "mask", x.SetDepthMask(Flag(a.v[1]))),
    RULE(cObject, "transp", x.SetAlphaTest(Flag(a.v[1]))),
    RULE(cObject, "tmode", x.SetBlendMode(I(a.v[1]), I(a.v[2]))),
    RULE(cObject, "range", x.SetDeformRange(I(a.v[1]), I(a.v[2]), I(a.v[3]))),
    RULE(cObject, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "rotation", x.SetRotation(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "scale", x.SetScale(a.v[1])),
    RULE(cObject, "matrix", x.SetScaleMatrix(Flag(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cObject, "fixed", x.SetFixed(I16(a.v[1]))),
    RULE(cObject, "lmreset", x.FreeLightmapCoords()),
    RULE(cObject, "vertex", x.SetVertex(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cObject, "x_value", x.SetVertexComponent(I(a.v[1]), 0, a.v[2])),
    RULE(cObject, "y_value", x.SetVertexComponent(I(a.v[1]), 1, a.v[2])),
    RULE(cObject, "z_value", x.SetVertexComponent(I(a.v[1]), 2, a.v[2])),
    RULE(cObject, "x_array", x.SetVertexRange(I(a.v[1]), I(a.v[2]), 0, a.v[3])),
    RULE(cObject, "y_array", x.SetVertexRange(I(a.v[1]), I(a.v[2]), 1, a.v[3])),
    RULE(cObject, "z_array", x.SetVertexRange(I(a.v[1]), I(a.v[2]), 2, a.v[3])),
    {"shader", ObjectProgram, 0},
    {"vprog", ObjectProgram, 0},
    {"fprog", ObjectProgram, 0},
};

}  // namespace

// The table points into the static array, so it stays valid for the whole run. Its count is the
// array's length, taken by Table's template.
RuleTable<cObject> ObjectRules() { return Table(kObjectRules); }
