/* Grammar of the script language (LALR(1); the dangling else is its one conflict).
 *
 * Each action is one call into ScriptFrontEnd, which owns the nodes and symbols.  Every
 * identifier becomes a symbol of the current scope (the function being defined, or the
 * global scope).  The recovery point is the statement `error ";"`.  The stacks start at
 * 200 entries and grow to kMaxParseDepth (10000); past that the parse ends with "memory
 * exhausted".  Locations carry lines only: every statement node keeps the line of its
 * first token, and a call's argument count is reported at the line of its name. */

%define api.pure full
%define api.prefix {msc}
%define api.value.type {union TokenValue}
%define parse.error simple
%locations
%lex-param {void* scanner}
%parse-param {ScriptFrontEnd* fe} {void* scanner}
%expect 1

%code requires {
#include "parser/front_end.h"
/* The value and location types are plain data, so the stacks may be moved when they grow. */
#define MSCSTYPE_IS_TRIVIAL 1
#define MSCLTYPE_IS_TRIVIAL 1
#define YYMAXDEPTH kMaxParseDepth
}

%code {
#include <cstdlib>
#include <cstring>

int msclex(MSCSTYPE* value, MSCLTYPE* location, void* scanner);

/* Reported at the line being scanned: that of the token that revealed the error. */
static void mscerror(MSCLTYPE*, ScriptFrontEnd* fe, void*, const char* message) {
    fe->ReportParseError(message);
}
}

/* Token codes 258 onward, in this order. */
%token TT_ERROR 258
%token T_IF 259 T_ELSE 260 T_PRINT 261 T_WHILE 262 T_FOR 263
%token T_ASSIGN 264 "=" T_EQUAL 265 "==" T_ENDSTMT 266 ";" T_COMMA 267 ","
%token T_OPENPAR 268 "(" T_CLOSEPAR 269 ")" T_OPENBRACK 270 "[" T_CLOSEBRACK 271 "]"
%token T_BEGINCS 272 "{" T_ENDCS 273 "}"
%token T_FUNCTION 274 T_RETURN 275 T_EXIT 276 T_SLEEP 277
%token T_SIN 278 T_COS 279 T_TAN 280 T_ASIN 281 T_ACOS 282 T_ATAN 283 T_SQRT 284
%token T_RANDOM 285 T_TIME 286 T_ARRAY 287 T_INT 288
%token T_AND 289 "&&" T_OR 290 "||" T_NOT 291 "!"
%token T_INCREMENT 292 "++" T_DECREMENT 293 "--" T_ADDTO 294 "+=" T_SUBFROM 295 "-="
%token T_DIVBY 296 "/=" T_MULBY 297 "*=" T_REMFROM 298 "%=" T_REMAINDER 299 "%"
%token T_DOT 300 T_COMMAS 301
%token T_OBJECT 302 T_SCENE 303 T_LOAD 304 T_DELETE 305 T_SKYBOX 306 T_RADIO 307
%token T_FLUIDE 308 T_WATER 309 T_LIGHT 310 T_FLARE 311 T_BLOOM 312 T_BLUR 313
%token T_KEYFR 314 T_NEW 315 T_TEXGFX 316 T_PARTICLE 317 T_DEFORM 318 T_STATUS 319
%token T_SHADOW 320 T_CSG 321 T_GLOW 322
%token <text> T_ID 323
%token <number> T_NUM 324
%token T_GTE 325 ">=" T_LTE 326 "<=" T_GT 327 ">" T_LT 328 "<" T_NEQUAL 329 "!="
%token T_ADD 330 "+" T_SUB 331 "-" T_DIV 332 "/" T_MUL 333 "*"
%token UMINUS 334

%type <node> program statement_list statement statement_body scene_statement while_statement if_statement
%type <node> optional_else_statement compound_statement expression equal_expression
%type <node> assign_expression add_expression mul_expression simple_expression lvalue
%type <node> exprlist nonempty_exprlist
%type <symbol> identifier command_word

