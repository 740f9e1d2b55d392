// The view: what the original's window view did, as functions of the shell.
//
// Start-up follows the view's order (engine, Stop, start-up settings, InitGL,
// StartScript, Start); each loop pass is one timer tick. The window host
// forwards GLFW's callbacks here with y flipped to the view's bottom-left
// origin. Closing the window (or its destruction by another program), SIGINT
// and SIGTERM all end the loop and run the same teardown: the engine is
// destroyed with its context current, so its cleanup (and a baker's pending
// output) completes before exit. The script's exit ends the process at once;
// with a grab to write, the loop does that once the script is done.
#include "shell/view.h"

#include <epoxy/gl.h>
#include <FreeImage.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <limits.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "parser/evaluator.h"
#include "resources/image.h"
#include "scene/light.h"
#include "shell/host.h"

cEngine* theEngine = nullptr;

namespace {

volatile std::sig_atomic_t gStop = 0;
bool gDragging = false;
GLFWwindow* gWindow = nullptr;  // the window host's, whose close is a stop
int64_t gLastPoll = 0;          // ms: the window's events last looked at by StopAsked

void OnStopSignal(int) { gStop = 1; }

// A view coordinate as the engine's 16-bit mouse field: truncated, clamped.
int16_t MousePixel(double v) {
    if (!(v > -32768.0)) return v != v ? 0 : -32768;
    if (v >= 32767.0) return 32767;
    return int16_t(v);
}

// The sides that --size takes.
constexpr long kMaxSide = 16384;

// Digits only (no sign, no spaces); a number past max reads as max + 1.
bool ParseDigits(const char* text, const char** end, long max, long* value) {
    long n = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) n = std::min(n * 10 + (*p - '0'), max + 1);
    if (p == text) return false;
    *end = p;
    *value = n;
    return true;
}

// WxH: false with the reason in *error.
bool ParseSize(const char* text, int* width, int* height, std::string* error) {
    const char* p = text;
    long w = 0, h = 0;
    if (!ParseDigits(p, &p, kMaxSide, &w) || (*p != 'x' && *p != 'X') || !ParseDigits(p + 1, &p, kMaxSide, &h) ||
        *p) {
        *error = std::string("--size wants WxH, got \"") + text + "\"";
        return false;
    }
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        *error = "--size takes sides of 1 to " + std::to_string(kMaxSide) + " pixels, got \"" + text + "\"";
        return false;
    }
    *width = int(w);
    *height = int(h);
    return true;
}

// A count of loop passes, digits only; beyond the long range it is LONG_MAX
// (no practical limit).
bool ParseCount(const char* text, long* count) {
    if (!*text || std::strspn(text, "0123456789") != std::strlen(text)) return false;
    *count = std::strtol(text, nullptr, 10);
    return true;
}

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (slash) *slash = 0;
    return path;
}

// GLFW callbacks: the window's cursor is y-down from its top left.
double gCursorX = 0, gCursorY = 0;

double FlipY(GLFWwindow* window, double y) {
    auto* host = static_cast<cHost*>(glfwGetWindowUserPointer(window));
    int w = 0, h = 0;
    host->Size(&w, &h);
    return h - y;
}

void OnFramebufferSize(GLFWwindow* window, int width, int height) {
    auto* host = static_cast<cHost*>(glfwGetWindowUserPointer(window));
    DrawRect(host, width, height);
}

void OnRefresh(GLFWwindow* window) {
    auto* host = static_cast<cHost*>(glfwGetWindowUserPointer(window));
    int w = 0, h = 0;
    host->Size(&w, &h);
    if (w > 0 && h > 0) DrawRect(host, w, h);
}

void OnChar(GLFWwindow*, unsigned int codepoint) {
    if (codepoint < 128) {
        char text[2] = {char(codepoint), 0};
        KeyDown(text);
    }
}

