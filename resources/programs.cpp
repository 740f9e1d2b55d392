// ARB vertex and fragment programs: the three built-in vertex programs and
// the programs that scripts load from .vp and .fp files.
//
// A compile is judged on a clean error state: pending errors are drained
// first, then the program string is given and both glGetError and
// GL_PROGRAM_ERROR_POSITION_ARB are read. The built-in programs compile only
// when the context has GL_ARB_vertex_program. A script program that does not
// compile is deleted again and answers -1, the binding of its kind restored,
// so the programs that compiled go on drawing; standard error gets GL's
// position and text for it.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"

namespace {

// The two DOT3 programs share their inputs, the eye-space tangent frame and
// the normalised light vector L; each then adds its own body before the tail.
const char kDot3Inputs[] =
    "!!ARBvp1.0\n"
    "ATTRIB iPos = vertex.position;\n"
    "ATTRIB objS = vertex.texcoord[1];\n"
    "ATTRIB objT = vertex.color.secondary;\n"
    "ATTRIB objN = vertex.normal;\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "PARAM mv[4] = { state.matrix.modelview };\n"
    "PARAM mvinv[4] = { state.matrix.modelview.invtrans };\n"
    "PARAM lPosT = state.light[0].position;\n"
    "OUTPUT oPos = result.position;\n"
    "OUTPUT oColor = result.color;\n";

const char kDot3Frame[] =
    "DP4 oPos.x, mvp[0], iPos;\n"
    "DP4 oPos.y, mvp[1], iPos;\n"
    "DP4 oPos.z, mvp[2], iPos;\n"
    "DP4 oPos.w, mvp[3], iPos;\n"
    "DP3 eyeS.x, mvinv[0], objS;\n"
    "DP3 eyeS.y, mvinv[1], objS;\n"
    "DP3 eyeS.z, mvinv[2], objS;\n"
    "DP3 eyeT.x, mvinv[0], objT;\n"
    "DP3 eyeT.y, mvinv[1], objT;\n"
    "DP3 eyeT.z, mvinv[2], objT;\n"
    "DP3 eyeBinorm.x, mvinv[0], objN;\n"
    "DP3 eyeBinorm.y, mvinv[1], objN;\n"
    "DP3 eyeBinorm.z, mvinv[2], objN;\n"
    "DP4 eyePos.x, mv[0], iPos;\n"
    "DP4 eyePos.y, mv[1], iPos;\n"
    "DP4 eyePos.z, mv[2], iPos;\n"
    "DP4 eyePos.w, mv[3], iPos;\n"
    "SUB L, lPosT, eyePos;\n"
    "DP3 L.w, L, L;\n"
    "RSQ L.w, L.w;\n"
    "MUL L, L, L.w;\n";

const char kDot3Tail[] =
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "MOV result.texcoord[1], vertex.texcoord[0];\n"
    "END\n";

std::string Dot3Program(const char* temps, const char* body) {
    return std::string(kDot3Inputs) + "TEMP " + temps + ";\n" + kDot3Frame + body + kDot3Tail;
}

// Diffuse DOT3: the light direction in tangent space as the primary colour;
// reversed for the back of a face, which two-sided groups show lit as their front.
const std::string kDiffuseProgram = Dot3Program("eyeS, eyeT, eyeBinorm, eyePos, L, dist, tangL",
                                                "SUB L, lPosT, eyePos;\n"
                                                "DP3 L.w, L, L;\n"
                                                "RSQ L.w, L.w;\n"
                                                "MUL L, L, L.w;\n"
                                                "RCP dist.w, L.w;\n"
                                                "DP3 tangL.x, L, eyeS;\n"
                                                "DP3 tangL.y, L, eyeT;\n"
                                                "DP3 tangL.z, L, eyeBinorm;\n"
                                                "MAD oColor, tangL, 0.5, 0.5;\n"
                                                "MAD result.color.back, tangL, -0.5, 0.5;\n");

// Specular DOT3: the half vector in tangent space as the primary colour
// (reversed for the back of a face).
const std::string kSpecularProgram = Dot3Program("eyeS, eyeT, eyeBinorm, eyePos, L, V, H, tangH",
                                                 "DP4 eyePos.x, mv[0], iPos;\n"
                                                 "DP4 eyePos.y, mv[1], iPos;\n"
                                                 "DP4 eyePos.z, mv[2], iPos;\n"
                                                 "DP4 eyePos.w, mv[3], iPos;\n"
                                                 "SUB V, 0.0, eyePos;\n"
                                                 "DP3 V.w, V, V;\n"
                                                 "RSQ V.w, V.w;\n"
                                                 "MUL V, V, V.w;\n"
                                                 "ADD H, L, V;\n"
                                                 "DP3 H.w, H, H;\n"
                                                 "RSQ H.w, H.w;\n"
                                                 "MUL H, H, H.w;\n"
                                                 "DP3 tangH.x, H, eyeS;\n"
                                                 "DP3 tangH.y, H, eyeT;\n"
                                                 "DP3 tangH.z, H, eyeBinorm;\n"
                                                 "MAD oColor, tangH, 0.5, 0.5;\n"
                                                 "MAD result.color.back, tangH, -0.5, 0.5;\n");

// Emboss offset: texture set 1 shifted toward the light by the bump shift.
const char kEmbossProgram[] =
    "!!ARBvp1.0\n"
    "OPTION ARB_position_invariant;\n"
    "ATTRIB iPos = vertex.position;\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "PARAM lPos = program.local[0];\n"
    "OUTPUT oTex = result.texcoord[1];\n"
    "TEMP tDist, tOfs;\n"
    "SUB tDist, lPos, iPos;\n"
    "DP3 tDist.w, tDist, tDist;\n"
    "RSQ tDist.w, tDist.w;\n"
    "MUL tDist, tDist, tDist.w;\n"
    "MUL tOfs, tDist, lPos.w;\n"
    "ADD oTex, vertex.texcoord[0], tOfs;\n"
    "MOV oTex.w, 1.0;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "MOV result.color, vertex.color;\n"
    "END\n";

GLenum TargetOf(int vertex) { return vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB; }

// Generates, binds and compiles one program. Answers the id; *ok tells
// whether the text compiled, and for a text that did not, *error (when given)
// holds GL's error position and text on one line.
int Compile(GLenum target, const char* text, size_t length, bool* ok, std::string* error = nullptr) {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
    GLuint id = 0;
    glGenProgramsARB(1, &id);
    glBindProgramARB(target, id);
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(length), text);
    GLenum failure = glGetError();
    GLint position = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    *ok = failure == GL_NO_ERROR && position == -1;
    if (!*ok && error) {
        const char* said = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        std::string text = said ? said : "";
        for (char& c : text)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text.size() > 300) text = text.substr(0, 300) + "...";
        *error = "position " + std::to_string(position) + (text.empty() ? "" : ": " + text);
    }
    return static_cast<int>(id);
}

