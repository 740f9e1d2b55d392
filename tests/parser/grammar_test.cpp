// Trees, symbols and error reports of the parser, as a table of scripts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "parser/front_end.h"
#include "print_tree.h"

namespace {

// Captures what a parse leaves in the front end: result code, error count, the tree as printed
// text, and the collected messages.
struct Outcome {
    int result;
    int errors;
    std::string tree;
    std::string messages;
};

Outcome Parse(const std::string& text) {
    ScriptFrontEnd fe;
    // With echo off the messages are only collected in fe.messages; left on, as in
    // MessagesGoToStandardOutputExactly, they also go to standard output.
    fe.echo = false;
    fe.ParseText(text);
    // The tree is printed before fe goes out of scope because it belongs to the front end, which
    // frees it on Reset.
    return {fe.result, fe.scriptErrorCount, PrintTree(fe.scriptProgram), fe.messages};
}

// Each report is two lines: the fixed header, then the line number and the reason, each ending in
// a newline.
std::string SyntaxError(int line) {
    return "Script error\nline " + std::to_string(line) + ": syntax error\n";
}

std::string ArityError(int line, const char* function, int given, int expected) {
    return "Script error\nline " + std::to_string(line) + ": argument count of " + function + ": " +
           std::to_string(given) + " given, " + std::to_string(expected) + " expected\n";
}

// A script that parses cleanly into `tree`.
struct TreeCase {
    const char* text;
    const char* tree;
};

class ParsesTo : public testing::TestWithParam<TreeCase> {};

// An accepted script must also have no errors and print exactly the expected tree, so a parse that
// merely recovers from an error still fails here.
TEST_P(ParsesTo, Tree) {
    const TreeCase& c = GetParam();
    const Outcome o = Parse(c.text);
    EXPECT_EQ(o.result, kParseAccepted) << c.text;
    EXPECT_EQ(o.errors, 0) << c.text << "\n" << o.messages;
    EXPECT_EQ(o.tree, c.tree) << c.text;
}

// In the printed trees, braces enclose a statement list, & marks an assignment target and nop is
// an empty statement; the empty script is bare nop, while ";" is a list holding nop. A function
// declaration and a top-level return leave nop in their place. Assignment binds tighter than
// comparison and logic ("a = b == c" is (a = b) == c), comparisons chain to the left, and rnd
// prints as random.
const TreeCase kStatements[] = {
    {"", "nop"},
    {";", "{nop}"},
    {"x;", "{(expr x)}"},
    {"print x + 1;", "{(print (+ x 1))}"},
    {"print \"hello\";", "{(print \"hello\")}"},
    {"while (i < 3) i++;", "{(while (< i 3) (expr (++ &i)))}"},
    {"for (i = 0; i < 3; i += 1) { x = i; }", "{(for (= &i 0) (< i 3) (+= &i 1) {(expr (= &x i))})}"},
    {"if (a) b;", "{(if a (expr b))}"},
    {"if (a) b; else c;", "{(ifelse a (expr b) (expr c))}"},
    {"if (a) if (b) x = 1; else x = 2;", "{(if a (ifelse b (expr (= &x 1)) (expr (= &x 2))))}"},
    {"{ a; { b; } {} }", "{{(expr a) {(expr b)} nop}}"},
    {"sleep 10 * 2;", "{(sleep (* 10 2))}"},
    {"function f(a, b) { return a + b; } f(1, 2);", "{nop (expr (call f (args 1 2)))}"},
    {"function g() { exit; } g();", "{nop (expr (call g nop))}"},
    {"return x;", "{nop}"},
    {"exit;", "{(exit)}"},
    {"array a[3]; a[1] = 2;", "{nop (expr (= &a[1] 2))}"},
    {"array a[2]; x = a;", "{nop (expr (= &x a))}"},  // the grammar takes an array without index
    // scene statements: the classes with a target, each form
    {"object o position(1, 2, 3, 4); object o position(1, 2, 3); object o position(1, 2);"
     " object o active(1); object o active 1 + 2; object o reset;",
     "{(object:position o 1 2 3 4) (object:position o 1 2 3) (object:position o 1 2)"
     " (object:active o 1) (object:active o (+ 1 2)) (object:reset o)}"},
    {"deform d w(1, 2, 3, 4); deform d w(1, 2, 3); deform d w(1, 2); deform d w 1;",
     "{(deform:w d 1 2 3 4) (deform:w d 1 2 3) (deform:w d 1 2) (deform:w d 1)}"},
    {"framer k w(1, 2, 3, 4); framer k w(1, 2, 3); framer k w(1, 2); framer k w 1; framer k w;",
     "{(framer:w k 1 2 3 4) (framer:w k 1 2 3) (framer:w k 1 2) (framer:w k 1) (framer:w k)}"},
    {"light l position(1, 2, 3); light l on 1;", "{(light:position l 1 2 3) (light:on l 1)}"},
    {"texgfx t w(1, 2, 3); texgfx t w(1, 2); texgfx t w 1;",
     "{(texgfx:w t 1 2 3) (texgfx:w t 1 2) (texgfx:w t 1)}"},
    {"water t w(1, 2, 3); water t w(1, 2); water t w 1; water t w;",
     "{(water:w t 1 2 3) (water:w t 1 2) (water:w t 1) (water:w t)}"},
    {"fluide t w(1, 2, 3, 4); fluide t w(1, 2, 3); fluide t w(1, 2); fluide t w 1; fluide t w;",
     "{(fluide:w t 1 2 3 4) (fluide:w t 1 2 3) (fluide:w t 1 2) (fluide:w t 1) (fluide:w t)}"},
    {"shadow t w(1, 2, 3, 4); shadow t w(1, 2, 3); shadow t w(1, 2); shadow t w 1; shadow t w;",
     "{(shadow:w t 1 2 3 4) (shadow:w t 1 2 3) (shadow:w t 1 2) (shadow:w t 1) (shadow:w t)}"},
    {"blur t w(1, 2, 3, 4); blur t w(1, 2, 3); blur t w(1, 2); blur t w 1; blur t w;",
     "{(blur:w t 1 2 3 4) (blur:w t 1 2 3) (blur:w t 1 2) (blur:w t 1) (blur:w t)}"},
    {"bloom t w(1, 2, 3, 4); bloom t w(1, 2, 3); bloom t w(1, 2); bloom t w 1; bloom t w;",
     "{(bloom:w t 1 2 3 4) (bloom:w t 1 2 3) (bloom:w t 1 2) (bloom:w t 1) (bloom:w t)}"},
    {"glow t w(1, 2, 3, 4); glow t w(1, 2, 3); glow t w(1, 2); glow t w 1; glow t w;",
     "{(glow:w t 1 2 3 4) (glow:w t 1 2 3) (glow:w t 1 2) (glow:w t 1) (glow:w t)}"},
    {"csg t w(1, 2, 3, 4); csg t w(1, 2, 3); csg t w(1, 2); csg t w 1; csg t w;",
     "{(csg:w t 1 2 3 4) (csg:w t 1 2 3) (csg:w t 1 2) (csg:w t 1) (csg:w t)}"},
    {"flare f w(1, 2, 3, 4); flare f w(1, 2, 3); flare f w(1, 2); flare f w 1;",
     "{(flare:w f 1 2 3 4) (flare:w f 1 2 3) (flare:w f 1 2) (flare:w f 1)}"},
    {"particle p w(1, 2, 3); particle p w(1, 2, 3, 4); particle p w 1;",
     "{(particle:w p 1 2 3) (particle:w p 1 2 3 4) (particle:w p 1)}"},
    // "object" is reserved, yet a word after a target: the kinds that attach to an object use it
    {"light l object(3); water w object(1, 0); texgfx t object(1, 0, 0); framer k object 2;"
     " deform d object(4, 100); object o object;",
     "{(light:object l 3) (water:object w 1 0) (texgfx:object t 1 0 0) (framer:object k 2)"
     " (deform:object d 4 100) (object:object o)}"},
    // scene statements without a target
    {"radio calc(1, 2); radio calc(1); radio calc;", "{(radio:calc 1 2) (radio:calc 1) (radio:calc)}"},
    {"skybox size(1, 2, 3); skybox size 4; skybox (\"sky\");",
     "{(skybox:size 1 2 3) (skybox:size 4) (skybox \"sky\")}"},
    {"scene fog(1, 2, 3, 4, 5); scene fog(1, 2, 3, 4); scene fog(1, 2, 3); scene fog(1, 2);"
     " scene fog 1; scene start;",
     "{(scene:fog 1 2 3 4 5) (scene:fog 1 2 3 4) (scene:fog 1 2 3) (scene:fog 1 2) (scene:fog 1)"
     " (scene:start)}"},
    {"object a + 1 position(x = 2, 3, 4);", "{(object:position (+ a 1) (= &x 2) 3 4)}"},
    // requests
    {"a = load(\"tree\"); b = load(\"tree\", 3);",
     "{(expr (= &a (load \"tree\"))) (expr (= &b (load \"tree\" 3)))}"},
    {"n = new cObject; n = new cLight(2); n = new cShadow(1, 2);",
     "{(expr (= &n (new cObject))) (expr (= &n (new cLight 2))) (expr (= &n (new cShadow 1 2)))}"},
    {"delete cObject(3); delete all;", "{(expr (delete cObject 3)) (expr (delete all))}"},
    {"x = status cObjPX(0);", "{(expr (= &x (status cObjPX 0)))}"},
    // expressions
    {"a = b == c;", "{(expr (== (= &a b) c))}"},
    {"x == y = 3;", "{(expr (== x (= &y 3)))}"},
    {"a = b = c;", "{(expr (= &a (= &b c)))}"},
    {"a && b = 1 || c;", "{(expr (|| (&& a (= &b 1)) c))}"},
    {"a < b < c;", "{(expr (< (< a b) c))}"},
    {"a == b != c > d < e >= f <= g;", "{(expr (<= (>= (< (> (!= (== a b) c) d) e) f) g))}"},
    {"x = 1 + 2 * 3 - 4 / 5 % 6;", "{(expr (= &x (- (+ 1 (* 2 3)) (% (/ 4 5) 6))))}"},
    {"x = a - b - c;", "{(expr (= &x (- (- a b) c)))}"},
    {"x = (1 + 2) * 3;", "{(expr (= &x (* (+ 1 2) 3)))}"},
    {"x = -a * +b - !c;", "{(expr (= &x (- (* (neg a) b) (! c))))}"},
    {"x = - - 1;", "{(expr (= &x (neg (neg 1))))}"},
    {"x += 1; x -= 2; x /= 3; x *= 4; x %= 5;",
     "{(expr (+= &x 1)) (expr (-= &x 2)) (expr (/= &x 3)) (expr (*= &x 4)) (expr (%= &x 5))}"},
    {"i++; ++i; i--; --i; a[i]++; ++a[i];",
     "{(expr (++ &i)) (expr (++ &i)) (expr (-- &i)) (expr (-- &i)) (expr (++ &a[i])) (expr (++ &a[i]))}"},
    {"x = a[i + 1] + a[0];", "{(expr (= &x (+ a[(+ i 1)] a[0])))}"},
    {"x = sin(1) + cos(2) + tan(3) + asin(4) + acos(5) + atan(6) + sqrt(7) + int(8.5);",
     "{(expr (= &x (+ (+ (+ (+ (+ (+ (+ (sin 1) (cos 2)) (tan 3)) (asin 4)) (acos 5)) (atan 6)) (sqrt 7)) "
     "(int 8.5))))}"},
    {"x = random; y = rnd(1, 6); t = time;",
     "{(expr (= &x (random))) (expr (= &y (random 1 6))) (expr (= &t (time)))}"},
    {"x = .5 + 007 + 2.25;", "{(expr (= &x (+ (+ 0.5 7) 2.25)))}"},
    // comments
    {"a = 1; // b = 2;\n/* c = 3;\n */ d = 4; // last", "{(expr (= &a 1)) (expr (= &d 4))}"},
    {"a = 1; /* never closed", "{(expr (= &a 1))}"},
    // scopes: parameters and body names belong to the function
    {"a = 1; function f(a) { b = a; } b = a;", "{(expr (= &a 1)) nop (expr (= &b a))}"},
};

INSTANTIATE_TEST_SUITE_P(Statements, ParsesTo, testing::ValuesIn(kStatements));

// A script that reports errors.
struct ErrorCase {
    const char* text;
    int result;
    int errors;
    std::string messages;
    const char* tree;  // null: not checked
};

class ReportsErrors : public testing::TestWithParam<ErrorCase> {};

// Result, error count and messages are always compared; the messages hold every report in order,
// so two errors need both texts concatenated.
TEST_P(ReportsErrors, Messages) {
    const ErrorCase& c = GetParam();
    const Outcome o = Parse(c.text);
    EXPECT_EQ(o.result, c.result) << c.text;
    EXPECT_EQ(o.errors, c.errors) << c.text;
    EXPECT_EQ(o.messages, c.messages) << c.text;
    // Rows with a null tree skip the tree check, so only the rows that resume after errors fix
    // where (error) nodes land.
    if (c.tree) {
        EXPECT_EQ(o.tree, c.tree) << c.text;
    }
}

// A result of 1 marks the rows where the parse gives up, and 0 marks the rest. A call is checked
// against the function as known when the call is read: an undeclared name expects 0 arguments. So
// "f(); g();" is clean, "f(1)" before its declaration is an error, and "sqr(4)" counts as
// undeclared. An array too large for storage reports memory exhausted and parsing goes on, while a
// negative size is a syntax error.
const ErrorCase kErrors[] = {
    // a missing ";" is reported on the line of the next token, once, and parsing resumes
    {"x = 1\ny = 2;\nz = 3;", 0, 1, SyntaxError(2), "{(error) (expr (= &z 3))}"},
    {"a = ;\nb = 1;\nc = );\nd = 2;", 0, 2, SyntaxError(1) + SyntaxError(3),
     "{(error) (expr (= &b 1)) (error) (expr (= &d 2))}"},
    // errors within three tokens of the last one are not reported again
    {"a = ; ) ) ;", 0, 1, SyntaxError(1), "{(error) (error)}"},
    {"light l position(1, 2);", 0, 1, SyntaxError(1), nullptr},
    {"skybox sky;", 0, 1, SyntaxError(1), nullptr},
    {"radio calc 1;", 0, 1, SyntaxError(1), nullptr},
    {"deform d w;", 0, 1, SyntaxError(1), nullptr},
    {"flare f w;", 0, 1, SyntaxError(1), nullptr},
    {"particle p w(1, 2);", 0, 1, SyntaxError(1), nullptr},
    {"scene fog(1, 2, 3, 4, 5, 6);", 0, 1, SyntaxError(1), nullptr},
    {"object o position(1, 2, 3, 4, 5);", 0, 1, SyntaxError(1), nullptr},
    {"status q;", 0, 1, SyntaxError(1), nullptr},
    {"x = load(\"tree.gfx\");", 0, 1, SyntaxError(1), nullptr},
    {"for (;;) x;", 0, 1, SyntaxError(1), nullptr},
    {"x = a + b = 1;", 0, 1, SyntaxError(1), nullptr},
    {"if = 1;", 0, 1, SyntaxError(1), nullptr},
    {"object = 1;", 0, 1, SyntaxError(1), nullptr},
    {"light object position(1, 2, 3);", 0, 1, SyntaxError(1), nullptr},  // a target, not a word
    {"scene object;", 0, 1, SyntaxError(1), nullptr},
    {"x = 5.;", 0, 1, SyntaxError(1), nullptr},
    {"x = 1 & 2;", 0, 1, SyntaxError(1), nullptr},
    {"x\n=\n#\n1;", 0, 1, SyntaxError(3), nullptr},
    // carriage-return line ends do not parse
    {"a = 1;\r\nb = 2;\r\n", 1, 1, SyntaxError(1), nullptr},
    // end of input while discarding, and an error with no ";" after it: the parse gives up
    {"x = ", 1, 1, SyntaxError(1), nullptr},
    {"x = 1; y", 1, 1, SyntaxError(1), nullptr},
    {"{ x = 1;", 1, 1, SyntaxError(1), nullptr},
    {"}", 1, 1, SyntaxError(1), nullptr},
    // argument counts: reported with the function, both counts and the line of its name
    {"x = 5; function f(a) { y = a; } f(1);", 0, 0, "", nullptr},
    {"function f(a) { y = a; } f(1, 2);", 0, 1, ArityError(1, "f", 2, 1), nullptr},
    {"function f(a) { } f();", 0, 1, ArityError(1, "f", 0, 1), nullptr},
    {"f(1);", 0, 1, ArityError(1, "f", 1, 0), nullptr},
    {"f(); g();", 0, 0, "", nullptr},
    {"f(1); function f(a) { }", 0, 1, ArityError(1, "f", 1, 0), nullptr},
    {"function f(a) { } function g() { f(1); }", 0, 1, ArityError(1, "f", 1, 0), nullptr},
    {"function f(a) { } function f(b) { } f(1, 2);", 0, 0, "", nullptr},
    {"function f(a, b, c) { } f(1, 2, 3); f((1, 2));", 0, 1, SyntaxError(1), nullptr},
    {"scene color(0.1, 0.5, 0.15); x = sqr(4);", 0, 1, ArityError(1, "sqr", 1, 0), nullptr},
    {"function f(a) { }\n\nx = 1 +\n  f(1,\n    2) + g(3);\nh(\n);", 0, 2,
     ArityError(4, "f", 2, 1) + ArityError(5, "g", 1, 0), nullptr},
    // arrays whose storage cannot be had
    {"array a[99999999999];\nx = 1;", 0, 1, "Script error\nline 1: memory exhausted\n", nullptr},
    {"array a[20000000];", 0, 1, "Script error\nline 1: memory exhausted\n", nullptr},
    {"array a[-1];", 0, 1, SyntaxError(1), nullptr},
};

INSTANTIATE_TEST_SUITE_P(Errors, ReportsErrors, testing::ValuesIn(kErrors));

// Every statement node keeps the line of its first token (comments and blank
// lines before it counted); expressions keep none.
TEST(Parser, StatementsKeepTheLineWhereTheyBegin) {
    ScriptFrontEnd fe;
    fe.echo = false;
    ASSERT_EQ(fe.ParseText("// a comment\n"
                           "x = 1;\n"
                           "/* two\n lines */ while (x <\n 3)\n"
                           "{\n"
                           "  x++;\n"
                           "}\n"
                           "\n"
                           "if (x)\n  y = 2;\nelse\n  y = 3;\n"),
              kParseAccepted);
    ASSERT_EQ(fe.scriptErrorCount, 0);
    // The list grows to the left: statements last to first along child[0].
    std::vector<const TreeNode*> statements;
    // Walking child[0] and inserting at the front puts the statements back in source order; the
    // walk ends at the first node that is not a sequence, the empty end of the chain.
    for (const TreeNode* n = fe.scriptProgram; n && n->kind == kNodeSequence; n = n->child[0])
        statements.insert(statements.begin(), n->child[1]);
    // Three statements: the assignment, the while and the if-else.
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0]->line, 2);  // x = 1;
    EXPECT_EQ(statements[0]->child[0]->line, 0);
    const TreeNode* loop = statements[1];
    EXPECT_EQ(loop->kind, kNodeWhile);
    EXPECT_EQ(loop->line, 4);
    EXPECT_EQ(loop->child[1]->line, 6);              // the block
    EXPECT_EQ(loop->child[1]->child[1]->line, 7);    // x++;
    const TreeNode* branch = statements[2];
    EXPECT_EQ(branch->kind, kNodeIfElse);
    EXPECT_EQ(branch->line, 10);
    EXPECT_EQ(branch->child[1]->line, 11);
    EXPECT_EQ(branch->child[2]->line, 13);
}

