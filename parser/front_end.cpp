// Front end of the script language: input set-up, node pool and the grammar's helpers.
//
// Nodes come from blocks owned by the front end, so a tree of any shape (and the nodes of
// function bodies and return expressions, which the tree does not keep) is freed at once
// by Reset, without walking it.  The flex scanner is created for one input and destroyed
// at its end.
#include "parser/front_end.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "script_parser.h"

// From the generated scanner (script.l).
void* CreateScriptScanner(ScriptFrontEnd* frontEnd, FILE* file, const char* text, int length);
void DestroyScriptScanner(void* scanner);
int msclex(MSCSTYPE* value, MSCLTYPE* location, void* scanner);

// Reset also runs here, so destroying the front end closes any open input and scanner and frees
// every node block.
ScriptFrontEnd::~ScriptFrontEnd() { Reset(); }

// Returns the front end to its state before any input. All node blocks go at once, so every
// pointer into an earlier tree, including scriptProgram's, is invalid afterwards.
void ScriptFrontEnd::Reset() {
    EndInput();
    FreeNodes();
    symbols.Clear();
    scriptProgram = nullptr;
    currentFunction = nullptr;
    scriptErrorCount = 0;
    scriptLine = 1;
    result = kParseNoInput;
    messages.clear();
    stopped = tooLarge = ending = atCarriageReturn = false;
    carriageReturnLine = 0;
    byteOrderMark = false;
    nestingLine = 0;
    refusedArray.clear();
    refusedArraySize = 0;
    treeBytes = 0;
    scannedBytes = 0;
}

// blockSize drops to 0, so the next NewNode starts again with a block of 256.
void ScriptFrontEnd::FreeNodes() {
    for (TreeNode* block : nodeBlocks) delete[] block;
    nodeBlocks.clear();
    blockSize = 0;
    nodesUsed = 0;
}

namespace {

// Looks for the three bytes of a byte order mark at the start; shorter input never matches.
bool StartsWithByteOrderMark(const char* bytes, size_t length) {
    return length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
}

}  // namespace

// The front end owns `file` from here on: EndInput or the failure path below closes it.
bool ScriptFrontEnd::BeginInput(FILE* file, const char* text, size_t length) {
    Reset();
    // The scanner copies a text; flex counts buffer sizes in int. No text is an empty one.
    if (!text) length = 0;
    // Only a text can be checked here. For a file, text is null and length 0, so this answers
    // false and ReadScriptInput checks the first chunk read.
    byteOrderMark = StartsWithByteOrderMark(text, length);
    // Caps the length two below INT32_MAX so the int count passed to the scanner cannot overflow;
    // longer text is cut.
    if (length > static_cast<size_t>(INT32_MAX) - 2) length = static_cast<size_t>(INT32_MAX) - 2;
    scanner = CreateScriptScanner(this, file, text ? text : "", static_cast<int>(length));
    input = file;
    if (!scanner) {
        EndOfScriptInput();
        return false;
    }
    return true;
}

// Both handles are nulled, so a second call does nothing more.
void ScriptFrontEnd::EndInput() {
    if (scanner) {
        DestroyScriptScanner(scanner);
        scanner = nullptr;
    }
    EndOfScriptInput();
}

int ScriptFrontEnd::EndOfScriptInput() {
    if (input) {
        fclose(input);
        input = nullptr;
    }
    return 1;
}

// Polled at each refill of the scanner's buffer. A raised stop sets `ending` so nothing the
// cut-off input reveals is reported, and ParseScript turns the result into kParseStopped.
int ScriptFrontEnd::ReadScriptInput(char* buffer, int room, ptrdiff_t carried) {
    if (stopCheck && stopCheck()) {
        stopped = ending = true;
        return 0;
    }
    if (!input) return 0;
    // Asks for at least kScriptReadBytes, or twice the bytes carried over from the previous
    // buffer, capped at `room`. With 40000 carried, it asks for the larger of kScriptReadBytes and
    // 80000.
    const size_t want = std::min<size_t>(size_t(room), std::max<size_t>(kScriptReadBytes, 2 * size_t(carried)));
    size_t n;
    errno = 0;
    // Only an interrupted read is retried; errno is cleared before each try so a stale value
    // cannot pass as EINTR. Any other failure answers -1.
    while ((n = fread(buffer, 1, want, input)) == 0 && ferror(input)) {
        if (errno != EINTR) return -1;
        errno = 0;
        clearerr(input);
    }
    if (scannedBytes == 0) byteOrderMark = StartsWithByteOrderMark(buffer, n);
    scannedBytes += uint64_t(carried) + n;
    return int(n);
}

// A stop outranks an exceeded tree budget. An exhausted result without tooLarge comes from the
// parser's own stacks, and nestingLine keeps where that happened.
int ScriptFrontEnd::ParseScript() {
    scriptErrorCount = 0;
    scriptLine = 1;
    currentFunction = nullptr;
    result = mscparse(this, scanner);
    if (stopped)
        result = kParseStopped;
    else if (tooLarge)
        result = kParseExhausted;
    else if (result == kParseExhausted)  // the grammar's stacks were full
        nestingLine = scriptLine;
    // A rejected parse leaves no program, though its nodes stay allocated until Reset.
    if (result != kParseAccepted) scriptProgram = nullptr;
    currentFunction = nullptr;
    EndInput();
    return result;
}

// A missing path or a failed open still calls Reset, so an earlier tree is gone either way.
int ScriptFrontEnd::ParseFile(const char* path) {
    FILE* file = path ? fopen(path, "r") : nullptr;
    if (!file) {
        Reset();
        return result = kParseNoInput;
    }
    return ParseStream(file);
}

