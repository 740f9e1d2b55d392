// Evaluator: one switch on the node kind, run on the script task.
//
// Runs on the script task only: reads and writes the tree's values and the
// symbols, and reaches the engine solely through CommandRing::Post. Common
// leaves (numbers, plain variables) are evaluated inline by Value(); sequences
// are flattened into a local list instead of recursing once per statement.
#include "parser/evaluator.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/clock.h"
#include "parser/command_ring.h"
#include "parser/tree.h"

int scriptActive = 0;
void (*scriptExitHook)() = nullptr;

// Forced inline where the compiler optimises; unoptimised, every forced copy
// would keep its own locals in Execute's frame (tens of kilobytes a level).
#ifdef __OPTIMIZE__
#define MORVANE_INLINE inline __attribute__((always_inline))
#else
#define MORVANE_INLINE inline
#endif

namespace {

CommandRing* ring = nullptr;  // ring of the current run
int depth = 0;                // Execute frames on the stack
const TreeNode* runProgram = nullptr;  // root of the current run

const int64_t programStartMs = NowMilliseconds();

// Stop requested by the render thread: the run unwinds.
inline bool StopSeen() {
    if (ring && ring->stop.Raised()) {
        scriptActive = 0;
        return true;
    }
    return false;
}

// A plain variable (no array storage), read or written without an index.
inline bool Scalar(const TreeNode* n) { return n->symbol && !n->symbol->data; }

// A number or a plain variable read: its value without a call. (No helper
// here takes the address of a local: Execute's frame, into which they are
// inlined, stays small enough for the script task's stack per nesting level.)
MORVANE_INLINE bool IsLeaf(const TreeNode* n) {
    return n->kind == kNodeNumber || ((n->kind == kNodeRead || n->kind == kNodeLvalue) && Scalar(n));
}
MORVANE_INLINE float LeafValue(TreeNode* n) {
    if (n->kind == kNodeNumber) return n->val;
    return n->val = n->symbol->value;
}

// A comparison or arithmetic node (kinds 38..48 but "=") on its operands'
// values: comparisons answer 1 or 0 (with a NaN only "!=" is 1), "/" by 0 is
// the IEEE result.
MORVANE_INLINE float BinaryValue(int32_t kind, float a, float b) {
    switch (kind) {
        case kNodeEqual: return a == b ? 1.0f : 0.0f;
        case kNodeNotEqual: return a != b ? 1.0f : 0.0f;
        case kNodeGreater: return a > b ? 1.0f : 0.0f;
        case kNodeLess: return a < b ? 1.0f : 0.0f;
        case kNodeGreaterEqual: return a >= b ? 1.0f : 0.0f;
        case kNodeLessEqual: return a <= b ? 1.0f : 0.0f;
        case kNodeAdd: return a + b;
        case kNodeSub: return a - b;
        case kNodeMul: return a * b;
        default: return a / b;
    }
}

// A binary node of two leaves, inline.
MORVANE_INLINE bool IsLeafBinary(const TreeNode* n) {
    return scriptActive && IsLeaf(n->child[0]) && IsLeaf(n->child[1]);
}
template <int32_t kKind>
MORVANE_INLINE float LeafBinary(TreeNode* n) {
    const float a = LeafValue(n->child[0]);
    const float b = LeafValue(n->child[1]);
    return n->val = BinaryValue(kKind, a, b);
}

// Value of a child: leaves, and arithmetic or comparisons of two leaves,
// inline (one case per kind, so each folds to its own operation); the rest
// via Execute.
MORVANE_INLINE float Value(TreeNode* n) {
    switch (n->kind) {
        case kNodeNumber: return n->val;
        case kNodeRead:
        case kNodeLvalue:
            if (Scalar(n)) return n->val = n->symbol->value;
            break;
#define MORVANE_LEAF_BINARY(k)                        \
    case k:                                           \
        if (IsLeafBinary(n)) return LeafBinary<k>(n); \
        break;
            MORVANE_LEAF_BINARY(kNodeEqual)
            MORVANE_LEAF_BINARY(kNodeNotEqual)
            MORVANE_LEAF_BINARY(kNodeGreater)
            MORVANE_LEAF_BINARY(kNodeLess)
            MORVANE_LEAF_BINARY(kNodeGreaterEqual)
            MORVANE_LEAF_BINARY(kNodeLessEqual)
            MORVANE_LEAF_BINARY(kNodeAdd)
            MORVANE_LEAF_BINARY(kNodeSub)
            MORVANE_LEAF_BINARY(kNodeMul)
            MORVANE_LEAF_BINARY(kNodeDiv)
#undef MORVANE_LEAF_BINARY
        default: break;
    }
    return Execute(n);
}

// integer(a) remainder integer(b); a zero divisor and -2147483648 % -1 are fatal.
float Remainder(const TreeNode* at, float a, float b) {
    int32_t x = ScriptInteger(a), y = ScriptInteger(b);
    if (y == 0) ScriptFatal("Execute", "(int)child[1]->val != 0", at);
    if (x == INT32_MIN && y == -1)
        ScriptFatal("Execute", "!((int)child[0]->val == INT_MIN && (int)child[1]->val == -1)", at);
    return float(x % y);
}

// The new value of a compound assignment (kinds 56..59, 62); "/=" by 0 is fatal
// (a NaN divisor passes).
inline bool IsCompound(int32_t kind) {
    return (kind >= kNodeAddTo && kind <= kNodeMulBy) || kind == kNodeRemFrom;
}
inline float CompoundValue(const TreeNode* at, float current, float operand) {
    switch (at->kind) {
        case kNodeAddTo: return current + operand;
        case kNodeSubFrom: return current - operand;
        case kNodeMulBy: return current * operand;
        case kNodeDivBy:
            if (operand == 0.0f) ScriptFatal("Execute", "child[1]->val", at);
            return current / operand;
        default: return Remainder(at, current, operand);
    }
}

// A statement or expression run for its effect: assignments, compound
// assignments and increments of a plain variable inline, the rest via Execute.
MORVANE_INLINE void Simple(TreeNode* n) {
    if (!scriptActive) return;
    TreeNode* e = n->kind == kNodeExpression ? n->child[0] : n;
    if (e->kind == kNodeAssign && Scalar(e->child[0])) {
        float v = Value(e->child[1]);
        if (!scriptActive) return;
        e->child[0]->symbol->value = e->val = v;
        return;
    }
    if (IsCompound(e->kind) && Scalar(e->child[0])) {
        Symbol* s = e->child[0]->symbol;
        e->child[0]->val = s->value;
        float operand = Value(e->child[1]);
        if (!scriptActive) return;
        s->value = e->val = CompoundValue(e, e->child[0]->val, operand);
        return;
    }
    if ((e->kind == kNodeIncrement || e->kind == kNodeDecrement) && Scalar(e->child[0])) {
        Symbol* s = e->child[0]->symbol;
        e->child[0]->val = s->value;
        s->value = e->val = s->value + (e->kind == kNodeIncrement ? 1.0f : -1.0f);
        return;
    }
    Execute(n);
}

void ExecuteSequence(TreeNode* node);
float ExecuteChain(TreeNode* node);

// Execute's frame, counted without the call where a statement is run inline.
static_assert(kMaxEvalDepth == 10000, "the depth diagnostic names the limit");
struct DepthGuard {
    MORVANE_INLINE explicit DepthGuard(const TreeNode* at) {
        if (++depth > kMaxEvalDepth) ScriptFatal("Execute", "nesting depth <= 10000", at);
    }
    MORVANE_INLINE ~DepthGuard() { --depth; }
};

// Statement lists of up to this many statements run inline.
constexpr int kInlineBlock = 4;

// A loop or branch body: a short statement list runs here as Execute would
// run it (one counted frame, the statements in order, each after a check of
// scriptActive), everything else as Simple does. The list grows to the left:
// statement i is found by walking down from the list's head again.
MORVANE_INLINE void Effect(TreeNode* n) {
    if (n->kind != kNodeSequence) return Simple(n);
    if (!scriptActive) return;
    int count = 0;
    TreeNode* head = n;
    for (; head->kind == kNodeSequence; head = head->child[0]) {
        if (count == kInlineBlock || !head->child[0]) return (void)Execute(n);
        ++count;
    }
    DepthGuard guard(n);
    if (head->kind != kNodeEmpty) Execute(head);
    while (count-- > 0) {
        if (!scriptActive) return;
        TreeNode* list = n;
        for (int i = 0; i < count; ++i) list = list->child[0];
        if (TreeNode* s = list->child[1]) Simple(s);
    }
}

inline bool Truth(float v) { return v != 0.0f; }  // NaN counts as true

// integer(low) + rand() remainder (integer(high) - integer(low) + 1), the
// span counted in 64 bits; a zero span and a result outside 32 bits are fatal.
float RandomBetween(const TreeNode* at, float lowValue, float highValue) {
    int64_t low = ScriptInteger(lowValue), high = ScriptInteger(highValue);
    int64_t span = high - low + 1;
    if (span == 0) ScriptFatal("Execute", "(int)high - (int)low + 1 != 0", at);
    if (span < INT32_MIN) ScriptFatal("Execute", "(int)high - (int)low + 1 fits in 32 bits", at);
    // A span past rand()'s range (up to 2^32 between two 32-bit bounds) draws 62 bits.
    int64_t r = span > RAND_MAX ? (int64_t(std::rand()) << 31) | std::rand() : std::rand();
    int64_t result = low + r % span;
    if (result > INT32_MAX || result < INT32_MIN)
        ScriptFatal("Execute", "(int)low + rand() % span fits in 32 bits", at);
    return float(result);
}

// Element index of an array access, checked against the array's size. An
// increment evaluates its index twice, so nested ones run in exponential time
// without a loop: the stop is looked for here too.
int32_t ElementIndex(TreeNode* node, const char* function) {
    StopSeen();
    float index = Execute(node->child[0]);
    if (!(index >= 0 && index < float(node->symbol->arrsize)))
        ScriptFatal(function, "child[0]->val >= 0 && child[0]->val < symbol->arrsize", node);
    return ScriptInteger(index);
}

// Variable or element read (kinds 49 and 53). An array named without an index
// reads the symbol's plain value, as a store to it writes there.
float ReadValue(TreeNode* node) {
    Symbol* s = node->symbol;
    if (!s) return 0.0f;
    if (!s->data || !node->child[0]) return s->value;
    return s->data[ElementIndex(node, "Execute")];
}

// A scene statement or a request as one record posted to the ring.
float PostCommand(TreeNode* node, uint8_t kind, bool request) {
    ScriptCommand record;
    if (request) {
        record.args[0] = node->child[0] ? Execute(node->child[0]) : -1.0f;
        if (node->kind == kNodeNew && node->child[1]) record.args[1] = Execute(node->child[1]);
    } else {
        for (int i = 0; i < 5; i++)
            if (node->child[i]) record.args[i] = Execute(node->child[i]);
    }
    if (!scriptActive) return 0.0f;
    record.SetName(node->symbol ? node->symbol->name : nullptr);
    // A load name longer than the record holds is no file's name: the record
    // says so rather than naming whatever file its cut would name.
    if (node->kind == kNodeLoad && node->symbol && std::strlen(node->symbol->name) >= kCommandWordSize)
        record.args[4] = 1.0f;
    record.kind.store(kind, std::memory_order_relaxed);
    int32_t answer = ring ? ring->Post(record, request) : 0;
    StopSeen();
    return request ? float(answer) : 0.0f;
}

uint8_t CommandKindOf(int32_t nodeKind) {
    switch (nodeKind) {
        case kNodeScene: return kCmdScene;
        case kNodeObject: return kCmdObject;
        case kNodeTexgfx: return kCmdTexgfx;
        case kNodeWater: return kCmdWater;
        case kNodeParticle: return kCmdParticle;
        case kNodeFlare: return kCmdFlare;
        case kNodeLight: return kCmdLight;
        case kNodeSkybox: return kCmdSkybox;
        case kNodeFramer: return kCmdFramer;
        case kNodeDeform: return kCmdDeform;
        case kNodeRadio: return kCmdRadio;
        case kNodeBloom: return kCmdBloom;
        case kNodeBlur: return kCmdBlur;
        case kNodeShadow: return kCmdShadow;
        case kNodeCSG: return kCmdCSG;
        case kNodeFluide: return kCmdFluide;
        case kNodeGlow: return kCmdGlow;
        case kNodeLoad: return kCmdLoad;
        case kNodeDelete: return kCmdDelete;
        case kNodeNew: return kCmdNew;
        case kNodeStatus: return kCmdStatus;
        default: return kCmdFree;
    }
}

// Operations that evaluate c0, then c1, and combine the two: comparisons,
// arithmetic, "%", "&&" and "||".
MORVANE_INLINE bool IsBinary(int32_t kind) {
    return (kind >= kNodeEqual && kind <= kNodeLessEqual) || (kind >= kNodeAdd && kind <= kNodeDiv) ||
           kind == kNodeRemainder || kind == kNodeAnd || kind == kNodeOr;
}

float Combine(const TreeNode* op, float a, float b) {
    const int32_t kind = op->kind;
    switch (kind) {
        case kNodeRemainder: return Remainder(op, a, b);
        case kNodeAnd: return ScriptInteger(a) != 0 && ScriptInteger(b) != 0 ? 1.0f : 0.0f;
        case kNodeOr: return ScriptInteger(a) != 0 || ScriptInteger(b) != 0 ? 1.0f : 0.0f;
        default: return BinaryValue(kind, a, b);
    }
}

// A chain that grows to the left, as statement lists and chains of binary
// operations do: its links are the nodes down child[0] from `top` for which
// `isLink` holds. `first` gets the node below the deepest link (null past a
// missing child), then `link` each link from the deepest up to `top`, while it
// answers true; the walk answers whether every link was visited.
template <class IsLink, class First, class Link>
MORVANE_INLINE bool WalkLeftChain(TreeNode* top, IsLink isLink, First first, Link link) {
    TreeNode* local[32];
    std::vector<TreeNode*> spill;
    int n = 0;
    TreeNode* end = top;
    for (; end && isLink(end); end = end->child[0]) {
        if (n < 32)
            local[n++] = end;
        else
            spill.push_back(end);
    }
    first(end);
    for (size_t i = spill.size(); i-- > 0;)
        if (!link(spill[i])) return false;
    while (n-- > 0)
        if (!link(local[n])) return false;
    return true;
}

// A chain of binary operations ("a + b - c * d < e ..."), which the parser
// builds as deep as it is long: its first operand, then the operations
// upwards in the order a recursive evaluation would take, each node keeping
// its value. Only the right operands recurse, as deep as they nest.
__attribute__((noinline)) float ExecuteChain(TreeNode* node) {
    float v = 0.0f;
    const bool whole = WalkLeftChain(
        node, [](TreeNode* n) { return IsBinary(n->kind); }, [&v](TreeNode* first) { v = Value(first); },
        [&v](TreeNode* op) {
            const float right = Value(op->child[1]);
            if (!scriptActive) return false;
            v = op->val = Combine(op, v, right);
            return true;
        });
    return whole ? v : node->val = 0.0f;
}

// A statement list: the statements (child[1] of each link) in source order,
// after the list's end (normally an empty node).
__attribute__((noinline)) void ExecuteSequence(TreeNode* node) {
    WalkLeftChain(
        node, [](TreeNode* n) { return n->kind == kNodeSequence; },
        [](TreeNode* end) {
            if (end && end->kind != kNodeEmpty) Execute(end);
        },
        [](TreeNode* list) {
            if (!scriptActive) return false;
            if (TreeNode* s = list->child[1]) Simple(s);
            return true;
        });
}

// The line of the innermost statement of the tree at `root` that holds `node`
// (0 when none does): a walk of the whole tree, done only when a run fails.
int32_t StatementLine(const TreeNode* root, const TreeNode* node) {
    std::vector<std::pair<const TreeNode*, int32_t>> pending;
    if (root) pending.push_back({root, root->line});
    while (!pending.empty()) {
        auto [n, line] = pending.back();
        pending.pop_back();
        if (n->line) line = n->line;
        if (n == node) return line;
        for (const TreeNode* child : n->child)
            if (child) pending.push_back({child, line});
    }
    return 0;
}

}  // namespace

