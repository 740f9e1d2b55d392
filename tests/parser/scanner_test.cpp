// Tokens, values and line counts of the scanner.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "parser/front_end.h"
#include "script_parser.h"

namespace {

// Token names in code order from 258.
const char* const kTokenNames[] = {
    "TT_ERROR", "if",     "else",   "print", "while",  "for",   "=",        "==",     ";",      ",",
    "(",        ")",      "[",      "]",     "{",      "}",     "function", "return", "exit",   "sleep",
    "sin",      "cos",    "tan",    "asin",  "acos",   "atan",  "sqrt",     "random", "time",   "array",
    "int",      "&&",     "||",     "!",     "++",     "--",    "+=",       "-=",     "/=",     "*=",
    "%=",       "%",      ".",      "\"",    "object", "scene", "load",     "delete", "skybox", "radio",
    "fluide",   "water",  "light",  "flare", "bloom",  "blur",  "framer",   "new",    "texgfx", "particle",
    "deform",   "status", "shadow", "csg",   "glow",   "ID",    "NUM",      ">=",     "<=",     ">",
    "<",        "!=",     "+",      "-",     "/",      "*",     "UMINUS"};
// The table needs exactly one name per token code from TT_ERROR to UMINUS. A token code added
// without a name fails to compile here instead of shifting every later name.
static_assert(sizeof kTokenNames / sizeof kTokenNames[0] == UMINUS - TT_ERROR + 1);
// These pin the codes the table indexing depends on, including the positions of ID and NUM, which
// Scan treats specially.
static_assert(TT_ERROR == 258 && T_ID == 323 && T_NUM == 324 && T_MUL == 333 && UMINUS == 334);

// The tokens of a text, space-separated: keywords and punctuation as their text,
// identifiers as ID:name, numbers as NUM:value; then "@" and the final line count.
std::string Scan(const std::string& text) {
    // A fresh front end per text keeps line counts and scanner state from carrying over between
    // cases.
    ScriptFrontEnd fe;
    fe.StartScan(text.data(), text.size());
    std::string out;
    TokenValue value{};
    // ScanToken returns 0 at the end of the input, which ends the loop.
    for (int token; (token = fe.ScanToken(&value)) != 0;) {
        if (!out.empty()) out += " ";
        // A code outside the table prints as "?code" rather than indexing past the array.
        if (token < TT_ERROR || token > UMINUS) {
            out += "?" + std::to_string(token);
            continue;
        }
        out += kTokenNames[token - TT_ERROR];
        if (token == T_ID) {
            // The identifier's text is copied out and then released with free, as the StopScan
            // test below also does after its identifier token.
            out += ":" + std::string(value.text);
            free(value.text);
        } else if (token == T_NUM) {
            char number[32];
            // Nine significant digits show the rounding of the stored number: 1.2 comes back as
            // 1.20000005 and 16777217 as 16777216.
            snprintf(number, sizeof number, ":%.9g", value.number);
            out += number;
        }
    }
    // With no tokens, out is empty, so an empty text yields " @1", as the last two table rows
    // expect.
    return out + " @" + std::to_string(fe.scriptLine);
}

// Each row holds a source text and the exact string Scan must return for it.
struct ScanCase {
    const char* text;
    const char* tokens;
};

// This parameterised fixture yields one Tokens test per row of kScanCases, through the
// instantiation after the table.
class ScanTable : public testing::TestWithParam<ScanCase> {};

// The text is added to the failure message so that a failing row can be identified.
TEST_P(ScanTable, Tokens) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(Scan(c.text), c.tokens) << "text: " << c.text;
}