TEST(Parser, ReservedWordsCannotNameVariables) {
    const char* const keywords[] = {"if",     "else",     "print",  "while",  "for",    "function", "return",
                                    "exit",   "sleep",    "sin",    "cos",    "tan",    "asin",     "acos",
                                    "atan",   "sqrt",     "rnd",    "random", "time",   "array",    "int",
                                    "object", "scene",    "load",   "delete", "skybox", "radio",    "fluide",
                                    "water",  "light",    "flare",  "bloom",  "blur",   "framer",   "new",
                                    "texgfx", "particle", "deform", "status", "shadow", "csg",      "glow"};
    for (const char* k : keywords) {
        const Outcome o = Parse(std::string(k) + " = 1;\nok = 2;");
        EXPECT_EQ(o.messages, SyntaxError(1)) << k;
        // Subtracting 32 upper-cases a lowercase ASCII letter, so "if" becomes "If"; every keyword
        // listed begins lowercase, so each yields a plain name that must parse without errors.
        const Outcome capital = Parse(std::string(1, static_cast<char>(k[0] - 32)) + (k + 1) + " = 1;");
        EXPECT_EQ(capital.errors, 0) << k;  // case matters: Object is a name
    }
}

TEST(Parser, MessagesGoToStandardOutputExactly) {
    ScriptFrontEnd fe;
    testing::internal::CaptureStdout();
    fe.ParseText("a = 1;\n\nb = ;\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Script error\nline 3: syntax error\n");
    EXPECT_FALSE(fe.Succeeded());
}