void OnMouseButton(GLFWwindow* window, int button, int action, int) {
    if (button != GLFW_MOUSE_BUTTON_LEFT) return;
    if (action == GLFW_PRESS)
        MouseDown(gCursorX, FlipY(window, gCursorY));
    else if (action == GLFW_RELEASE)
        MouseUp();
}

void OnCursor(GLFWwindow* window, double x, double y) {
    gCursorX = x;
    gCursorY = y;
    MouseDragged(x, FlipY(window, y));
}

void OnScroll(GLFWwindow*, double, double dy) { ScrollWheel(dy); }

// The script's exit, on the script task, when a grab is to be written: the
// render loop ends the process once the script is done.
std::atomic<bool> gScriptExited{false};

void OnScriptExit() { gScriptExited.store(true, std::memory_order_release); }

void SayGrabNotWritten(const std::string& path, const char* why) {
    std::fprintf(stderr, "morvane: cannot write the grab %s: %s\n", path.c_str(), why);
}

// Writes the frame last shown to the --grab file; false, said on standard
// error, when it cannot.
bool WriteGrab(cHost* host, const std::string& path) {
    std::vector<uint8_t> frame;
    int w = 0, h = 0;
    const char* why = nullptr;
    if (!host->ReadShownFrame(&frame, &w, &h))
        why = "no frame was drawn";
    else if (!WriteOpaqueImage(path, frame, w, h))
        why = std::strerror(errno);
    if (why) SayGrabNotWritten(path, why);
    return !why;
}

// The engine's stop check during long work on the render thread: a signal,
// or a close of the window, whose events are looked at every 20 ms meanwhile.
bool StopAsked() {
    if (StopRequested()) return true;
    if (!gWindow) return false;
    const int64_t now = NowMilliseconds();
    if (now - gLastPoll >= 20) {
        gLastPoll = now;
        glfwPollEvents();
    }
    return glfwWindowShouldClose(gWindow);
}

void ConnectWindow(cHost* host) {
    GLFWwindow* window = GlfwHostWindow(host);
    gWindow = window;
    if (!window) return;
    glfwSetWindowUserPointer(window, host);
    glfwSetFramebufferSizeCallback(window, OnFramebufferSize);
    glfwSetWindowRefreshCallback(window, OnRefresh);
    glfwSetCharCallback(window, OnChar);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetCursorPosCallback(window, OnCursor);
    glfwSetScrollCallback(window, OnScroll);
}

}  // namespace

const char* Usage() {
    return "usage: morvane [--headless] [--size WxH] [--frames N] [--until-done] [--grab FILE] [BUNDLE]\n"
           "  BUNDLE        a folder whose Contents/Resources/ holds script.txt and its files\n"
           "                (without it, Demo.app beside the program)\n"
           "  --headless    draw offscreen (EGL), with no window and no X server\n"
           "  --size WxH    the window's or the offscreen frame's size, sides of 1 to 16384\n"
           "                pixels (default 800x600)\n"
           "  --frames N    stop after N passes of the render loop\n"
           "  --until-done  stop once the script has ended and its commands ran\n"
           "  --grab FILE   write the last frame when the run stops: PNG for .png, else TGA\n"
           "  -h, --help    show this and exit\n";
}

bool ParseOptions(int argc, char** argv, cOptions* o, std::string* error) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                *error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--headless") {
            o->headless = true;
        } else if (a == "--until-done") {
            o->untilDone = true;
        } else if (a == "--size") {
            const char* v = value("--size");
            if (!v || !ParseSize(v, &o->width, &o->height, error)) return false;
        } else if (a == "--frames") {
            const char* v = value("--frames");
            if (!v) return false;
            if (!ParseCount(v, &o->frames)) {
                *error = std::string("--frames wants a count, got \"") + v + "\"";
                return false;
            }
        } else if (a == "--grab") {
            const char* v = value("--grab");
            if (!v) return false;
            if (!*v) {
                *error = "--grab wants a file name, got \"\"";
                return false;
            }
            o->grab = v;
        } else if (a == "--help" || a == "-h") {
            o->help = true;
            return true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            *error = "unknown option " + a;
            return false;
        } else if (a.empty()) {
            *error = "bundle is not a directory: \"\"";
            return false;
        } else if (o->bundle.empty()) {
            o->bundle = a;
        } else {
            *error = "more than one bundle given";
            return false;
        }
    }
    return true;
}