/* An identifier's text that never became a symbol's name. */
%destructor { free($$); } <text>

%start program

%%

program
    : statement_list                        { fe->scriptProgram = $1; $$ = $1; }
    ;

statement_list
    : statement_list statement              { $$ = fe->NewNode(kNodeSequence, $1, $2); }
    | %empty                                { $$ = fe->NewNode(kNodeEmpty); }
    ;

/* Every statement keeps the line where it begins. */
statement
    : statement_body                        { $$ = $1; $$->line = @1.first_line; }
    ;

statement_body
    : ";"                                   { $$ = fe->NewNode(kNodeEmpty); }
    | expression ";"                        { $$ = fe->NewNode(kNodeExpression, $1); }
    | T_PRINT expression ";"                { $$ = fe->NewNode(kNodePrint, $2); }
    | T_PRINT T_COMMAS identifier T_COMMAS ";"
                                            { $$ = fe->NewNamed(kNodePrint, $3); }
    | if_statement
    | while_statement
    | compound_statement
    | T_SLEEP expression ";"                { $$ = fe->NewNode(kNodeSleep, $2); }
    | T_FUNCTION identifier                 { fe->BeginFunction($2); }
          "(" identlist ")" compound_statement
                                            { fe->EndFunction(); $$ = fe->NewNode(kNodeEmpty); }
    | T_RETURN expression ";"               { $$ = fe->NewNode(kNodeEmpty); }
    | T_EXIT ";"                            { $$ = fe->NewNode(kNodeExit); }
    | T_ARRAY identifier "[" T_NUM "]" ";"  { fe->DeclareArray($2, $4); $$ = fe->NewNode(kNodeEmpty); }
    | error ";"                             { $$ = fe->NewNode(kNodeError); }
    | scene_statement
    ;