TEST(Parser, StatementListIsALeftChainEndingInEmpty) {
    ScriptFrontEnd fe;
    ASSERT_EQ(fe.ParseText("a; b; c;"), kParseAccepted);
    const TreeNode* n = fe.scriptProgram;
    // The newest statement sits at the top as child[1], so the walk meets c, then b, then a; the
    // chain ends in an empty node, not null.
    for (const char* name : {"c", "b", "a"}) {
        ASSERT_EQ(n->kind, kNodeSequence);
        ASSERT_EQ(n->child[1]->kind, kNodeExpression);
        EXPECT_STREQ(n->child[1]->child[0]->symbol->name, name);
        n = n->child[0];
    }
    EXPECT_EQ(n->kind, kNodeEmpty);
}

TEST(Parser, SymbolsAreMadeOncePerNameAndScope) {
    ScriptFrontEnd fe;
    ASSERT_EQ(fe.ParseText("x = 1;\nfunction f(a, x) { y = a + x; }\nx = y;\nobject o position(1,2,3);"),
              kParseAccepted);
    EXPECT_EQ(fe.scriptErrorCount, 0);
    // A null scope finds the global symbol and passing f finds the one made inside f; y exists in
    // both because it is assigned inside f and at top level.
    const Symbol* f = fe.symbols.Find("f", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, kSymbolFunction);
    EXPECT_EQ(f->line, 2);
    // Parameters are kept in declaration order, a then x.
    ASSERT_EQ(f->params.size(), 2u);
    EXPECT_STREQ(f->params[0]->name, "a");
    EXPECT_STREQ(f->params[1]->name, "x");
    EXPECT_EQ(f->params[1]->scope, f);
    const Symbol* globalX = fe.symbols.Find("x", nullptr);
    ASSERT_NE(globalX, nullptr);
    EXPECT_NE(globalX, f->params[1]);
    EXPECT_EQ(globalX->line, 1);
    EXPECT_NE(fe.symbols.Find("y", f), nullptr);
    EXPECT_NE(fe.symbols.Find("y", nullptr), nullptr);
    EXPECT_NE(fe.symbols.Find("y", f), fe.symbols.Find("y", nullptr));
    // command words and targets are symbols too
    EXPECT_NE(fe.symbols.Find("position", nullptr), nullptr);
    EXPECT_NE(fe.symbols.Find("o", nullptr), nullptr);
    // creation order: x, f, a@f, x@f, y@f, y, o, position
    std::string order;
    for (const Symbol* s = fe.symbols.head; s; s = s->next) order += std::string(s->name) + " ";
    EXPECT_EQ(order, "x f a x y y o position ");
    // currentFunction is null again once the body closes, so names after it are global.
    EXPECT_EQ(fe.currentFunction, nullptr);
}

