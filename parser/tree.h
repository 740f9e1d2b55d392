// Syntax tree and symbols of the script language.
//
// The parser (script.y through front_end.h) builds one tree of TreeNode per script and
// one Symbol per distinct name and scope; the evaluator walks the tree and reads and
// writes the symbols' values and array elements.  Nothing here touches the engine or GL.
//
// TreeNode  kind      NodeKind below (the code is stable: scripts' trees and tests use it)
//           val       number literal for kNodeNumber; otherwise the node's last evaluated value
//                     (the parser sets it for numbers only, 0 elsewhere)
//           symbol    variable/array/function, or the command/class/query word or file base
//                     name of a command node; null for kinds that name no symbol
//           child[5]  operands and sub-statements in the order the table gives; unused and
//                     absent optional children are null
//
// Shapes (c0..c4 = child[0..4]):
//   kNodeSequence     c0 the statements before (a sequence or the empty list), c1 the last
//                     statement; a list of n statements is a chain of n sequence nodes that
//                     grows to the left (depth n) and ends in a kNodeEmpty node
//   kNodeEmpty        ";", empty list "{}", array declaration, empty argument list,
//                     function definition, return statement: no children
//   kNodeExpression   c0 the expression          kNodePrint  c0, or symbol (quoted form)
//   kNodeWhile        c0 cond, c1 body           kNodeIf     c0 cond, c1 then
//   kNodeIfElse       c0 cond, c1 then, c2 else  kNodeError  statement that ended an error
//   kNodeSleep        c0 duration
//   scene statements  (kNodeObject .. kNodeFramer, kNodeTexgfx .. kNodeRadio) symbol the
//                     command word; classes with a target: c0 target, c1..c4 the values;
//                     scene, skybox, radio: c0..c4 the values; skybox's quoted form has
//                     symbol = the quoted name and no child
//   kNodeLoad         symbol the file base name, c0 the extra value or null
//   kNodeDelete       symbol the class word, c0 value or null
//   kNodeNew          symbol the class word, c0 and c1 the values, each or both null
//   kNodeStatus       symbol the query word, c0 the value
//   kNodeSin..Sqrt    c0 the argument            kNodeRandom  none, or c0 low, c1 high
//   comparisons, arithmetic, "%", "&&", "||": c0 left, c1 right
//   kNodeAssign and compound assignments: c0 a kNodeLvalue node, c1 the value
//   kNodeRead / kNodeLvalue  symbol the variable, c0 the index or null
//   kNodeNumber       val the literal            kNodeNegate, kNodeNot, kNodeInt  c0 operand
//   kNodeTime, kNodeExit  no children
//   kNodeIncrement / kNodeDecrement  c0 a kNodeLvalue node (prefix and postfix alike)
//   kNodeFor          c0 init, c1 cond, c2 step, c3 body
//   kNodeArgPair      c0 the first argument, c1 the rest (another pair or the last argument)
//   kNodeCall         symbol the function, c0 the arguments (a pair, one expression, or a
//                     kNodeEmpty node)
//
// Depth: every level of nesting (brackets, prefix operators, blocks, bodies, calls,
// right-associative assignments, argument lists) takes at least one entry of the parser's
// stacks, which hold at most kMaxParseDepth, so nesting is bounded by it. Statement lists
// and left-associative operator chains ("a+b+c+...") are not: they make trees as deep as
// the script is long along child[0], and a walker iterates along them.
//
// Lines: every statement node keeps in `line` the script line of its first token (the
// evaluator names it in fatal errors); other nodes hold 0.
//
// Ownership: every TreeNode is owned by the ScriptFrontEnd that parsed it (front_end.h) and
// freed all at once by its Reset; Symbols are owned by the front end's SymbolTable.
#pragma once

#include <cstdint>
#include <vector>

struct Symbol;

// Most entries the parser's stacks grow to; one more is "memory exhausted".
enum { kMaxParseDepth = 10000 };

