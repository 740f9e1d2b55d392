// Evaluator: runs the syntax tree on the script task.
//
// Everything here runs on the script task and touches only the tree, the
// symbols and the command ring; it never reads or writes the engine. Values
// are 32-bit floats. Statement lists are walked iteratively, nesting depth is
// counted, and the ring's stop signal is tested at every loop back-edge, after
// every sleep and after every post: once it is raised, scriptActive drops to 0
// and every node evaluates to 0 without touching its children, so the run
// unwinds at once.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct TreeNode;
struct CommandRing;

// 1 while a run is in progress on the script task; Execute does nothing at 0.
extern int scriptActive;

// Deepest nesting of expressions and statements that Execute follows; a
// deeper tree ends the process with a diagnostic. The script task's stack is
// sized for it (kScriptStackBytes).
enum { kMaxEvalDepth = 1000000 };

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

// A fatal script error: writes "parser/tree: <function>: Assertion `<condition>'
// failed." to standard error, flushes standard output and ends the process
// with status 1 at once, without running destructors.
[[noreturn]] void ScriptFatal(const char* function, const char* condition);

// Stack of the script task: room for kMaxEvalDepth nested evaluations.
constexpr size_t kScriptStackBytes = size_t(512) << 20;

// The script task: one thread that evaluates a tree, posting to a ring.
class cScriptTask {
public:
    cScriptTask() = default;
    ~cScriptTask() { Stop(); }
    cScriptTask(const cScriptTask&) = delete;
    cScriptTask& operator=(const cScriptTask&) = delete;

    // Starts the thread on `program`; false when it could not be created.
    bool Start(TreeNode* program, CommandRing* ring);
    // Raises the ring's stop signal and joins the thread; returns at once when
    // no thread runs.
    void Stop();
    // The evaluation has returned (the script's last statement has run).
    bool Ended() const { return ended.load(std::memory_order_acquire); }
    bool Started() const { return started; }

private:
    static void* Main(void* self);

    pthread_t thread{};
    bool started = false;
    std::atomic<bool> ended{false};
    TreeNode* program = nullptr;
    CommandRing* ring = nullptr;
};
