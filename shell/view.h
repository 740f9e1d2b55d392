// The view: start-up, the render loop, input forwarding and teardown of the
// one engine on a host (window or headless). The window host's callbacks
// call these functions; tests call them directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cHost;
class cEngine;

// The program-wide engine; null before InitOpenGL and after TeardownView.
extern cEngine* theEngine;

// Command line: morvane [--headless] [--size WxH] [--frames N] [--until-done] [--grab FILE] [BUNDLE]
struct cOptions {
    bool headless = false;
    int width = 800;
    int height = 600;
    long frames = -1;        // stop after this many loop passes; -1 = no limit
    bool untilDone = false;  // stop at the first pass after the script is done
    std::string grab;        // write the last drawn frame here when the run stops
    std::string bundle;      // as given; empty = the demo bundle beside the executable
    bool help = false;       // --help or -h: show the usage, run nothing
};

// Parses argv; false with a one-line message in *error. At --help or -h it
// stops, with help set.
bool ParseOptions(int argc, char** argv, cOptions* options, std::string* error);
// What --help shows: the command line and a line for each option.
const char* Usage();

// The bundle as an absolute path without a trailing '/': the given one, or
// Demo.app beside the executable. False with a message when it is not a
// directory or its paths cannot fit the engine's path fields.
bool ResolveBundle(const std::string& given, std::string* bundle, std::string* error);

// The view's start-up on a host whose context is current: construct the
// engine, Stop, the start-up settings, InitGL, the first Resize, StartScript
// "script.txt", Start. Answers theEngine.
cEngine* InitOpenGL(cHost* host, const char* bundlePath);
// The start-up settings table, written into a new engine.
void ApplyStartupSettings(cEngine* engine);
// One timer tick: make the context current and run one frame.
void RenderTimer(cHost* host);
// The framebuffer changed size (and once at start).
void DrawRect(cHost* host, int width, int height);
// Keys by their characters: "1" triangles, "2" lines, "3"/"4" move light 0's
// GL position by -100/+100 in x. Answers false for any other key.
bool KeyDown(const char* characters);
// Mouse in view coordinates (origin bottom left, y up).
void MouseDown(double x, double y);
void MouseDragged(double x, double y);
void MouseUp();
void ScrollWheel(double deltaY);
// Destroys the engine with the host's context current; theEngine := null.
// False when a file the engine was to write was not written (a pending
// bake's output is written first of the teardown).
bool TeardownView(cHost* host);

// Set by SIGINT and SIGTERM; the loop reads it and tears down in order.
bool StopRequested();
void RequestStop();
void InstallStopSignals();

// The whole program: parse, open the host, start, loop, grab, tear down.
// Answers the exit status.
int RunMorvane(int argc, char** argv);

/* Not called by the engine itself. */

// The fixed demo scene on a started engine: camera, white fog, one light and
// the model "orologio" with "global_env" as its environment map. 1 done, 0
// when no object slot was free.
int BuildScene(cEngine* engine);
