// Symbols and the symbol table of the script language.
#include "parser/symbols.h"

#include <cstdlib>
#include <cstring>

// The name is released with free() in the destructor, so it must be malloc'ed.
Symbol::Symbol(char* ownedName, int32_t kind_, int32_t line_, float value_)
    : name(ownedName), value(value_), kind(kind_), line(line_), valueStack(1, 0) {}

Symbol::~Symbol() {
    free(name);
    free(data);
    if (body) {
        DeleteTree(body);
        delete body;
    }
}

bool Symbol::MakeArray(int32_t n) {
    // The checks and the allocation come before any change, so a refused size keeps the old
    // elements, size and kind.
    if (n < 0 || n > kMaxArraySize) return false;
    // One element more than asked, so that even an empty array has storage.
    float* elements = static_cast<float*>(calloc(static_cast<size_t>(n) + 1, sizeof(float)));
    if (!elements) return false;
    free(data);
    data = elements;
    arrsize = n;
    kind = kSymbolArray;
    return true;
}

void DeleteTree(TreeNode* node) {
    if (!node) return;
    std::vector<TreeNode*> pending;
    // Only the root's descendants are deleted; the root just has its child pointers cleared.
    for (TreeNode*& c : node->child) {
        if (c) pending.push_back(c);
        c = nullptr;
    }
    // An explicit stack instead of recursion, so a statement chain as deep as the script is long
    // cannot exhaust the call stack.
    while (!pending.empty()) {
        TreeNode* n = pending.back();
        pending.pop_back();
        for (TreeNode* c : n->child)
            if (c) pending.push_back(c);
        delete n;
    }
}

bool SymbolTable::Add(Symbol* symbol) {
    // The key views the symbol's own name, so an index entry is valid only while its symbol lives.
    Key key{symbol->scope, std::string_view(symbol->name)};
    // On a duplicate (scope, name) this returns before the list or count changes.
    if (!index.emplace(key, symbol).second) return false;
    symbol->next = nullptr;
    if (tail)
        tail->next = symbol;
    else
        head = symbol;
    tail = symbol;
    ++count;
    return true;
}

Symbol* SymbolTable::Find(const char* name, const Symbol* scope) const {
    auto it = index.find(Key{scope, std::string_view(name)});
    return it == index.end() ? nullptr : it->second;
}

void SymbolTable::Clear() {
    // The index goes first because its keys view names the deletes below free.
    index.clear();
    Symbol* s = head;
    while (s) {
        Symbol* next = s->next;
        delete s;
        s = next;
    }
    head = tail = nullptr;
    count = 0;
}

/* Not called by the engine itself. */

float SymbolTable::FindValue(const char* name, const Symbol* scope) const {
    const Symbol* s = Find(name, scope);
    // A missing symbol and one holding 0 both give 0.
    return s ? s->value : 0.0f;
}
