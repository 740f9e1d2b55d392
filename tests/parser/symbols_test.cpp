// The symbol table's lookups and the symbols' array storage.
#include <gtest/gtest.h>

#include <cstring>

#include "parser/symbols.h"

namespace {

Symbol* Make(const char* name, Symbol* scope = nullptr) {
    Symbol* s = new Symbol(strdup(name), kSymbolVariable, 7, 0.0f);
    s->scope = scope;
    return s;
}

// Lookups compare both the name and the scope pointer, so a global and a local "x" sit side by
// side.
TEST(SymbolTable, FindMatchesNameAndExactScope) {
    SymbolTable table;
    Symbol* f = Make("f");
    ASSERT_TRUE(table.Add(f));
    Symbol* global = Make("x");
    Symbol* local = Make("x", f);
    ASSERT_TRUE(table.Add(global));
    ASSERT_TRUE(table.Add(local));
    EXPECT_EQ(table.Find("x", nullptr), global);
    EXPECT_EQ(table.Find("x", f), local);
    // A scoped lookup does not fall back to the global scope, so "f" is found only with a null
    // scope.
    EXPECT_EQ(table.Find("f", f), nullptr);  // no fall-back to the global scope
    EXPECT_EQ(table.Find("X", nullptr), nullptr);
    EXPECT_EQ(table.Find("", nullptr), nullptr);
    global->value = 3.5f;
    EXPECT_EQ(table.FindValue("x", nullptr), 3.5f);
    // A missing name reads as 0 rather than failing.
    EXPECT_EQ(table.FindValue("missing", nullptr), 0.0f);
}

TEST(SymbolTable, AddRefusesASecondNameInTheSameScope) {
    SymbolTable table;
    Symbol* first = Make("a");
    ASSERT_TRUE(table.Add(first));
    Symbol* second = Make("a");
    EXPECT_FALSE(table.Add(second));
    // A refused Add leaves the count, the head and the first symbol's link unchanged.
    EXPECT_EQ(table.count, 1u);
    EXPECT_EQ(table.head, first);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(table.Find("a", nullptr), first);
    delete second;  // still the caller's
}

TEST(SymbolTable, KeepsCreationOrderAndClears) {
    SymbolTable table;
    for (const char* n : {"c", "a", "b"}) ASSERT_TRUE(table.Add(Make(n)));
    std::string order;
    // Walking from head along next gives the order of Add, c then a then b, not sorted order.
    for (const Symbol* s = table.head; s; s = s->next) order += s->name;
    EXPECT_EQ(order, "cab");
    table.Clear();
    EXPECT_EQ(table.head, nullptr);
    EXPECT_EQ(table.Find("a", nullptr), nullptr);
    // The table stays usable after Clear.
    ASSERT_TRUE(table.Add(Make("a")));
}

TEST(Symbol, NewSymbolDefaults) {
    Symbol s(strdup("v"), kSymbolVariable, 12, 0.0f);
    EXPECT_EQ(s.kind, kSymbolVariable);
    EXPECT_EQ(s.line, 12);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.arrsize, 0);
    EXPECT_TRUE(s.params.empty());
    // valueStack starts with one entry, equal to 0.
    ASSERT_EQ(s.valueStack.size(), 1u);
    EXPECT_EQ(s.valueStack[0], 0);
    EXPECT_EQ(s.body, nullptr);
}

TEST(Symbol, MakeArrayReplacesStorageAndRefusesImpossibleSizes) {
    Symbol s(strdup("a"), kSymbolVariable, 1, 0.0f);
    // MakeArray turns the symbol into an array of zeroed floats of the given size.
    ASSERT_TRUE(s.MakeArray(5));
    EXPECT_EQ(s.kind, kSymbolArray);
    EXPECT_EQ(s.arrsize, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.data[i], 0.0f);
    s.data[4] = 9.0f;
    ASSERT_TRUE(s.MakeArray(2));
    EXPECT_EQ(s.arrsize, 2);
    // After the second MakeArray, the reads are of the new two-element storage.
    EXPECT_EQ(s.data[1], 0.0f);
    const float* kept = s.data;
    // Negative sizes, INT32_MIN and sizes above kMaxArraySize return false. The data pointer and
    // arrsize keep their earlier values.
    EXPECT_FALSE(s.MakeArray(-1));
    EXPECT_FALSE(s.MakeArray(kMaxArraySize + 1));
    EXPECT_FALSE(s.MakeArray(INT32_MIN));
    EXPECT_EQ(s.data, kept);
    EXPECT_EQ(s.arrsize, 2);
}

TEST(Symbol, DestructorDeletesABodyOfAnyDepth) {
    Symbol* s = Make("f");
    s->body = new TreeNode;
    TreeNode* n = s->body;
    // This builds a chain 200000 deep through child[0], with a leaf in each child[1].
    for (int i = 0; i < 200000; ++i) {  // far deeper than a recursive delete could go
        n->child[0] = new TreeNode;
        n->child[1] = new TreeNode;
        n = n->child[0];
    }
    delete s;  // freed without recursion; the leak checker sees no loss
}

TEST(ScriptInteger, TruncatesAndMapsTheRestToMinimum) {
    // The conversion truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(ScriptInteger(2.9f), 2);
    EXPECT_EQ(ScriptInteger(-2.9f), -2);
    // 2147483520 is the largest float below 2^31, so it is still converted exactly.
    EXPECT_EQ(ScriptInteger(2147483520.0f), 2147483520);
    // Values at 2^31 or above, or below -2^31, as well as NaN and infinity, give INT32_MIN. -2^31
    // itself is INT32_MIN either way.
    EXPECT_EQ(ScriptInteger(2147483648.0f), INT32_MIN);
    EXPECT_EQ(ScriptInteger(-2147483648.0f), INT32_MIN);
    EXPECT_EQ(ScriptInteger(-3e9f), INT32_MIN);
    EXPECT_EQ(ScriptInteger(__builtin_nanf("")), INT32_MIN);
    EXPECT_EQ(ScriptInteger(__builtin_inff()), INT32_MIN);
}

}  // namespace