bool ResolveBundle(const std::string& given, std::string* bundle, std::string* error) {
    std::string path = given.empty() ? ExecutableDirectory() + "/Demo.app" : given;
    char absolute[PATH_MAX];
    if (!BundleFromDirectory(path.c_str(), absolute, sizeof absolute)) {
        *error = "bundle is not a directory: " + path;
        return false;
    }
    *bundle = absolute;
    if (!cEngine::BundlePathFits(bundle->c_str())) {
        *error = "bundle path too long for the engine's paths (" + std::to_string(bundle->size()) +
                 " characters): " + *bundle;
        return false;
    }
    return true;
}

void ApplyStartupSettings(cEngine* e) {
    e->orthographic = 0;
    e->envMaps = 1;
    e->lightmaps = 1;
    e->vertexPrograms = e->fragmentPrograms = e->embossBump = e->dot3Bump = 1;
    e->stencilEffects = 0;
    e->flareDepthProbe = 1;
    e->multisample = 1;
    e->maxTextureSize = 0;
    e->fov = 40.0f;
    e->vsync = 0;
    e->showStatistics = 1;
    e->textureCompression = 0;
    e->trilinear = 1;
    e->anisotropy = 1;
    e->anisotropyLevel = 2;
    e->geometryMode = 0;
    e->textureFilter = 6;
    e->wantFps = 1000;
    e->mouseControl = 1;
}

cEngine* InitOpenGL(cHost* host, const char* bundlePath) {
    host->MakeCurrent();
    theEngine = new cEngine(nullptr, host, bundlePath);
    theEngine->stopFn = StopAsked;
    theEngine->Stop();
    ApplyStartupSettings(theEngine);
    theEngine->InitGL();
    int w = 0, h = 0;
    host->Size(&w, &h);
    DrawRect(host, w, h);
    theEngine->StartScript("script.txt");
    theEngine->Start();
    return theEngine;
}

void RenderTimer(cHost* host) {
    host->MakeCurrent();
    if (theEngine) theEngine->RenderFrame();
}

void DrawRect(cHost* host, int width, int height) {
    host->MakeCurrent();
    if (theEngine) theEngine->Resize(width, height, 0);
}

bool KeyDown(const char* c) {
    if (std::strcmp(c, "1") == 0 || std::strcmp(c, "2") == 0) {
        if (theEngine) theEngine->SetDrawMode(c[0] == '1');
        return true;
    }
    if (std::strcmp(c, "3") == 0 || std::strcmp(c, "4") == 0) {
        if (cLight* l = theEngine ? theEngine->lights[0] : nullptr) {
            l->glPosition[0] += c[0] == '3' ? -100.0f : 100.0f;
            glLightfv(GLenum(l->glLight), GL_POSITION, l->glPosition);
        }
        return true;
    }
    return false;
}

void MouseDown(double x, double y) {
    if (theEngine) {
        theEngine->mousePrevX = MousePixel(x);
        theEngine->mousePrevY = MousePixel(y);
    }
    gDragging = true;
}

void MouseDragged(double x, double y) {
    if (!gDragging) return;
    if (theEngine) {
        theEngine->mouseX = MousePixel(x);
        theEngine->mouseY = MousePixel(y);
        theEngine->MouseDragged();
    }
}

void MouseUp() { gDragging = false; }

void ScrollWheel(double deltaY) {
    if (theEngine) theEngine->ScrollWheel(float(deltaY));
}

bool TeardownView(cHost* host) {
    if (!theEngine) return true;
    host->MakeCurrent();
    theEngine->DeleteRadio();  // the cleanup's first step, taken here to see how its files fared
    const bool written = !theEngine->writeFailed;
    delete theEngine;
    theEngine = nullptr;
    gDragging = false;
    return written;
}

