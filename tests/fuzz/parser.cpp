// Fuzz target: any bytes through the scanner alone and through the whole parse.
//
// One front end serves every input; its Reset must free the tree, the symbols and the
// scanner state each time (the leak checker sees what it misses).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "parser/front_end.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScriptFrontEnd frontEnd;
    frontEnd.echo = false;
    const char* text = reinterpret_cast<const char*>(data);

    frontEnd.StartScan(text, size);
    TokenValue value{};
    for (int token; (token = frontEnd.ScanToken(&value)) != 0;) {
        if (token < 258 || token > 334) abort();
        if (token == 323) free(value.text);
    }

    const int result = frontEnd.ParseText(text, size);
    if (result < 0 || result > 2) abort();
    if (result == kParseAccepted && !frontEnd.scriptProgram) abort();
    if (result != kParseAccepted && frontEnd.scriptErrorCount == 0) abort();
    if (frontEnd.scanner || frontEnd.input) abort();
    frontEnd.Reset();
    return 0;
}
