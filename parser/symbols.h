// The symbol table: every symbol of one parsed script, in creation order.
//
// A singly linked list (head .. tail) that owns its symbols, with a hash index on
// (scope, name) so lookups stay fast on long scripts.  A name is unique within its scope
// (Add refuses a second one), so the index answers exactly what a walk of the list would.
// There is no fall-back from a function's scope to the global scope.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "parser/tree.h"

struct SymbolTable {
    Symbol* head = nullptr;  // first symbol, null when empty
    Symbol* tail = nullptr;  // last symbol
    size_t count = 0;

    SymbolTable() = default;
    ~SymbolTable() { Clear(); }
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // Appends the symbol (taking ownership) and answers true; answers false and leaves the
    // table unchanged (the caller keeps the symbol) when a symbol of equal name and the same
    // scope is already in it.
    bool Add(Symbol* symbol);
    // The symbol whose name equals `name` and whose scope is exactly `scope`, or null.
    Symbol* Find(const char* name, const Symbol* scope) const;
    // The value of the symbol Find would answer; 0 when there is none.
    float FindValue(const char* name, const Symbol* scope) const;
    // Deletes every symbol (iteratively) and empties the table.
    void Clear();

private:
    struct Key {
        const Symbol* scope;
        std::string_view name;
        bool operator==(const Key& o) const { return scope == o.scope && name == o.name; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<std::string_view>()(k.name) ^ (std::hash<const void*>()(k.scope) * 31u);
        }
    };
    std::unordered_map<Key, Symbol*, KeyHash> index;
};