scene_statement
    : T_OBJECT expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeObject, $3, $2, $5, $7, $9, $11); }
    | T_OBJECT expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeObject, $3, $2, $5, $7, $9); }
    | T_OBJECT expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeObject, $3, $2, $5, $7); }
    | T_OBJECT expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeObject, $3, $2, $4); }
    | T_OBJECT expression command_word ";"
          { $$ = fe->NewNamed(kNodeObject, $3, $2); }
    | T_DEFORM expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeDeform, $3, $2, $5, $7, $9, $11); }
    | T_DEFORM expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeDeform, $3, $2, $5, $7, $9); }
    | T_DEFORM expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeDeform, $3, $2, $5, $7); }
    | T_DEFORM expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeDeform, $3, $2, $4); }
    | T_KEYFR expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeFramer, $3, $2, $5, $7, $9, $11); }
    | T_KEYFR expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeFramer, $3, $2, $5, $7, $9); }
    | T_KEYFR expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeFramer, $3, $2, $5, $7); }
    | T_KEYFR expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeFramer, $3, $2, $4); }
    | T_KEYFR expression command_word ";"
          { $$ = fe->NewNamed(kNodeFramer, $3, $2); }
    | T_LIGHT expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeLight, $3, $2, $5, $7, $9); }
    | T_LIGHT expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeLight, $3, $2, $4); }
    | T_TEXGFX expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeTexgfx, $3, $2, $5, $7, $9); }
    | T_TEXGFX expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeTexgfx, $3, $2, $5, $7); }
    | T_TEXGFX expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeTexgfx, $3, $2, $4); }
    | T_WATER expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeWater, $3, $2, $5, $7, $9); }
    | T_WATER expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeWater, $3, $2, $5, $7); }
    | T_WATER expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeWater, $3, $2, $4); }
    | T_WATER expression command_word ";"
          { $$ = fe->NewNamed(kNodeWater, $3, $2); }
    | T_FLUIDE expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeFluide, $3, $2, $5, $7, $9, $11); }
    | T_FLUIDE expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeFluide, $3, $2, $5, $7, $9); }
    | T_FLUIDE expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeFluide, $3, $2, $5, $7); }
    | T_FLUIDE expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeFluide, $3, $2, $4); }
    | T_FLUIDE expression command_word ";"
          { $$ = fe->NewNamed(kNodeFluide, $3, $2); }
    | T_SHADOW expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeShadow, $3, $2, $5, $7, $9, $11); }
    | T_SHADOW expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeShadow, $3, $2, $5, $7, $9); }
    | T_SHADOW expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeShadow, $3, $2, $5, $7); }
    | T_SHADOW expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeShadow, $3, $2, $4); }
    | T_SHADOW expression command_word ";"
          { $$ = fe->NewNamed(kNodeShadow, $3, $2); }
    | T_BLUR expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeBlur, $3, $2, $5, $7, $9, $11); }
    | T_BLUR expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeBlur, $3, $2, $5, $7, $9); }
    | T_BLUR expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeBlur, $3, $2, $5, $7); }
    | T_BLUR expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeBlur, $3, $2, $4); }
    | T_BLUR expression command_word ";"
          { $$ = fe->NewNamed(kNodeBlur, $3, $2); }
    | T_BLOOM expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeBloom, $3, $2, $5, $7, $9, $11); }
    | T_BLOOM expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeBloom, $3, $2, $5, $7, $9); }
    | T_BLOOM expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeBloom, $3, $2, $5, $7); }
    | T_BLOOM expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeBloom, $3, $2, $4); }
    | T_BLOOM expression command_word ";"
          { $$ = fe->NewNamed(kNodeBloom, $3, $2); }
    | T_GLOW expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeGlow, $3, $2, $5, $7, $9, $11); }
    | T_GLOW expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeGlow, $3, $2, $5, $7, $9); }
    | T_GLOW expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeGlow, $3, $2, $5, $7); }
    | T_GLOW expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeGlow, $3, $2, $4); }
    | T_GLOW expression command_word ";"
          { $$ = fe->NewNamed(kNodeGlow, $3, $2); }
    | T_CSG expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeCSG, $3, $2, $5, $7, $9, $11); }
    | T_CSG expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeCSG, $3, $2, $5, $7, $9); }
    | T_CSG expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeCSG, $3, $2, $5, $7); }
    | T_CSG expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeCSG, $3, $2, $4); }
    | T_CSG expression command_word ";"
          { $$ = fe->NewNamed(kNodeCSG, $3, $2); }
    | T_FLARE expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeFlare, $3, $2, $5, $7, $9, $11); }
    | T_FLARE expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeFlare, $3, $2, $5, $7, $9); }
    | T_FLARE expression command_word "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeFlare, $3, $2, $5, $7); }
    | T_FLARE expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeFlare, $3, $2, $4); }
    | T_PARTICLE expression command_word "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeParticle, $3, $2, $5, $7, $9); }
    | T_PARTICLE expression command_word "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeParticle, $3, $2, $5, $7, $9, $11); }
    | T_PARTICLE expression command_word expression ";"
          { $$ = fe->NewNamed(kNodeParticle, $3, $2, $4); }
    | T_RADIO identifier "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeRadio, $2, $4, $6); }
    | T_RADIO identifier "(" expression ")" ";"
          { $$ = fe->NewNamed(kNodeRadio, $2, $4); }
    | T_RADIO identifier ";"
          { $$ = fe->NewNamed(kNodeRadio, $2); }
    | T_SKYBOX identifier "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeSkybox, $2, $4, $6, $8); }
    | T_SKYBOX identifier expression ";"
          { $$ = fe->NewNamed(kNodeSkybox, $2, $3); }
    | T_SKYBOX "(" T_COMMAS identifier T_COMMAS ")" ";"
          { $$ = fe->NewNamed(kNodeSkybox, $4); }
    | T_SCENE identifier "(" expression "," expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeScene, $2, $4, $6, $8, $10, $12); }
    | T_SCENE identifier "(" expression "," expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeScene, $2, $4, $6, $8, $10); }
    | T_SCENE identifier "(" expression "," expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeScene, $2, $4, $6, $8); }
    | T_SCENE identifier "(" expression "," expression ")" ";"
          { $$ = fe->NewNamed(kNodeScene, $2, $4, $6); }
    | T_SCENE identifier expression ";"
          { $$ = fe->NewNamed(kNodeScene, $2, $3); }
    | T_SCENE identifier ";"
          { $$ = fe->NewNamed(kNodeScene, $2); }
    ;