TEST(Parser, NamesSharingLongPrefixesStayDistinct) {
    // The names share their first 23 characters, 22 letters and the underscore, and must still
    // become two symbols, so no lookup may compare only a fixed-length prefix.
    const std::string a = "abcdefghijklmnopqrstuv_first", b = "abcdefghijklmnopqrstuv_second";
    ScriptFrontEnd fe;
    ASSERT_EQ(fe.ParseText(a + " = 1; " + b + " = 2;"), kParseAccepted);
    const Symbol* sa = fe.symbols.Find(a.c_str(), nullptr);
    const Symbol* sb = fe.symbols.Find(b.c_str(), nullptr);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_NE(sa, sb);
    EXPECT_EQ(fe.symbols.count, 2u);
}

TEST(Parser, ArrayDeclarationsGiveStorageAtParseTime) {
    ScriptFrontEnd fe;
    // 2.9 truncates to a size of 2, a size of 0 still gets non-null storage, and the later
    // declaration of c sets its size to 3; storage starts at 0.
    ASSERT_EQ(fe.ParseText("array a[2.9]; array b[0]; array c[5]; array c[3];"), kParseAccepted);
    const Symbol* a = fe.symbols.Find("a", nullptr);
    EXPECT_EQ(a->kind, kSymbolArray);
    EXPECT_EQ(a->arrsize, 2);
    ASSERT_NE(a->data, nullptr);
    EXPECT_EQ(a->data[0], 0.0f);
    const Symbol* b = fe.symbols.Find("b", nullptr);
    EXPECT_EQ(b->arrsize, 0);
    EXPECT_NE(b->data, nullptr);
    EXPECT_EQ(fe.symbols.Find("c", nullptr)->arrsize, 3);
}