int ScriptFrontEnd::ParseStream(FILE* file) {
    if (!file) {
        Reset();
        return result = kParseNoInput;
    }
    if (!BeginInput(file, nullptr, 0)) return result = kParseNoInput;
    return ParseScript();
}

int ScriptFrontEnd::ParseText(const char* text, size_t length) {
    if (!BeginInput(nullptr, text, length)) return result = kParseNoInput;
    return ParseScript();
}

void ScriptFrontEnd::StartScan(const char* text, size_t length) { BeginInput(nullptr, text, length); }

// Scans one token without the parser; the location is discarded. At token 0 the input is closed,
// and later calls answer 0 because scanner is null.
int ScriptFrontEnd::ScanToken(TokenValue* value) {
    if (!scanner) return 0;
    MSCLTYPE location;
    int token = msclex(reinterpret_cast<MSCSTYPE*>(value), &location, scanner);
    if (token == 0) EndInput();
    return token;
}

void ScriptFrontEnd::StopScan() { EndInput(); }

TreeNode* ScriptFrontEnd::NewNode(int32_t kind, TreeNode* c0, TreeNode* c1, TreeNode* c2, TreeNode* c3,
                                  TreeNode* c4) {
    // Blocks grow 256, 512 and so on up to 16384, then stay at 16384. Blocks are never
    // reallocated, so node pointers stay valid until FreeNodes.
    if (nodesUsed == blockSize) {
        blockSize = blockSize == 0 ? 256 : blockSize < 16384 ? blockSize * 2 : blockSize;
        nodeBlocks.push_back(new TreeNode[blockSize]);
        nodesUsed = 0;
    }
    TreeNode* node = &nodeBlocks.back()[nodesUsed++];
    CountTreeBytes(sizeof(TreeNode));
    node->kind = kind;
    node->child[0] = c0;
    node->child[1] = c1;
    node->child[2] = c2;
    node->child[3] = c3;
    node->child[4] = c4;
    return node;
}

TreeNode* ScriptFrontEnd::NewNamed(int32_t kind, Symbol* symbol, TreeNode* c0, TreeNode* c1, TreeNode* c2,
                                   TreeNode* c3, TreeNode* c4) {
    TreeNode* node = NewNode(kind, c0, c1, c2, c3, c4);
    node->symbol = symbol;
    return node;
}

TreeNode* ScriptFrontEnd::NewNumber(float value) {
    TreeNode* node = NewNode(kNodeNumber);
    node->val = value;
    return node;
}

// Takes ownership of `text`: it is freed when the name already exists in this scope, otherwise
// kept as the new symbol's name.
Symbol* ScriptFrontEnd::Identifier(char* text) {
    if (Symbol* found = symbols.Find(text, currentFunction)) {
        free(text);
        return found;
    }
    Symbol* symbol = new Symbol(text, kSymbolVariable, scriptLine, 0.0f);
    symbol->scope = currentFunction;
    symbols.Add(symbol);  // cannot be refused: Find answered null for this name and scope
    // The symbol, its name and its entry in the table's index.
    CountTreeBytes(sizeof(Symbol) + strlen(text) + 1 + 64);
    return symbol;
}

void ScriptFrontEnd::CountTreeBytes(size_t bytes) {
    treeBytes += bytes;
    // Reports only the first time the budget is passed, then sets `ending`, so every later report
    // is dropped.
    if (treeBytes > kMaxTreeBytes && !tooLarge) {
        ReportParseError("memory exhausted");
        tooLarge = ending = true;
    }
}

// Identifiers created after this belong to `function` until currentFunction changes.
void ScriptFrontEnd::BeginFunction(Symbol* function) {
    currentFunction = function;
    function->kind = kSymbolFunction;
}

// Outside a function, a parameter is dropped.
void ScriptFrontEnd::AddParameter(Symbol* parameter) {
    if (currentFunction) currentFunction->params.push_back(parameter);
}

// Only the first refused array, and only before the parse is ending, is remembered. The report
// itself is still attempted and dropped once `ending` is set.
void ScriptFrontEnd::DeclareArray(Symbol* array, float size) {
    const int32_t n = ScriptInteger(size);
    if (array->MakeArray(n)) return;
    if (refusedArray.empty() && !ending) {
        refusedArray = array->name;
        refusedArraySize = n;
    }
    ReportParseError("memory exhausted");
}

void ScriptFrontEnd::ReportParseError(const char* message) {
    // Keeps the first line whose error arose at a carriage return.
    if (atCarriageReturn && !ending && !carriageReturnLine) carriageReturnLine = scriptLine;
    ReportParseError(message, scriptLine);
}

// Once the parse must end, what the forced end of the input reveals is not reported.
void ScriptFrontEnd::ReportParseError(const std::string& message, int32_t line) {
    if (ending) return;
    ++scriptErrorCount;
    std::string text = "Script error\nline " + std::to_string(line) + ": " + message + "\n";
    messages += text;
    if (echo) {
        fputs(text.c_str(), stdout);
        fflush(stdout);
    }
}

// The list nests to the right: f(a, b, c) is ArgPair(a, ArgPair(b, c)), counted as 1 plus one per
// ArgPair, 3 in all. A null or empty list counts 0. call->symbol must be set.
void ScriptFrontEnd::CheckCallArity(const TreeNode* call, int32_t line) {
    const TreeNode* list = call->child[0];
    size_t count = 0;
    if (list && list->kind != kNodeEmpty) {
        count = 1;
        for (const TreeNode* n = list; n && n->kind == kNodeArgPair; n = n->child[1]) ++count;
    }
    const size_t expected = call->symbol->params.size();
    if (count != expected)
        ReportParseError("argument count of " + std::string(call->symbol->name) + ": " + std::to_string(count) +
                             " given, " + std::to_string(expected) + " expected",
                         line);
}