while_statement
    : T_WHILE "(" expression ")" statement  { $$ = fe->NewNode(kNodeWhile, $3, $5); }
    | T_FOR "(" expression ";" expression ";" expression ")" statement
                                            { $$ = fe->NewNode(kNodeFor, $3, $5, $7, $9); }
    ;

if_statement
    : T_IF "(" expression ")" statement optional_else_statement
          { $$ = $6 ? fe->NewNode(kNodeIfElse, $3, $5, $6) : fe->NewNode(kNodeIf, $3, $5); }
    ;

optional_else_statement
    : T_ELSE statement                      { $$ = $2; }
    | %empty                                { $$ = nullptr; }
    ;

compound_statement
    : "{" statement_list "}"                { $$ = $2; }
    ;

expression
    : equal_expression
    | expression "&&" equal_expression      { $$ = fe->NewNode(kNodeAnd, $1, $3); }
    | expression "||" equal_expression      { $$ = fe->NewNode(kNodeOr, $1, $3); }
    ;

equal_expression
    : equal_expression "==" assign_expression { $$ = fe->NewNode(kNodeEqual, $1, $3); }
    | equal_expression "!=" assign_expression { $$ = fe->NewNode(kNodeNotEqual, $1, $3); }
    | equal_expression ">" assign_expression  { $$ = fe->NewNode(kNodeGreater, $1, $3); }
    | equal_expression "<" assign_expression  { $$ = fe->NewNode(kNodeLess, $1, $3); }
    | equal_expression ">=" assign_expression { $$ = fe->NewNode(kNodeGreaterEqual, $1, $3); }
    | equal_expression "<=" assign_expression { $$ = fe->NewNode(kNodeLessEqual, $1, $3); }
    | assign_expression
    ;

assign_expression
    : lvalue "=" assign_expression          { $$ = fe->NewNode(kNodeAssign, $1, $3); }
    | lvalue "+=" assign_expression         { $$ = fe->NewNode(kNodeAddTo, $1, $3); }
    | lvalue "-=" assign_expression         { $$ = fe->NewNode(kNodeSubFrom, $1, $3); }
    | lvalue "/=" assign_expression         { $$ = fe->NewNode(kNodeDivBy, $1, $3); }
    | lvalue "*=" assign_expression         { $$ = fe->NewNode(kNodeMulBy, $1, $3); }
    | lvalue "%=" assign_expression         { $$ = fe->NewNode(kNodeRemFrom, $1, $3); }
    | add_expression
    ;

add_expression
    : add_expression "+" mul_expression     { $$ = fe->NewNode(kNodeAdd, $1, $3); }
    | add_expression "-" mul_expression     { $$ = fe->NewNode(kNodeSub, $1, $3); }
    | mul_expression
    ;

mul_expression
    : mul_expression "*" simple_expression  { $$ = fe->NewNode(kNodeMul, $1, $3); }
    | mul_expression "/" simple_expression  { $$ = fe->NewNode(kNodeDiv, $1, $3); }
    | mul_expression "%" simple_expression  { $$ = fe->NewNode(kNodeRemainder, $1, $3); }
    | simple_expression
    ;