const ScanCase kScanCases[] = {
    // longest match and keywords
    {"objects Object if1 rnd2 object", "ID:objects ID:Object ID:if1 ID:rnd2 object @1"},
    {"rnd random IF Sin sin", "random random ID:IF ID:Sin sin @1"},
    {"if else print while for function return exit sleep",
     "if else print while for function return exit sleep @1"},
    {"sin cos tan asin acos atan sqrt time array int", "sin cos tan asin acos atan sqrt time array int @1"},
    {"object scene load delete skybox radio fluide water light flare",
     "object scene load delete skybox radio fluide water light flare @1"},
    {"bloom blur framer new texgfx particle deform status shadow csg glow",
     "bloom blur framer new texgfx particle deform status shadow csg glow @1"},
    {"keyfr UMINUS _x x_1 __", "ID:keyfr ID:UMINUS ID:_x ID:x_1 ID:__ @1"},
    // operators
    {"x+=1", "ID:x += NUM:1 @1"},
    {"a--b", "ID:a -- ID:b @1"},
    {"+++", "++ + @1"},
    {"!==", "!= = @1"},
    {"<= >= < > == != = ! && || &&&", "<= >= < > == != = ! && || && TT_ERROR @1"},
    {"-= /= *= %= % + - * /", "-= /= *= %= % + - * / @1"},
    {"-5", "- NUM:5 @1"},
    {"*/", "* / @1"},
    {"( ) [ ] { } , ; \"", "( ) [ ] { } , ; \" @1"},
    // numbers
    {"3.", "NUM:3 . @1"},
    {"1.2.3", "NUM:1.20000005 NUM:0.300000012 @1"},
    {"1_000", "NUM:1 ID:_000 @1"},
    {".5 0.5.5 007", "NUM:0.5 NUM:0.5 NUM:0.5 NUM:7 @1"},
    {"1e5 a.5", "NUM:1 ID:e5 ID:a NUM:0.5 @1"},
    {"16777217 0.1", "NUM:16777216 NUM:0.100000001 @1"},
    {"99999999999999999999999999999999999999999999", "NUM:inf @1"},
    // error characters
    {"& | # $ ' : ? @ \\ ^ ` ~",
     "TT_ERROR TT_ERROR TT_ERROR TT_ERROR TT_ERROR TT_ERROR TT_ERROR TT_ERROR TT_ERROR TT_ERROR TT_ERROR "
     "TT_ERROR @1"},
    {"a\r\nb", "ID:a TT_ERROR ID:b @2"},
    {"\x01 \x7f \x80 \xff", "TT_ERROR TT_ERROR TT_ERROR TT_ERROR @1"},
    // blanks, lines and comments
    {"a\tb\n\nc\n", "ID:a ID:b ID:c @4"},
    {"a // comment ; b\nc", "ID:a ID:c @2"},
    {"a /* one\ntwo\n*/ b", "ID:a ID:b @3"},
    {"a /*/ b */ c", "ID:a ID:c @1"},
    {"a /**/ b", "ID:a ID:b @1"},
    {"a /* *\n/ still */ b", "ID:a ID:b @2"},
    {"a /* /* */ b */", "ID:a ID:b * / @1"},
    {"x // last line without newline", "ID:x @1"},
    {"x /* never closed\n\n", "ID:x @3"},
    {"x /* never closed *", "ID:x @1"},
    {"//", " @1"},
    {"", " @1"},
};

// The instance name Scanner prefixes every generated test name.
INSTANTIATE_TEST_SUITE_P(Scanner, ScanTable, testing::ValuesIn(kScanCases));

// Beyond the range of a double a number is what atof makes of it: infinity or 0.
TEST(Scanner, NumbersBeyondTheDoubleRange) {
    // The 401-digit integer and its ".5" form both overflow to infinity.
    const std::string huge = "1" + std::string(400, '0');
    // The small fraction and the ".000...7" form both underflow to 0.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(Scan(huge + " " + huge + ".5 " + tiny + " ." + std::string(400, '0') + "7"),
              "NUM:inf NUM:inf NUM:0 NUM:0 @1");
}

TEST(Scanner, ZeroByteIsAnErrorCharacter) {
    // The zero byte is passed by explicit length. The scanner reads the given size rather than
    // stopping at the first zero, and reports the byte as an error.
    EXPECT_EQ(Scan(std::string("a\0b", 3)), "ID:a TT_ERROR ID:b @1");
}

TEST(Scanner, WholeIdentifiersAreKept) {
    // The 5000-character identifier must come back whole in one token.
    const std::string name(5000, 'n');
    EXPECT_EQ(Scan(name + " x"), "ID:" + name + " ID:x @1");
}

TEST(Scanner, ValueSlotKeepsLastValueAcrossOtherTokens) {
    ScriptFrontEnd fe;
    const std::string text = "2.5 if ( ;";
    fe.StartScan(text.data(), text.size());
    TokenValue value{};
    // The value is written for a NUM token.
    ASSERT_EQ(fe.ScanToken(&value), T_NUM);
    for (int expected : {T_IF, T_OPENPAR, T_ENDSTMT}) {
        ASSERT_EQ(fe.ScanToken(&value), expected);
        // The tokens that carry no value leave the earlier 2.5 in place rather than clearing it.
        EXPECT_EQ(value.number, 2.5f);
    }
    EXPECT_EQ(fe.ScanToken(&value), 0);
    // Calls after the end keep returning 0.
    EXPECT_EQ(fe.ScanToken(&value), 0);  // stays at the end
}

