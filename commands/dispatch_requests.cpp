// Requests: load, new, delete and status. The answer goes to *a.answer.
//
// The class words of new, delete and status, their order and what each one
// calls come from the table of kinds (engine/kinds.h); status adds the
// placement, camera, key and selection queries after them, delete adds "all".
#include <iterator>
#include <vector>

#include "commands/dispatch_rules.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "engine/kinds.h"
#include "scene/object.h"

namespace {

// The kind rules of one request: the rows with a word, in the request's order.
std::vector<Rule<cEngine>> KindRules(int8_t cKindRow::*order, const char* cKindRow::*word,
                                     void (*run)(cEngine&, const Cmd&, int)) {
    const cKindRow* rows[kKindCount];
    int n = KindsInOrder(order, rows);
    std::vector<Rule<cEngine>> rules;
    for (int i = 0; i < n; i++)
        if (rows[i]->*word) rules.push_back({rows[i]->*word, run, int(rows[i]->kind)});
    return rules;
}

void RunNew(cEngine& e, const Cmd& a, int kind) { *a.answer = kKinds[kind].create(e, I(a.v[0]), I(a.v[1])); }

void RunDelete(cEngine& e, const Cmd& a, int kind) { *a.answer = kKinds[kind].remove(e, I(a.v[0])); }

void RunStatus(cEngine& e, const Cmd& a, int kind) { *a.answer = kKinds[kind].status(e, I(a.v[0])); }

// int() of a stored float of the object in slot int(value 0); 0 for an empty slot.
#define STATUS_VEC(word, field, c) \
    RULE(cEngine, word, if (cObject* p = x.objects.Get(I(a.v[0])))* a.answer = I(p->field.c))
#define STATUS_CAMERA(word, field, c) RULE(cEngine, word, *a.answer = I(x.field.c))

const Rule<cEngine> kStatusQueries[] = {
    STATUS_VEC("cObjPX", position, x),
    STATUS_VEC("cObjPY", position, y),
    STATUS_VEC("cObjPZ", position, z),
    STATUS_VEC("cObjRX", rotation, x),
    STATUS_VEC("cObjRY", rotation, y),
    STATUS_VEC("cObjRZ", rotation, z),
    STATUS_CAMERA("cCamPX", cameraPosition, x),
    STATUS_CAMERA("cCamPY", cameraPosition, y),
    STATUS_CAMERA("cCamPZ", cameraPosition, z),
    STATUS_CAMERA("cCamRX", cameraRotation, x),
    STATUS_CAMERA("cCamRY", cameraRotation, y),
    STATUS_CAMERA("cCamRZ", cameraRotation, z),
    RULE(cEngine, "keystate", *a.answer = I(a.v[0]) == x.lastKey ? 1 : 0),
    RULE(cEngine, "selection", *a.answer = x.AnswerSelection()),
};

const Rule<cEngine> kDeleteAll = RULE(cEngine, "all", x.Cleanup(); *a.answer = 1);

RuleTable<cEngine> Of(const std::vector<Rule<cEngine>>& rules) { return {rules.data(), rules.size()}; }

}  // namespace

RuleTable<cEngine> NewRules() {
    static const std::vector<Rule<cEngine>> rules =
        KindRules(&cKindRow::newOrder, &cKindRow::newWord, RunNew);
    return Of(rules);
}

RuleTable<cEngine> DeleteRules() {
    static const std::vector<Rule<cEngine>> rules = [] {
        std::vector<Rule<cEngine>> r = KindRules(&cKindRow::deleteOrder, &cKindRow::deleteWord, RunDelete);
        r.push_back(kDeleteAll);
        return r;
    }();
    return Of(rules);
}

RuleTable<cEngine> StatusRules() {
    static const std::vector<Rule<cEngine>> rules = [] {
        std::vector<Rule<cEngine>> r = KindRules(&cKindRow::statusOrder, &cKindRow::statusWord, RunStatus);
        r.insert(r.end(), std::begin(kStatusQueries), std::end(kStatusQueries));
        return r;
    }();
    return Of(rules);
}

// Load: the file kind decides what is made; no file at all is not recognised.
int Load(cEngine& e, const Cmd& a) {
    if (a.v[4] != 0) return 1;  // a name cut to fit the record is not looked up
    switch (ProbeFileKind(e.resourceDir, a.word)) {
        case kFileModel: *a.answer = e.LoadObject(a.word); return 0;
        case kFileImage: *a.answer = int16_t(e.LoadTexture(a.word, 10497 /* GL_REPEAT */, 0, 0)); return 0;
        case kFileVertexProgram:
        case kFileFragmentProgram: *a.answer = e.LoadProgram(a.word); return 0;
        default: return 1;
    }
}