enum NodeKind : int32_t {
    kNodeSequence = 0,
    kNodeEmpty = 1,
    kNodeExpression = 2,
    kNodePrint = 3,
    kNodeWhile = 4,
    kNodeIf = 5,
    kNodeIfElse = 6,
    kNodeError = 7,
    kNodeSleep = 8,
    // scene statements, one kind per class
    kNodeObject = 9,
    kNodeDeform = 10,
    kNodeScene = 11,
    kNodeSkybox = 12,
    kNodeFlare = 13,
    kNodeLight = 14,
    kNodeWater = 15,
    kNodeBloom = 16,
    kNodeBlur = 17,
    kNodeShadow = 18,
    kNodeCSG = 19,
    kNodeGlow = 20,
    kNodeFluide = 21,
    kNodeFramer = 22,
    // requests
    kNodeLoad = 23,
    kNodeDelete = 24,
    kNodeNew = 25,
    // more scene statements
    kNodeTexgfx = 26,
    kNodeParticle = 27,
    kNodeRadio = 28,
    kNodeStatus = 29,
    // functions of one argument
    kNodeSin = 30,
    kNodeCos = 31,
    kNodeTan = 32,
    kNodeAsin = 33,
    kNodeAcos = 34,
    kNodeAtan = 35,
    kNodeSqrt = 36,
    kNodeRandom = 37,
    // comparisons
    kNodeEqual = 38,
    kNodeNotEqual = 39,
    kNodeGreater = 40,
    kNodeLess = 41,
    kNodeGreaterEqual = 42,
    kNodeLessEqual = 43,
    kNodeAssign = 44,
    kNodeAdd = 45,
    kNodeSub = 46,
    kNodeMul = 47,
    kNodeDiv = 48,
    kNodeRead = 49,
    kNodeNumber = 50,
    kNodeNegate = 51,
    kNodeTime = 52,
    kNodeLvalue = 53,
    kNodeIncrement = 54,
    kNodeDecrement = 55,
    kNodeAddTo = 56,
    kNodeSubFrom = 57,
    kNodeDivBy = 58,
    kNodeMulBy = 59,
    kNodeFor = 60,
    kNodeRemainder = 61,
    kNodeRemFrom = 62,
    kNodeInt = 63,
    kNodeAnd = 64,
    kNodeOr = 65,
    kNodeNot = 66,
    kNodeArgPair = 67,
    kNodeCall = 68,
    kNodeExit = 69,
    kNodeKindCount = 70
};

// One node of the syntax tree.
struct TreeNode {
    int32_t kind = kNodeEmpty;  // a NodeKind
    float val = 0.0f;           // literal (numbers) or last evaluated value
    Symbol* symbol = nullptr;
    int32_t line = 0;           // statements: script line of the first token; else 0
    TreeNode* child[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// Deletes the children of a node made with `new` (children first), iteratively, and clears
// its child pointers; the node itself belongs to its owner.  Trees built by the parser
// belong to their front end and are never passed here.
void DeleteTree(TreeNode* node);

enum SymbolKind : int32_t {
    kSymbolVariable = 0,
    kSymbolArray = 2,
    kSymbolFunction = 3,
};

// Largest array a script may declare; larger sizes are a parse error ("memory exhausted").
enum { kMaxArraySize = 1 << 24 };

// One named entity of the script: a variable, array, function, or a command, class, query
// word or file name.  Names are kept whole.
struct Symbol {
    char* name = nullptr;             // owned, zero-terminated
    float value = 0.0f;               // a variable's value
    int32_t kind = kSymbolVariable;   // a SymbolKind
    int32_t line = 0;                 // script line where the name was first met
    Symbol* next = nullptr;           // next symbol of the table, in creation order
    float* data = nullptr;            // array elements (owned, zeroed), null unless declared
    int32_t arrsize = 0;              // number of elements; data != null whenever kind is array
    std::vector<Symbol*> params;      // a function's parameters in source order (not owned)
    std::vector<int32_t> valueStack;  // starts as {0}; unused by the system
    Symbol* scope = nullptr;          // function whose parameters or body named it; null: global
    TreeNode* body = nullptr;         // always null (bodies are not kept); owned if set

    // Takes ownership of `ownedName` (malloc'ed); the scope is set by the caller.
    Symbol(char* ownedName, int32_t kind, int32_t line, float value);
    ~Symbol();
    Symbol(const Symbol&) = delete;
    Symbol& operator=(const Symbol&) = delete;

    // Gives the symbol n zeroed elements (replacing any earlier ones) and makes it an array;
    // answers false, changing nothing, when n is negative, above kMaxArraySize or cannot be
    // allocated.
    bool MakeArray(int32_t n);
    void SetValue(float v) { value = v; }
    float GetValue() const { return value; }
    void PushValue() { valueStack.push_back(0); }
    void PopValue() {
        if (!valueStack.empty()) valueStack.pop_back();
    }
};

// The script's integer conversion: truncation toward zero; NaN and values outside the
// 32-bit range give -2147483648.
inline int32_t ScriptInteger(float v) {
    if (!(v > -2147483649.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(v);
}