TEST(Scanner, StopScanMidwayFreesEverything) {
    ScriptFrontEnd fe;
    const std::string text = "a b c";
    fe.StartScan(text.data(), text.size());
    TokenValue value{};
    ASSERT_EQ(fe.ScanToken(&value), T_ID);
    // The identifier's text is released before stopping, so only the scanner's own state is left
    // for StopScan to free.
    free(value.text);
    fe.StopScan();
    // After StopScan, scanning reports the end of the input at once.
    EXPECT_EQ(fe.ScanToken(&value), 0);
}

// Read from a file, a script is examined a bounded number of times per byte, however long
// its tokens: flex scans a token that spans a refill of its buffer again from the start.
TEST(Scanner, AFileIsScannedInTimeLinearInItsLength) {
    // Each case puts a one-megabyte run into a single token, comment or blank stretch.
    const size_t n = size_t(1) << 20;
    struct Case {
        const char* name;
        std::string text;
        int32_t lines;
    };
    // The expected line counts are one more than the newlines in each text.
    const Case cases[] = {
        {"line comment", "x = 1; //" + std::string(n, ' ') + "\ny = 2;\n", 3},
        {"block comment", "x = 1; /*" + std::string(n, '*') + "\n" + std::string(n, 'c') + "*/ y = 2;\n", 3},
        {"blanks", "x = 1;" + std::string(n, ' ') + std::string(n, '\t') + "y = 2;\n", 2},
        {"digits", "x = " + std::string(n, '7') + ";\n", 2},
        {"fraction", "x = 0." + std::string(n, '5') + ";\n", 2},
        {"identifier", "x = " + std::string(n, 'a') + ";\n", 2},
    };
    for (const Case& c : cases) {
        // fmemopen reads the string as a stream. The const_cast is only for its parameter type,
        // since the mode "r" does not write.
        FILE* file = fmemopen(const_cast<char*>(c.text.data()), c.text.size(), "r");
        ASSERT_NE(file, nullptr);
        ScriptFrontEnd fe;
        fe.echo = false;
        EXPECT_EQ(fe.ParseStream(file), kParseAccepted) << c.name << "\n" << fe.messages;
        EXPECT_TRUE(fe.Succeeded()) << c.name;
        EXPECT_EQ(fe.scriptLine, c.lines) << c.name;
        // Every byte is read at least once.
        EXPECT_GE(fe.scannedBytes, c.text.size()) << c.name;
        // No byte is read more than three times on average, which bounds the rescans.
        EXPECT_LE(fe.scannedBytes, 3 * c.text.size()) << c.name;
    }
}


// The stop check is a plain function, asked before each read of a stream: once it answers
// true the parse ends there with kParseStopped, no tree and nothing said, before the
// syntax error on the script's last line is reached; one that never answers true lets
// the parse run on to that error.
int stopReads = 0;
// This counts its calls in a global and answers true from the third call onward.
bool StopAtThirdRead() { return ++stopReads >= 3; }
bool NeverStop() { return false; }

TEST(Scanner, StopCheckEndsTheParseOfAStreamBeforeItsNextRead) {
    std::string text;
    // 20000 lines of 7 bytes give 140000 bytes, enough for many stream reads.
    for (int i = 0; i < 20000; i++) text += "x = 1;\n";  // 140 KB: many reads
    text += "x = ;\n";
    struct Case {
        bool (*check)();
        bool stops;
    };
    for (const Case c : {Case{StopAtThirdRead, true}, Case{NeverStop, false}}) {
        // stopReads is reset for each case because the check is a plain function with global
        // state.
        stopReads = 0;
        FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_NE(file, nullptr);
        ScriptFrontEnd fe;
        fe.echo = false;
        fe.stopCheck = c.check;
        const int result = fe.ParseStream(file);
        EXPECT_EQ(fe.stopped, c.stops);
        EXPECT_FALSE(fe.Succeeded());
        if (c.stops) {
            EXPECT_EQ(result, kParseStopped);
            EXPECT_EQ(fe.scriptProgram, nullptr);
            // Exactly three calls show the check is not asked again once it has answered true.
            EXPECT_EQ(stopReads, 3);
            EXPECT_EQ(fe.messages, "");
            // The parse stopped before half of the text was scanned.
            EXPECT_LT(fe.scannedBytes, text.size() / 2);
        } else {
            EXPECT_NE(result, kParseStopped);
            EXPECT_NE(fe.messages.find("line 20001"), std::string::npos) << fe.messages;
        }
    }
}

}  // namespace