bool StopRequested() { return gStop != 0; }
void RequestStop() { gStop = 1; }

void InstallStopSignals() {
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int RunMorvane(int argc, char** argv) {
    // llvmpipe allocates per draw; without a high trim threshold glibc hands
    // the heap back to the kernel every frame. Setting it fixes the mmap
    // threshold too, which would stay at 128 KB: every larger block (a draw of
    // some ten thousand triangles needs several) would be fresh pages each
    // time, zeroed as they are touched. Blocks up to the largest threshold
    // (32 MB) come from the heap instead.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    cOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "morvane: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(Usage(), stdout);
        return 0;
    }
    std::string bundle;
    if (!ResolveBundle(options.bundle, &bundle, &error)) {
        std::fprintf(stderr, "morvane: %s\n", error.c_str());
        return 1;
    }
    // A grab that could not be written would be found out only when the run ends.
    if (!options.grab.empty() && !CheckNamedFileWritable(options.grab.c_str())) {
        SayGrabNotWritten(options.grab, std::strerror(errno));
        return 1;
    }
    // A set of files that a stopped run was putting in place (a bake's) is finished or
    // undone before anything of the bundle is read.
    cEngine::FinishLeftFiles(bundle.c_str());
    // Before the host opens, so a signal during start-up still ends in the teardown.
    InstallStopSignals();
    // A write past the file-size limit fails with EFBIG and is reported like
    // a full disk, instead of the signal ending the run in the middle of it.
    signal(SIGXFSZ, SIG_IGN);
    cHostOptions hostOptions;
    hostOptions.width = options.width;
    hostOptions.height = options.height;
    hostOptions.samples = options.headless ? 0 : 2;
    hostOptions.keepShownFrame = !options.grab.empty();
    cHost* host = options.headless ? OpenEglHost(hostOptions, &error) : OpenGlfwHost(hostOptions, &error);
    if (!host) {
        std::fprintf(stderr, "morvane: %s\n", error.c_str());
        return 1;
    }
    ConnectWindow(host);
    if (!options.grab.empty()) scriptExitHook = OnScriptExit;  // before the script task starts
    InitOpenGL(host, bundle.c_str());

    GLFWwindow* window = GlfwHostWindow(host);
    for (long pass = 0;; pass++) {
        if (StopRequested()) break;
        if (options.frames >= 0 && pass >= options.frames) break;
        const bool exited = gScriptExited.load(std::memory_order_acquire);
        if ((options.untilDone || exited) && theEngine->ScriptDone()) {
            // The script's exit with a grab: the frame of the commands it
            // posted before is drawn; the process then ends as exit does.
            if (exited) {
                const int status = WriteGrab(host, options.grab) ? 0 : 1;
                std::fflush(stdout);
                std::fflush(stderr);
                _exit(status);
            }
            break;
        }
        if (window) {
            glfwPollEvents();
            if (glfwWindowShouldClose(window) || StopRequested()) break;
        }
        RenderTimer(host);
    }

    // For the tests of the window's pace: how long the render thread's own
    // time (see cEngine::longestFrameStretch) went at most between two frames.
    if (std::getenv("MORVANE_FRAME_STRETCH"))
        std::fprintf(stderr, "morvane: %lld frames shown, at most %.3f s of the render thread's time apart\n",
                     (long long)theEngine->framesShown, double(theEngine->longestFrameStretch) * 1e-9);
    // A script that failed (did not parse, could not start, stopped at an
    // unrecognised command) gives its own status, however the run ended.
    int status = theEngine->ScriptFailed() ? 3 : 0;
    if (!options.grab.empty() && !WriteGrab(host, options.grab) && status == 0) status = 1;
    // A file the engine was to write and did not (each said on stderr).
    if (!TeardownView(host) && status == 0) status = 1;
    CloseHost(host);
    gWindow = nullptr;
    return status;
}