// The id of a built-in text, or -1 (the program deleted again) when it fails.
int CompileBuiltin(const std::string& text) {
    bool ok;
    int id = Compile(GL_VERTEX_PROGRAM_ARB, text.c_str(), text.size(), &ok);
    if (ok) return id;
    GLuint name = static_cast<GLuint>(id);
    glDeleteProgramsARB(1, &name);
    return -1;
}

bool Contains(const std::vector<char>& bytes, const char* word) {
    size_t n = std::strlen(word);
    if (bytes.size() < n) return false;
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, word, n) == 0) return true;
    return false;
}

}  // namespace

void cEngine::CreateBuiltinPrograms() {
    diffuseProgram = specularProgram = embossProgram = -1;
    if (!vertexPrograms) {
        dot3Bump = 0;
        return;
    }
    if (HasExtension("GL_ARB_vertex_program")) {
        diffuseProgram = CompileBuiltin(kDiffuseProgram);
        specularProgram = CompileBuiltin(kSpecularProgram);
        embossProgram = CompileBuiltin(kEmbossProgram);
        glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    }
    if (diffuseProgram == -1) dot3Bump = 0;
    if (embossProgram == -1) embossBump = 0;
}

void cEngine::DeleteBuiltinPrograms() {
    for (int id : {embossProgram, specularProgram, diffuseProgram}) DeleteProgram(id);
}