TEST(Parser, NumbersKeepTheirValue) {
    ScriptFrontEnd fe;
    ASSERT_EQ(fe.ParseText("x = 0.1;"), kParseAccepted);
    // The program is one sequence node; its child[1] is the expression statement, whose child[0]
    // is the assignment with the number as child[1].
    const TreeNode* assign = fe.scriptProgram->child[1]->child[0];
    EXPECT_EQ(assign->child[1]->kind, kNodeNumber);
    // Compared with 0.1f, the float nearest 0.1, so the node keeps the literal as a float.
    EXPECT_EQ(assign->child[1]->val, 0.1f);
}

struct NestCase {
    const char* before;  // once
    const char* open;    // once per level
    const char* inner;   // once, innermost
    const char* close;   // once per level
    const char* after;   // once
    int fits;            // parses at this depth
};

// Example: the first nesting row at depth 2 gives "x = ((1));".
std::string Nest(const NestCase& c, int depth) {
    std::string s = c.before;
    for (int i = 0; i < depth; ++i) s += c.open;
    s += c.inner;
    for (int i = 0; i < depth; ++i) s += c.close;
    return s + c.after;
}

class Nesting : public testing::TestWithParam<NestCase> {};

// Every level takes at least one entry of the parser's stack of 10000.
TEST_P(Nesting, DeepNestingParsesUntilTheStackLimit) {
    const NestCase& c = GetParam();
    // `fits` is a depth known to parse; constructs that take more stack per level, such as for
    // loops at 900, get a smaller one.
    Outcome o = Parse(Nest(c, c.fits));
    EXPECT_EQ(o.result, kParseAccepted) << c.open;
    EXPECT_EQ(o.errors, 0) << c.open << o.messages;
    o = Parse(Nest(c, 10001));
    EXPECT_EQ(o.result, kParseExhausted) << c.open;
    EXPECT_EQ(o.messages, "Script error\nline 1: memory exhausted\n") << c.open;
    EXPECT_EQ(o.tree, "null") << c.open;
}

