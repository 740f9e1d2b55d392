// Evaluator: runs the syntax tree on the script task.
//
// Everything here runs on the script task and touches only the tree, the
// symbols and the command ring; it never reads or writes the engine. Values
// are 32-bit floats. Statement lists and chains of binary operations are
// walked iteratively, nesting depth is counted, and the ring's stop signal is tested at every loop back-edge, after
// every sleep and after every post: once it is raised, scriptActive drops to 0
// and every node evaluates to 0 without touching its children, so the run
// unwinds at once.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "parser/tree.h"

struct CommandRing;

// 1 while a run is in progress on the script task; Execute does nothing at 0.
extern int scriptActive;

// What the script's `exit` does. Null (the default): the process ends at once
// with status 0, from the script task. A program that has something to do
// first sets a function before the task starts: `exit` calls it on the
// script task, then the run unwinds as for a stop and the task ends; the
// program ends the process itself.
extern void (*scriptExitHook)();

// Deepest nesting of Execute frames the evaluator follows; a deeper tree ends
// the process with a diagnostic. The parser builds none deeper: statement
// lists and chains of binary operations are walked without recursion, and
// every other level of nesting takes one of the parser's kMaxParseDepth stack
// entries (tree.h).
enum { kMaxEvalDepth = kMaxParseDepth };

// Runs `program` to its end, posting commands to `ring`: scriptActive := 1,
// Execute, scriptActive := 0. Called on the script task.
void RunScript(TreeNode* program, CommandRing* ring);

// Evaluates the node and its subtree; its result is left in node->val and
// also answered.
float Execute(TreeNode* node);

// Stores v into the lvalue's variable or array element.
void AssignValue(TreeNode* lvalue, float v);

// Milliseconds since the program started: the script's `time`.
int64_t ScriptMilliseconds();

// A fatal script error at node `at`: writes "parser/tree: <function>:
// Assertion `<condition>' failed." to standard error, then "at script line N"
// with the line of the statement being run (the innermost statement of the
// run's tree that holds `at`; nothing when none does), flushes standard
// output and ends the process with status 1 at once, without running
// destructors.
[[noreturn]] void ScriptFatal(const char* function, const char* condition, const TreeNode* at = nullptr);

// Stack of the script task: kMaxEvalDepth levels of kStackPerLevel bytes,
// and room for the C library (a fatal error's message, the sleeps). The most
// a level takes, with the frames it calls, is a nested block's (Execute and
// the statement list's walk): measured by bench_evaluator's deepest scripts
// at 466 bytes optimised, 1090 under AddressSanitizer (clang -O1) and 815
// under ThreadSanitizer unoptimised; the budget is about half again as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVANE_STACK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORVANE_STACK_SANITIZED 1
#endif
#endif
#if defined(MORVANE_STACK_SANITIZED) || !defined(__OPTIMIZE__)
constexpr size_t kStackPerLevel = 1536;
#else
constexpr size_t kStackPerLevel = 768;
#endif
constexpr size_t kScriptStackBytes = kMaxEvalDepth * kStackPerLevel + (size_t(1) << 20);

// The script task: one thread that evaluates a tree, posting to a ring.
class cScriptTask {
public:
    cScriptTask() = default;
    ~cScriptTask() { Stop(); }
    cScriptTask(const cScriptTask&) = delete;
    cScriptTask& operator=(const cScriptTask&) = delete;

    // Starts the thread on `program` with a stack of kScriptStackBytes; false
    // when it could not be created, startError then holding the reason (an
    // errno value).
    bool Start(TreeNode* program, CommandRing* ring);
    // Raises the ring's stop signal and joins the thread; returns at once when
    // no thread runs.
    void Stop();
    // The evaluation has returned (the script's last statement has run).
    bool Ended() const { return ended.load(std::memory_order_acquire); }
    bool Started() const { return started; }
    int startError = 0;

private:
    static void* Main(void* self);

    pthread_t thread{};
    bool started = false;
    std::atomic<bool> ended{false};
    TreeNode* program = nullptr;
    CommandRing* ring = nullptr;
};
