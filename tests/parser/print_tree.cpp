/*
 * Renders a syntax tree as one line of text by a recursive walk. PrintTree starts Print at depth
 * 0, and every level appends to the same output string. Print tries its cases in order: statement
 * lists, numbers, variable reads and lvalues, kinds outside the name table, and then the general
 * form. The general form looks the node's name up in kNames and prints its children up to the last
 * non-null slot. A statement list is a chain of sequence nodes. Each node keeps its statement in
 * child[1] and the earlier part of the list in child[0].
 */
#include "print_tree.h"

#include <cstdio>
#include <vector>

#include "parser/tree.h"

namespace {

const char* const kNames[kNodeKindCount] = {
    "seq",    "nop",    "expr",   "print", "while",  "if",    "ifelse", "error",    "sleep",  "object",
    "deform", "scene",  "skybox", "flare", "light",  "water", "bloom",  "blur",     "shadow", "csg",
    "glow",   "fluide", "framer", "load",  "delete", "new",   "texgfx", "particle", "radio",  "status",
    "sin",    "cos",    "tan",    "asin",  "acos",   "atan",  "sqrt",   "random",   "==",     "!=",
    ">",      "<",      ">=",     "<=",    "=",      "+",     "-",      "*",        "/",      "read",
    "num",    "neg",    "time",   "lv",    "++",     "--",    "+=",     "-=",       "/=",     "*=",
    "for",    "%",      "%=",     "int",   "&&",     "||",    "!",      "args",     "call",   "exit"};

// A null symbol prints as "?". A symbol with a scope gets "@" and the scope's name, as in "x@f".
std::string SymbolName(const Symbol* s) {
    if (!s) return "?";
    std::string n = s->name;
    if (s->scope) n += "@" + std::string(s->scope->name);
    return n;
}

void Print(const TreeNode* node, std::string& out, int depth = 0) {
    // The depth cap keeps the recursion, and so the stack, bounded however deep the tree is.
    if (depth > 200) {  // deeper trees are not printed
        out += "...";
        return;
    }
    if (!node) {
        out += "null";
        return;
    }
    const int kind = node->kind;
    if (kind == kNodeSequence) {
        std::vector<const TreeNode*> statements;
        const TreeNode* n = node;
        // This walks down the child[0] spine, so the statements are collected last first. For
        // example, Seq(Seq(Empty, a), b) gives [b, a], which prints as {a b}.
        for (; n && n->kind == kNodeSequence; n = n->child[0]) statements.push_back(n->child[1]);
        out += "{";
        // The spine normally ends in the empty node. A null or any other node found there is
        // printed in angle brackets before the statements.
        if (!n || n->kind != kNodeEmpty) {  // not the list's own end: show it raw
            out += "<";
            Print(n, out, depth + 1);
            out += ">";
        }
        // This counts down from size, and the test "i-- > 0" stops at zero without the unsigned
        // index wrapping.
        for (size_t i = statements.size(); i-- > 0;) {
            // There is a space before each statement except the first one printed, unless an
            // angle-bracket prefix came before it.
            if (i + 1 != statements.size() || (n && n->kind != kNodeEmpty)) out += " ";
            Print(statements[i], out, depth + 1);
        }
        out += "}";
        return;
    }
    if (kind == kNodeNumber) {
        char text[32];
        // %g gives the shortest form, so 2.5 prints as "2.5" and 1000000 as "1e+06".
        snprintf(text, sizeof text, "%g", node->val);
        out += text;
        return;
    }
    // A read or lvalue prints only its symbol, plus its index child in brackets when child[0] is
    // set. Its other child slots are not shown.
    if (kind == kNodeRead || kind == kNodeLvalue) {
        if (kind == kNodeLvalue) out += "&";
        out += SymbolName(node->symbol);
        if (node->child[0]) {
            out += "[";
            Print(node->child[0], out, depth + 1);
            out += "]";
        }
        return;
    }
    // This check runs before kNames is indexed. A kind of 99 prints as "(kind99)".
    if (kind < 0 || kind >= kNodeKindCount) {
        out += "(kind" + std::to_string(kind) + ")";
        return;
    }
    // This finds the last set one of the five child slots. Slots after it are left out, while null
    // slots before it print as "null".
    int last = 4;
    while (last >= 0 && !node->child[last]) --last;
    // Named kinds are print, call, and the kinds from kNodeObject to kNodeStatus. These show their
    // symbol after the name, and they are not shortened to "(name)" when they have no children.
    const bool named =
        kind == kNodePrint || kind == kNodeCall || (kind >= kNodeObject && kind <= kNodeStatus);
    // A childless unnamed node prints as "(name)", except the empty node, which prints as bare
    // "nop".
    if (last < 0 && !named) {
        out += kind == kNodeEmpty ? "nop" : std::string("(") + kNames[kind] + ")";
        return;
    }
    out += "(";
    out += kNames[kind];
    // The symbol follows in one of three forms. It is quoted for load, and for print or skybox
    // without children. It follows a space for call, new, delete and status, and a colon
    // otherwise. For example, "(call f x)", "(load \"m\")" and "(object:o ...)".
    if (named && node->symbol) {
        // Quoted names (print, skybox, load) and the words of requests follow a space.
        const bool quoted = ((kind == kNodePrint || kind == kNodeSkybox) && last < 0) || kind == kNodeLoad;
        const bool spaced =
            kind == kNodeCall || kind == kNodeNew || kind == kNodeDelete || kind == kNodeStatus;
        if (quoted)
            out += " \"" + SymbolName(node->symbol) + "\"";
        else if (spaced)
            out += " " + SymbolName(node->symbol);
        else
            out += ":" + SymbolName(node->symbol);
    }
    // Every printed child is preceded by one space, so "(+ a b)" results.
    for (int i = 0; i <= last; ++i) {
        out += " ";
        Print(node->child[i], out, depth + 1);
    }
    out += ")";
}

}  // namespace

// Print fills this string in place, and it is returned whole.
std::string PrintTree(const TreeNode* node) {
    std::string out;
    Print(node, out);
    return out;
}