// The last row nests parentheses inside a command's argument list, so the limit is checked there
// too; open texts with an empty close, such as "- " or "if (x) ", nest by prefix alone.
const NestCase kNesting[] = {
    {"x = ", "(", "1", ")", ";", 9000},
    {"x = ", "- ", "1", "", ";", 9000},
    {"x = ", "! ", "1", "", ";", 9000},
    {"x = ", "++ a[", "1", "]", ";", 2000},
    {"", "{", "x;", "}", "", 4000},
    {"", "if (x) ", "y;", "", "", 2000},
    {"", "if (x) ", "y;", " else z;", "", 2000},
    {"", "while (x) ", "y;", "", "", 2000},
    {"", "for (i = 0; i < 1; i++) ", "y;", "", "", 900},
    {"", "x = ", "1", "", ";", 4000},  // assignments are right-associative
    {"y = ", "sin(", "1", ")", ";", 4000},
    {"function f(a, b) { } ", "f(1, ", "1", ")", ";", 2000},
    {"object o position(", "(", "1", ")", ", 2, 3);", 9000},
};

INSTANTIATE_TEST_SUITE_P(Parser, Nesting, testing::ValuesIn(kNesting));

TEST(Parser, LongScriptsAndChainsDoNotUseTheStack) {
    std::string script;
    // 50000 statements and a 50000-term chain of +, * and == must parse under the 10000-entry
    // stack, so neither a statement list nor a left-associative chain may keep one stack entry per
    // item; only x and y become symbols.
    for (int i = 0; i < 50000; ++i) script += "x = x + 1;\n";
    std::string chain = "y = 0";
    for (int i = 0; i < 50000; ++i) chain += " + 1 * 2 == 3";
    chain += ";\n";
    ScriptFrontEnd fe;
    EXPECT_EQ(fe.ParseText(script + chain), kParseAccepted);
    EXPECT_EQ(fe.scriptErrorCount, 0);
    EXPECT_EQ(fe.symbols.count, 2u);
}