simple_expression
    : identifier                            { $$ = fe->NewNamed(kNodeRead, $1); }
    | lvalue "++"                           { $$ = fe->NewNode(kNodeIncrement, $1); }
    | "++" lvalue                           { $$ = fe->NewNode(kNodeIncrement, $2); }
    | lvalue "--"                           { $$ = fe->NewNode(kNodeDecrement, $1); }
    | "--" lvalue                           { $$ = fe->NewNode(kNodeDecrement, $2); }
    | identifier "[" expression "]"         { $$ = fe->NewNamed(kNodeRead, $1, $3); }
    | "-" simple_expression                 { $$ = fe->NewNode(kNodeNegate, $2); }
    | "+" simple_expression                 { $$ = $2; }
    | "!" simple_expression                 { $$ = fe->NewNode(kNodeNot, $2); }
    | T_INT "(" expression ")"              { $$ = fe->NewNode(kNodeInt, $3); }
    | T_SIN "(" expression ")"              { $$ = fe->NewNode(kNodeSin, $3); }
    | T_COS "(" expression ")"              { $$ = fe->NewNode(kNodeCos, $3); }
    | T_TAN "(" expression ")"              { $$ = fe->NewNode(kNodeTan, $3); }
    | T_ASIN "(" expression ")"             { $$ = fe->NewNode(kNodeAsin, $3); }
    | T_ACOS "(" expression ")"             { $$ = fe->NewNode(kNodeAcos, $3); }
    | T_ATAN "(" expression ")"             { $$ = fe->NewNode(kNodeAtan, $3); }
    | T_SQRT "(" expression ")"             { $$ = fe->NewNode(kNodeSqrt, $3); }
    | identifier "(" exprlist ")"           { $$ = fe->NewNamed(kNodeCall, $1, $3); fe->CheckCallArity($$, @1.first_line); }
    | T_RANDOM                              { $$ = fe->NewNode(kNodeRandom); }
    | T_RANDOM "(" expression "," expression ")"
                                            { $$ = fe->NewNode(kNodeRandom, $3, $5); }
    | T_TIME                                { $$ = fe->NewNode(kNodeTime); }
    | T_NUM                                 { $$ = fe->NewNumber($1); }
    | "(" expression ")"                    { $$ = $2; }
    | T_LOAD "(" T_COMMAS identifier T_COMMAS "," expression ")"
                                            { $$ = fe->NewNamed(kNodeLoad, $4, $7); }
    | T_LOAD "(" T_COMMAS identifier T_COMMAS ")"
                                            { $$ = fe->NewNamed(kNodeLoad, $4); }
    | T_NEW identifier "(" expression "," expression ")"
                                            { $$ = fe->NewNamed(kNodeNew, $2, $4, $6); }
    | T_NEW identifier "(" expression ")"   { $$ = fe->NewNamed(kNodeNew, $2, $4); }
    | T_NEW identifier                      { $$ = fe->NewNamed(kNodeNew, $2); }
    | T_DELETE identifier "(" expression ")" { $$ = fe->NewNamed(kNodeDelete, $2, $4); }
    | T_DELETE identifier                   { $$ = fe->NewNamed(kNodeDelete, $2); }
    | T_STATUS identifier "(" expression ")" { $$ = fe->NewNamed(kNodeStatus, $2, $4); }
    ;

lvalue
    : identifier                            { $$ = fe->NewNamed(kNodeLvalue, $1); }
    | identifier "[" expression "]"         { $$ = fe->NewNamed(kNodeLvalue, $1, $3); }
    ;

exprlist
    : nonempty_exprlist
    | %empty                                { $$ = fe->NewNode(kNodeEmpty); }
    ;

nonempty_exprlist
    : expression "," nonempty_exprlist      { $$ = fe->NewNode(kNodeArgPair, $1, $3); }
    | expression
    ;

identlist
    : nonempty_identlist
    | %empty
    ;

/* Each parameter joins the function's list as soon as it is read. */
nonempty_identlist
    : identifier                            { fe->AddParameter($1); }
          "," nonempty_identlist
    | identifier                            { fe->AddParameter($1); }
    ;

identifier
    : T_ID                                  { $$ = fe->Identifier($1); }
    ;

/* The word after a target: an identifier, or "object", which the scanner reserves
 * but the light, water, texgfx, framer and deform commands take as a word. */
command_word
    : identifier
    | T_OBJECT                              { $$ = fe->Identifier(strdup("object")); }
    ;

%%
