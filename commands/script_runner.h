// cScriptRunner: parses "script.txt" on the render thread, runs it on the
// script task and drains the commands it posts.
//
// The runner owns the front end (tree and symbols), the command ring and the
// script task. The task is a thread that runs the evaluator, on a stack that
// holds the deepest nesting the parser accepts; stopping it is cooperative:
// the ring's stop signal wakes every sleep and wait of the task, loops test
// it on each pass, and the thread is then joined. The render thread drains
// the ring at most once per `interval` ms of engine time, and one drain
// executes at most the commands that were pending when it began.
#pragma once

#include <atomic>
#include <cstdint>

#include "parser/command_ring.h"
#include "parser/evaluator.h"
#include "parser/front_end.h"

class cEngine;

class cScriptRunner {
public:
    cScriptTask* task = nullptr;  // the script task, null when none runs
    cEngine* engine;
    uint8_t running = 0;    // commands are executed only while set
    int64_t nextTick = 0;   // ms of engine time: earliest next drain
    int32_t interval = 10;  // ms between drains
    CommandRing ring;
    ScriptFrontEnd frontEnd;      // tree and symbols of the script
    bool* deletedFlag = nullptr;  // set by the destructor while a drain runs
    bool doneReported = false;    // cEngine::ScriptDone has seen Done() once
    bool failed = false;          // did not parse, could not start, or stopped at an unknown command

    // Parses resourceDir + fileName and starts the task when it parsed
    // without error; otherwise the runner stays idle (failed, unless there is
    // no such file). A task that cannot start is said on standard error.
    cScriptRunner(cEngine* engine, const char* fileName);
    ~cScriptRunner();
    cScriptRunner(const cScriptRunner&) = delete;
    cScriptRunner& operator=(const cScriptRunner&) = delete;

    // Render thread, once per frame: executes the commands pending in the
    // ring, at most once per interval. False when it did not drain or stopped
    // at an unrecognised command.
    bool RunPendingCommands();
    // running := 0; stops and joins the task.
    void Stop();
    void SetRunning(int flag);
    void SetInterval(int ms) { interval = ms; }
    // The script is done: no task ever ran, draining stopped, or the task
    // ended and every command it posted was executed.
    bool Done() const;

    // Executes one command on the engine: 0 handled, 1 not recognised
    // (dispatcher.cpp).
    static int Dispatch(cScriptRunner* runner, uint8_t kind, const char* word, int64_t* answer, float v0,
                        float v1, float v2, float v3, float v4);
};