TEST(FrontEnd, ResetFreesEverythingAndParsesAgain) {
    ScriptFrontEnd fe;
    fe.echo = false;
    EXPECT_EQ(fe.ParseText("x = ;"), kParseAccepted);
    EXPECT_EQ(fe.scriptErrorCount, 1);
    // The second parse starts from nothing: the first parse's error count, message and symbol x
    // are gone.
    EXPECT_EQ(fe.ParseText("y = 2;"), kParseAccepted);
    EXPECT_TRUE(fe.Succeeded());
    EXPECT_EQ(fe.messages, "");
    EXPECT_EQ(fe.symbols.Find("x", nullptr), nullptr);
    EXPECT_EQ(PrintTree(fe.scriptProgram), "{(expr (= &y 2))}");
    // Reset returns the front end to its state before any input: no tree, no symbols, and result
    // kParseNoInput.
    fe.Reset();
    EXPECT_EQ(fe.scriptProgram, nullptr);
    EXPECT_EQ(fe.symbols.head, nullptr);
    EXPECT_EQ(fe.result, kParseNoInput);
    // No text with a length is the empty script, nothing is read from the null pointer.
    EXPECT_EQ(fe.ParseText(nullptr, 64), kParseAccepted);
    EXPECT_EQ(PrintTree(fe.scriptProgram), "nop");
}