int64_t ScriptMilliseconds() { return NowMilliseconds() - programStartMs; }

void ScriptFatal(const char* function, const char* condition, const TreeNode* at) {
    std::fprintf(stderr, "parser/tree: %s: Assertion `%s' failed.\n", function, condition);
    if (int32_t line = at ? StatementLine(runProgram, at) : 0) std::fprintf(stderr, "at script line %d\n", int(line));
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

void RunScript(TreeNode* program, CommandRing* commandRing) {
    ring = commandRing;
    runProgram = program;
    depth = 0;
    scriptActive = 1;
    if (program) Execute(program);
    scriptActive = 0;
    ring = nullptr;
}

void AssignValue(TreeNode* lvalue, float v) {
    Symbol* s = lvalue->symbol;
    if (!s) return;
    if (s->data && lvalue->child[0])
        s->data[ElementIndex(lvalue, "AssignValue")] = v;
    else
        s->value = v;
}

float Execute(TreeNode* node) {
    if (!scriptActive) return node->val = 0.0f;
    DepthGuard guard(node);
    TreeNode** c = node->child;
    float v;
    switch (node->kind) {
        case kNodeSequence: ExecuteSequence(node); return node->val;
        case kNodeEmpty:
        case kNodeError:
        case kNodeNumber: return node->val;
        case kNodeExpression: Effect(c[0]); return node->val;
        case kNodePrint:
            if (c[0]) Execute(c[0]);
            return node->val;
        case kNodeCall:
            if (c[0]) Execute(c[0]);
            return node->val = 0.0f;  // function bodies do not run
        case kNodeArgPair:
            Execute(c[0]);
            Execute(c[1]);
            return node->val;
        case kNodeWhile:
            while (Truth(Value(c[0]))) {
                Effect(c[1]);
                if (StopSeen()) break;
            }
            return node->val;
        case kNodeIf:
            if (Truth(Value(c[0]))) Effect(c[1]);
            return node->val;
        case kNodeIfElse:
            if (Truth(Value(c[0])))
                Effect(c[1]);
            else
                Effect(c[2]);
            return node->val;
        case kNodeFor:
            Effect(c[0]);
            while (Truth(Value(c[1]))) {
                Effect(c[3]);
                Effect(c[2]);
                if (StopSeen()) break;
            }
            return node->val;
        case kNodeSleep: {
            // The count's integer: milliseconds, or microseconds when negative;
            // NaN is no count and returns at once.
            const float value = Value(c[0]);
            const int32_t count = value == value ? ScriptInteger(value) : 0;
            if (!scriptActive) return node->val;
            if (ring ? !ring->stop.Sleep(count) : (SleepMilliseconds(count), false)) StopSeen();
            return node->val;
        }
        case kNodeObject:
        case kNodeDeform:
        case kNodeScene:
        case kNodeSkybox:
        case kNodeFlare:
        case kNodeLight:
        case kNodeWater:
        case kNodeBloom:
        case kNodeBlur:
        case kNodeShadow:
        case kNodeCSG:
        case kNodeGlow:
        case kNodeFluide:
        case kNodeFramer:
        case kNodeTexgfx:
        case kNodeParticle:
        case kNodeRadio: return node->val = PostCommand(node, CommandKindOf(node->kind), false);
        case kNodeLoad:
        case kNodeDelete:
        case kNodeNew:
        case kNodeStatus: return node->val = PostCommand(node, CommandKindOf(node->kind), true);
        case kNodeSin: return node->val = float(std::sin(double(Value(c[0]))));
        case kNodeCos: return node->val = float(std::cos(double(Value(c[0]))));
        case kNodeTan: return node->val = float(std::tan(double(Value(c[0]))));
        case kNodeAsin: return node->val = float(std::asin(double(Value(c[0]))));
        case kNodeAcos: return node->val = float(std::acos(double(Value(c[0]))));
        case kNodeAtan: return node->val = float(std::atan(double(Value(c[0]))));
        case kNodeSqrt: return node->val = std::sqrt(Value(c[0]));
        case kNodeRandom:
            if (c[0] && c[1]) {
                float low = Value(c[0]);
                float high = Value(c[1]);
                if (!scriptActive) return node->val = 0.0f;
                return node->val = RandomBetween(node, low, high);
            }
            return node->val = float(std::rand()) * 4.656612873077393e-10f;  // 2^-31
        // One case per kind: with a constant kind BinaryValue's switch folds away.
        // A left operand that is itself such an operation starts a chain, run
        // without recursion.
#define MORVANE_BINARY(k)                                        \
    case k:                                                      \
        if (IsBinary(c[0]->kind)) return ExecuteChain(node);     \
        v = Value(c[0]);                                         \
        return node->val = BinaryValue(k, v, Value(c[1]));
            MORVANE_BINARY(kNodeEqual)
            MORVANE_BINARY(kNodeNotEqual)
            MORVANE_BINARY(kNodeGreater)
            MORVANE_BINARY(kNodeLess)
            MORVANE_BINARY(kNodeGreaterEqual)
            MORVANE_BINARY(kNodeLessEqual)
            MORVANE_BINARY(kNodeAdd)
            MORVANE_BINARY(kNodeSub)
            MORVANE_BINARY(kNodeMul)
            MORVANE_BINARY(kNodeDiv)
#undef MORVANE_BINARY
        case kNodeAssign:
            v = Value(c[1]);
            if (!scriptActive) return node->val = 0.0f;
            AssignValue(c[0], v);
            return node->val = v;
        case kNodeRemainder: {
            if (IsBinary(c[0]->kind)) return ExecuteChain(node);
            v = Value(c[0]);
            float d = Value(c[1]);
            if (!scriptActive) return node->val = 0.0f;
            return node->val = Remainder(node, v, d);
        }
        case kNodeRead:
        case kNodeLvalue: return node->val = ReadValue(node);
        case kNodeNegate: return node->val = -Value(c[0]);
        case kNodeTime: return node->val = float(ScriptMilliseconds());
        case kNodeIncrement:
        case kNodeDecrement:
            v = Execute(c[0]) + (node->kind == kNodeIncrement ? 1.0f : -1.0f);
            if (!scriptActive) return node->val = 0.0f;
            AssignValue(c[0], v);
            return node->val = v;
        case kNodeAddTo:
        case kNodeSubFrom:
        case kNodeMulBy:
        case kNodeDivBy:
        case kNodeRemFrom: {
            float current = Execute(c[0]);
            float operand = Value(c[1]);
            if (!scriptActive) return node->val = 0.0f;
            v = CompoundValue(node, current, operand);
            AssignValue(c[0], v);
            return node->val = v;
        }
        case kNodeInt: return node->val = float(ScriptInteger(Value(c[0])));
        case kNodeAnd:
        case kNodeOr: {
            if (IsBinary(c[0]->kind)) return ExecuteChain(node);
            // Both operands are always evaluated, the left one first.
            bool left = ScriptInteger(Value(c[0])) != 0;
            bool right = ScriptInteger(Value(c[1])) != 0;
            bool result = node->kind == kNodeAnd ? (left && right) : (left || right);
            return node->val = result ? 1.0f : 0.0f;
        }
        case kNodeNot: return node->val = ScriptInteger(Value(c[0])) == 0 ? 1.0f : 0.0f;
        case kNodeExit:
            if (scriptExitHook) {  // the program ends the process: the run unwinds as for a stop
                scriptExitHook();
                scriptActive = 0;
                return node->val = 0.0f;
            }
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(0);
        default: return node->val;
    }
}

bool cScriptTask::Start(TreeNode* tree, CommandRing* commandRing) {
    if (started) return false;
    program = tree;
    ring = commandRing;
    ended.store(false, std::memory_order_relaxed);
    pthread_attr_t attr;
    startError = pthread_attr_init(&attr);
    if (startError != 0) return false;
    startError = pthread_attr_setstacksize(&attr, kScriptStackBytes);
    if (startError == 0) startError = pthread_create(&thread, &attr, &cScriptTask::Main, this);
    pthread_attr_destroy(&attr);
    started = startError == 0;
    return started;
}

void* cScriptTask::Main(void* self) {
    cScriptTask* t = static_cast<cScriptTask*>(self);
    RunScript(t->program, t->ring);
    t->ended.store(true, std::memory_order_release);
    return nullptr;
}

void cScriptTask::Stop() {
    if (!started) return;
    ring->stop.Raise();
    pthread_join(thread, nullptr);
    started = false;
}