int cEngine::LoadProgram(const char* fileName) {
    if (!fileName || !*fileName) return -1;
    // The .vp, else the .fp file of a base name, in the probe's order; a name
    // that already carries its extension is found as itself last.
    static const char* const kCandidates[] = {"vp", "fp", ""};
    char path[kProbePathSize];
    if (FindResourceFile(resourceDir, fileName, kCandidates, 3, path, sizeof path) < 0) return -1;
    constexpr size_t kMaxText = size_t(1) << 24;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, kMaxText) || bytes.empty()) {
        const int64_t size = FileSize(path);
        const char* why = size == 0 ? "an empty file" : "the file cannot be read";
        if (size > static_cast<int64_t>(kMaxText)) why = "a program text of more than 16 MB";
        SayCannotUse(path, why);
        return -1;
    }
    // The driver's parser reads up to a zero whatever length it is given, so
    // the text carries one; the kind search covers the file's bytes only.
    const std::vector<char> text(bytes.begin(), bytes.end());
    std::vector<char> terminated(text);
    terminated.push_back('\0');

    GLenum target;
    if (Contains(text, "!!ARBvp")) {
        target = GL_VERTEX_PROGRAM_ARB;
    } else if (Contains(text, "!!ARBfp")) {
        target = GL_FRAGMENT_PROGRAM_ARB;
    } else {
        SayCannotUse(path, "not an ARB program: it holds neither \"!!ARBvp\" nor \"!!ARBfp\"");
        return -1;
    }
    const bool vertex = target == GL_VERTEX_PROGRAM_ARB;
    if (!(vertex ? vertexPrograms : fragmentPrograms)) {
        SayCannotUse(path,
                     vertex ? "vertex programs are switched off" : "fragment programs are switched off");
        return -1;
    }
    GLint previous = 0;
    glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &previous);
    bool ok;
    std::string error;
    int id = Compile(target, terminated.data(), text.size(), &ok, &error);
    if (!ok) {
        // Nothing else changes: the binding in force comes back and the id goes.
        glBindProgramARB(target, static_cast<GLuint>(previous));
        DeleteProgram(id);
        const std::string why =
            std::string(vertex ? "the vertex" : "the fragment") + " program does not compile: " + error;
        SayCannotUse(path, why.c_str());
        return -1;
    }
    return id;
}

void cEngine::BindProgram(int vertex, int id, float x, float y, float z, float w) {
    if (id == -1 || !(vertex ? vertexPrograms : fragmentPrograms)) return;
    GLenum target = TargetOf(vertex);
    glEnable(target);
    glBindProgramARB(target, static_cast<GLuint>(id));
    glProgramLocalParameter4fARB(target, 0, x, y, z, w);
}

void cEngine::UnbindProgram(int vertex) {
    if (vertex ? vertexPrograms : fragmentPrograms) glDisable(TargetOf(vertex));
}

void cEngine::SetProgramParameter(int vertex, int id, float x, float y, float z, float w) {
    // The vertex switch guards both kinds; a fragment program also needs its own.
    if (id == -1 || !vertexPrograms || (!vertex && !fragmentPrograms)) return;
    GLenum target = TargetOf(vertex);
    glBindProgramARB(target, static_cast<GLuint>(id));
    glProgramLocalParameter4fARB(target, 0, x, y, z, w);
}

// A program object whose kind is the target's: binding it there raises no
// error (a name of the other kind does). The binding in force is restored.
int cEngine::IsProgram(int vertex, int id) {
    if (id <= 0 || !glIsProgramARB(static_cast<GLuint>(id))) return 0;
    GLenum target = TargetOf(vertex);
    GLint previous = 0;
    glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &previous);
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
    glBindProgramARB(target, static_cast<GLuint>(id));
    bool fits = glGetError() == GL_NO_ERROR;
    glBindProgramARB(target, static_cast<GLuint>(previous));
    return fits ? 1 : 0;
}

void cEngine::DeleteProgram(int id) {
    if (id == -1) return;
    GLuint name = static_cast<GLuint>(id);
    glDeleteProgramsARB(1, &name);
}

/* Not called by the engine itself. */

int cEngine::CompileDiffuseProgram() {
    return HasExtension("GL_ARB_vertex_program") ? CompileBuiltin(kDiffuseProgram) : -1;
}

int cEngine::CompileSpecularProgram() {
    return HasExtension("GL_ARB_vertex_program") ? CompileBuiltin(kSpecularProgram) : -1;
}

int cEngine::CompileEmbossProgram() {
    return HasExtension("GL_ARB_vertex_program") ? CompileBuiltin(kEmbossProgram) : -1;
}