TEST(FrontEnd, ParsesFilesAndReportsMissingOnes) {
    char path[] = "/tmp/morvane_parser_XXXXXX";
    // mkstemp replaces the XXXXXX with a unique name and creates the file, so the path exists
    // before anything is written to it.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "// a script\nobject o position(1, 2, 3);\nq = ;\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    ScriptFrontEnd fe;
    fe.echo = false;
    EXPECT_EQ(fe.ParseFile(path), kParseAccepted);
    EXPECT_EQ(fe.messages, SyntaxError(3));
    // a file far larger than the scanner's buffer, with tokens across its boundaries
    std::string big;
    // Each line holds a comment, a new name value_i and the shared x, so the count of names grows
    // with the lines; the loop stops once the text passes 200000 bytes.
    for (int i = 0; big.size() < 200000; ++i)
        big += "/* " + std::to_string(i) + " */ value_" + std::to_string(i) + " = 12.25 + x;\n";
    big += "q = ;\n";
    int lines = 0;
    // The only error is on the last line, so the expected message line equals the number of
    // newlines.
    for (char c : big) lines += c == '\n';
    FILE* f = fopen(path, "w");
    ASSERT_NE(f, nullptr);
    fwrite(big.data(), 1, big.size(), f);
    fclose(f);
    EXPECT_EQ(fe.ParseFile(path), kParseAccepted);
    EXPECT_EQ(fe.messages, SyntaxError(lines));
    EXPECT_EQ(fe.symbols.count, static_cast<size_t>(lines) + 1);  // value_0.., x and q
    EXPECT_EQ(fe.input, nullptr);                                 // closed at the end of the input
    unlink(path);
    // With the file deleted, ParseFile reports kParseNoInput, prints nothing, and leaves no tree
    // from the previous parse.
    EXPECT_EQ(fe.ParseFile(path), kParseNoInput);
    EXPECT_EQ(fe.messages, "");
    EXPECT_EQ(fe.scriptProgram, nullptr);
}

// What a parse error's message leaves out, kept for the runner to say: a
// byte-order mark that begins the input (a text or a file), the parser's
// full stack, an array whose storage cannot be had, a carriage return.
struct CauseCase {
    const char* name;
    std::string text;
    bool byteOrderMark;
    int nestingLine;
    const char* refusedArray;
    int refusedArraySize;
    int carriageReturnLine;
};

TEST(FrontEnd, KeepsTheCausesThatItsMessagesLeaveOut) {
    const CauseCase cases[] = {
        {"sound", "x = 1;\n", false, 0, "", 0, 0},
        {"byte-order mark", "\xEF\xBB\xBFx = 1;\n", true, 0, "", 0, 0},
        {"mark inside", "x = 1;\n\xEF\xBB\xBFy = 1;\n", false, 0, "", 0, 0},
        {"part of a mark", "\xEF\xBBx = 1;\n", false, 0, "", 0, 0},
        {"mark alone", "\xEF\xBB\xBF", true, 0, "", 0, 0},
        {"nesting", "x = 1;\n\n" + std::string(10001, '{'), false, 3, "", 0, 0},
        {"else-if chain",
         [] {
             std::string s = "x = 0;\n";
             for (int i = 0; i < 1700; i++) s += "if (x == 1) x = 2; else\n";
             return s + "x = 3;\n";
         }(),
         false, 1668, "", 0, 0},
        {"array past the bound", "x = 1;\narray a[60000000];\n", false, 0, "a", 60000000, 0},
        {"array past 32 bits", "array b[99999999999];\n", false, 0, "b", INT32_MIN, 0},
        {"first refused array", "array a[3];\narray c[20000000];\narray d[30000000];\n", false, 0, "c",
         20000000, 0},
        {"carriage return", "x = 1;\r\n", false, 0, "", 0, 1},
    };
    char path[] = "/tmp/morvane_parser_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const CauseCase& c : cases) {
        FILE* f = fopen(path, "w");
        ASSERT_NE(f, nullptr);
        fwrite(c.text.data(), 1, c.text.size(), f);
        fclose(f);
        ScriptFrontEnd fe;
        fe.echo = false;
        // One front end parses the text and then the file, so every cause must be cleared by the
        // second parse rather than carried over from the first.
        for (bool file : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (file ? ", from a file" : ", from a text"));
            if (file)
                fe.ParseFile(path);
            else
                fe.ParseText(c.text);
            EXPECT_EQ(fe.byteOrderMark, c.byteOrderMark);
            EXPECT_EQ(fe.nestingLine, c.nestingLine);
            EXPECT_EQ(fe.refusedArray, c.refusedArray);
            EXPECT_EQ(fe.refusedArraySize, c.refusedArraySize);
            EXPECT_EQ(fe.carriageReturnLine, c.carriageReturnLine);
            EXPECT_EQ(fe.Succeeded(), std::string(c.name) == "sound") << fe.messages;
        }
    }
    unlink(path);
}

}  // namespace
