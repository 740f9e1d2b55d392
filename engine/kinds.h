// The table of object kinds: one row per eKind, in eKind order.
//
// The `new`, `delete` and `status` requests, `cEngine::Cleanup` and the
// resets walk it instead of naming every kind. Each list's order is a column:
// a request tries the class words in its order, and Cleanup frees the kinds
// in its order, where consecutive kinds with slots of one size are freed
// index by index (slot 0 of each, then slot 1 of each ...).
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

struct cKindRow {
    eKind kind;
    int32_t size;            // slots of the kind
    const char* newWord;     // class word of `new`, nullptr: none
    int8_t newOrder;         // place among the class words of `new`
    const char* deleteWord;  // class word of `delete`, nullptr: none
    int8_t deleteOrder;
    const char* statusWord;  // query word of `status`, nullptr: none
    int8_t statusOrder;
    int8_t cleanupOrder;                                // place in Cleanup
    int (*create)(cEngine& e, int value0, int value1);  // `new`: the creator's answer
    int (*remove)(cEngine& e, int slot);                // `delete`: 1
    int (*status)(cEngine& e, int slot);                // the status flag, 0 for an empty slot
    void (*free)(cEngine& e, int slot);                 // Cleanup: destroys one slot, no recount
    void (*forget)(cEngine& e);                         // every pointer null, count 0
};

extern const cKindRow kKinds[kKindCount];

// The rows whose `column` is not negative, sorted by it, into out; answers their number.
int KindsInOrder(int8_t cKindRow::*column, const cKindRow* out[kKindCount]);
