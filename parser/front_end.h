// Front end of the script language: scanner (script.l) and LALR(1) parser (script.y).
//
// A ScriptFrontEnd parses one script at a time into a syntax tree (tree.h) and its symbol
// table (symbols.h) and owns both; every Parse call and Reset frees what the previous
// parse built, and the scanner's state lives only for the duration of one parse, so one
// object can parse any number of inputs.  Parse errors are printed to standard output as
// "Script error\nline %d: %s\n": "syntax error" and "memory exhausted" at the line being
// scanned, and for a call whose argument count differs from its function's parameters
// "argument count of NAME: N given, M expected" at the line of the call's name.  The front
// end does not touch the engine or GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "parser/symbols.h"
#include "parser/tree.h"

// One value slot of the scanner and the parser's value stack.
union TokenValue {
    char* text;      // after T_ID: a malloc'ed copy of the identifier (the parser takes it)
    float number;    // after T_NUM
    TreeNode* node;  // statements and expressions
    Symbol* symbol;  // identifier
};

// Answers of the Parse functions.
enum ParseResult : int32_t {
    kParseNoInput = -1,   // the file could not be opened (nothing printed)
    kParseAccepted = 0,   // the input was read to its end (errors may still have been counted)
    kParseGaveUp = 1,     // a syntax error left no state to resume from
    kParseExhausted = 2,  // the parser's stack or the tree's bound was reached ("memory exhausted")
    kParseStopped = 3,    // the stop check ended the parse (nothing printed)
};

// Most bytes of nodes and symbols one script may build; past it the parse ends with
// "memory exhausted".  A statement such as "x = 1;" takes 320 bytes.
constexpr size_t kMaxTreeBytes = size_t(256) << 20;

// The scanner reads a file in pieces of this many bytes (more while a token is longer).
enum { kScriptReadBytes = 8192 };

class ScriptFrontEnd {
public:
    TreeNode* scriptProgram = nullptr;  // root of the last parse; null before a parse or on give-up
    Symbol* currentFunction = nullptr;  // function being defined while parsing; scope of new names
    int32_t scriptErrorCount = 0;       // errors of the last parse; the script may run only at 0
    int32_t scriptLine = 1;             // line being scanned; printed in error messages
    int32_t result = kParseNoInput;     // ParseResult of the last parse
    SymbolTable symbols;                // every symbol of the last parse
    std::string messages;               // the error text printed by the last parse
    bool echo = true;                   // print errors to standard output (messages is kept anyway)
    // Asked before each read of a file or stream: true ends the parse at once, with no
    // message (kParseStopped). Kept across parses.
    bool (*stopCheck)() = nullptr;
    // Of the last parse:
    bool stopped = false;             // the stop check ended it
    bool tooLarge = false;            // its nodes and symbols passed kMaxTreeBytes
    int32_t carriageReturnLine = 0;   // line of the first syntax error at a carriage return; 0 none
    bool byteOrderMark = false;       // the input begins with a UTF-8 byte-order mark (a syntax error)
    int32_t nestingLine = 0;          // line where the parser's stack was full ("memory exhausted"); 0 none
    std::string refusedArray;         // the first array whose storage could not be had ("memory exhausted")
    int32_t refusedArraySize = 0;     // the size it asked for, as an integer
    size_t treeBytes = 0;             // bytes of the nodes and symbols built
    uint64_t scannedBytes = 0;        // bytes of a file the scanner examined, each time it did

    ScriptFrontEnd() = default;
    ~ScriptFrontEnd();
    ScriptFrontEnd(const ScriptFrontEnd&) = delete;
    ScriptFrontEnd& operator=(const ScriptFrontEnd&) = delete;

    // Parse the file at `path`, an open stream (closed at the end of the input, also on
    // failure), or a text of `length` bytes.  Each first resets the front end, then sets
    // scriptErrorCount to 0 and scriptLine to 1.  Answers and stores a ParseResult.
    int ParseFile(const char* path);
    int ParseStream(FILE* file);
    int ParseText(const char* text, size_t length);
    int ParseText(const std::string& text) { return ParseText(text.data(), text.size()); }
    // True when the last parse produced a tree that may run.
    bool Succeeded() const { return result == kParseAccepted && scriptErrorCount == 0; }
    // Frees the tree, the symbols and any scanner state; the front end is then as new.
    void Reset();

    // Token by token, without parsing (tests and tools): StartScan resets the front end and
    // scans `text`; ScanToken answers the next token code (0 at the end) and sets `value`
    // as the parser would see it (a T_ID text then belongs to the caller: free it).
    void StartScan(const char* text, size_t length);
    int ScanToken(TokenValue* value);
    void StopScan();

    // --- used by the grammar's actions ---
    TreeNode* NewNode(int32_t kind, TreeNode* c0 = nullptr, TreeNode* c1 = nullptr, TreeNode* c2 = nullptr,
                      TreeNode* c3 = nullptr, TreeNode* c4 = nullptr);
    TreeNode* NewNamed(int32_t kind, Symbol* symbol, TreeNode* c0 = nullptr, TreeNode* c1 = nullptr,
                       TreeNode* c2 = nullptr, TreeNode* c3 = nullptr, TreeNode* c4 = nullptr);
    TreeNode* NewNumber(float value);
    // The symbol of an identifier in the current scope, made when new; takes `text`.
    Symbol* Identifier(char* text);
    void BeginFunction(Symbol* function);
    void AddParameter(Symbol* parameter);
    void EndFunction() { currentFunction = nullptr; }
    // Gives the symbol its array storage; a size that cannot be had is "memory exhausted".
    void DeclareArray(Symbol* array, float size);
    // Counts an error and prints it with the line being scanned, or with `line`.
    void ReportParseError(const char* message);
    void ReportParseError(const std::string& message, int32_t line);
    // Reports a call whose argument count is not its function's parameter count; `line`
    // is the line of the call's name.
    void CheckCallArity(const TreeNode* call, int32_t line);
    // The scanner's end-of-input hook: closes the input file; answers 1 (no more input).
    int EndOfScriptInput();
    // The scanner's read of a file: into `buffer`, after the `carried` bytes of an unfinished
    // token that flex moved to the buffer's start and will scan again, kScriptReadBytes or
    // twice as many as it carries (so that a long token costs linear time), at most `room`. Asks the
    // stop check first. Answers the bytes read, 0 at the end of the input, -1 on a read error.
    int ReadScriptInput(char* buffer, int room, ptrdiff_t carried);

    bool ending = false;            // the scanner answers the end of the input (stopped, too large)
    bool atCarriageReturn = false;  // the token just scanned is a carriage return

    void* scanner = nullptr;  // flex state during a scan or parse
    FILE* input = nullptr;    // the file being scanned, closed at its end

private:
    bool BeginInput(FILE* file, const char* text, size_t length);
    // Runs the grammar over the input set up by BeginInput, then ends the input.
    int ParseScript();
    void EndInput();
    void FreeNodes();
    // Counts bytes of the tree; past kMaxTreeBytes reports "memory exhausted" and ends the parse.
    void CountTreeBytes(size_t bytes);

    // Nodes come from blocks that double from 256 to 16384 nodes.
    std::vector<TreeNode*> nodeBlocks;  // every node of the tree
    size_t blockSize = 0;               // nodes in the last block
    size_t nodesUsed = 0;               // nodes taken from the last block
};
