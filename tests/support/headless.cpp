#include "support/headless.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "resources/image.h"
#include "shell/host.h"
#include "shell/view.h"

namespace fs = std::filesystem;

TempDir::TempDir(const char* tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        return;
    }
    path = fs::weakly_canonical(buffer.data()).string();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
}

TestBundle::TestBundle() : root("morvane-bundle") {
    bundlePath = root.path + "/Test.app";
    resourceDir = bundlePath + "/Contents/Resources/";
    std::error_code ec;
    fs::create_directories(resourceDir, ec);
}

TestBundle::TestBundle(std::initializer_list<std::pair<std::string, std::string>> files) : TestBundle() {
    for (const auto& f : files) Write(f.first, f.second);
}

std::string TestBundle::Write(const std::string& name, const std::string& contents) const {
    return WriteBytes(name, contents.data(), contents.size());
}

std::string TestBundle::WriteBytes(const std::string& name, const void* data, size_t size) const {
    std::string p = resourceDir + name;
    std::error_code ec;
    fs::create_directories(fs::path(p).parent_path(), ec);
    std::ofstream f(p, std::ios::binary);
    f.write(static_cast<const char*>(data), std::streamsize(size));
    if (!f) ADD_FAILURE() << "cannot write " << p;
    return p;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "";
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string TestBundle::Read(const std::string& name) const { return ReadWholeFile(resourceDir + name); }

std::array<uint8_t, 4> Frame::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || rgba.size() < size_t(width) * height * 4)
        return {0, 0, 0, 0};
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

cHost* OpenTestHost(int width, int height) {
    cHostOptions o;
    o.width = width;
    o.height = height;
    o.samples = 0;
    std::string error;
    cHost* host = OpenEglHost(o, &error);
    if (!host) ADD_FAILURE() << "no headless context: " << error;
    return host;
}

HeadlessEngine::HeadlessEngine(const TestBundle& bundle, int width, int height, bool withStartup)
    : startup(withStartup) {
    host = OpenTestHost(width, height);
    if (!host) return;
    host->MakeCurrent();
    if (startup)
        engine = InitOpenGL(host, bundle.bundlePath.c_str());
    else
        engine = new cEngine(nullptr, host, bundle.bundlePath.c_str());
}

HeadlessEngine::~HeadlessEngine() {
    if (!host) return;
    if (startup) {
        TeardownView(host);
    } else {
        host->MakeCurrent();
        delete engine;
    }
    engine = nullptr;
    CloseHost(host);
}

void HeadlessEngine::MakeCurrent() {
    if (host) host->MakeCurrent();
}

void HeadlessEngine::Frames(int n) {
    if (!host || !engine) return;
    for (int i = 0; i < n; i++) {
        host->MakeCurrent();
        engine->RenderFrame();
    }
}

Frame HeadlessEngine::Read() {
    Frame f;
    if (host && !host->ReadShownFrame(&f.rgba, &f.width, &f.height)) ADD_FAILURE() << "cannot read the frame";
    return f;
}

std::string FailureImagePath() {
    static std::atomic<int> counter{0};
    std::string dir = std::string(MORVANE_BUILD_DIR) + "/test-failures";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string name = "frame";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    int n = counter++;
    return dir + "/" + name + (n ? "-" + std::to_string(n) : "") + ".png";
}

std::string SaveFrame(const Frame& frame, const std::string& path) {
    return WriteOpaqueImage(path, frame.rgba, frame.width, frame.height) ? path : "";
}

namespace {

std::string Hex(std::array<uint8_t, 4> c) {
    char b[32];
    std::snprintf(b, sizeof b, "(%d, %d, %d, %d)", c[0], c[1], c[2], c[3]);
    return b;
}

bool Near(std::array<uint8_t, 4> a, std::array<uint8_t, 4> b, int tol) {
    for (int i = 0; i < 4; i++)
        if (std::abs(int(a[i]) - int(b[i])) > tol) return false;
    return true;
}

}  // namespace

::testing::AssertionResult PixelNear(const Frame& frame, int x, int y, std::array<uint8_t, 4> want, int tol) {
    std::array<uint8_t, 4> got = frame.At(x, y);
    if (x >= 0 && y >= 0 && x < frame.width && y < frame.height && Near(got, want, tol))
        return ::testing::AssertionSuccess();
    std::string saved = SaveFrame(frame, FailureImagePath());
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") of " << frame.width << "x" << frame.height << " is "
           << Hex(got) << ", want " << Hex(want) << " +-" << tol << "; frame written to " << saved;
}

::testing::AssertionResult AllPixelsNear(const Frame& frame, std::array<uint8_t, 4> want, int tol,
                                         std::array<int, 4> skip) {
    int bad = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < frame.height; y++)
        for (int x = 0; x < frame.width; x++) {
            if (x >= skip[0] && x < skip[2] && y >= skip[1] && y < skip[3]) continue;
            if (!Near(frame.At(x, y), want, tol)) {
                if (!bad++) firstX = x, firstY = y;
            }
        }
    if (!bad && frame.width > 0) return ::testing::AssertionSuccess();
    std::string saved = SaveFrame(frame, FailureImagePath());
    return ::testing::AssertionFailure()
           << bad << " pixels differ from " << Hex(want) << ", first (" << firstX << ", " << firstY
           << ") = " << Hex(frame.At(firstX, firstY)) << "; frame written to " << saved;
}

namespace {

// RunProgram, and once ready(pid, standard error so far) answers true (asked
// as output arrives and every 5 ms) act(pid), when given, is called and the
// time to the program's end measured.
ProcessResult RunWhenReady(const std::vector<std::string>& argv, int timeoutSeconds,
                           const std::vector<std::string>& environment, const ProcessCondition& ready,
                           const std::function<void(int)>& act) {
    ProcessResult r;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (const std::string& kv : environment) putenv(strdup(kv.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::fprintf(stderr, "cannot run %s\n", args[0]);
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    std::chrono::steady_clock::time_point actedAt;
    double cpuAtAct = -1;
    bool acted = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        const bool waiting = !acted && ready;
        if (poll(fds, 2, waiting ? int(std::min<long long>(left.count(), 5)) : int(left.count())) < 0) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            }
        }
        if (!acted && ready && ready(int(pid), r.err)) {
            acted = true;
            actedAt = std::chrono::steady_clock::now();
            cpuAtAct = ProcessCpuSeconds(int(pid));
            if (act) act(int(pid));
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    rusage usage = {};
    wait4(pid, &status, 0, &usage);
    if (acted) {
        r.stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - actedAt).count();
        if (cpuAtAct >= 0) r.stopCpuSeconds = CpuSeconds(usage) - cpuAtAct;
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv, int timeoutSeconds,
                         const std::vector<std::string>& environment) {
    return RunWhenReady(argv, timeoutSeconds, environment, nullptr, nullptr);
}

ProcessResult RunExecutableUntilCue(const std::vector<std::string>& args, const std::string& cue,
                                    const std::function<void(int)>& act, int timeoutSeconds,
                                    const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {MORVANE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunWhenReady(
        argv, timeoutSeconds, environment,
        [&cue](int, const std::string& err) { return !cue.empty() && err.find(cue) != std::string::npos; },
        act);
}

ProcessResult RunExecutableUntil(const std::vector<std::string>& args, const std::function<bool(int)>& ready,
                                 const std::function<void(int)>& act, int timeoutSeconds,
                                 const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {MORVANE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunWhenReady(
        argv, timeoutSeconds, environment, [&ready](int pid, const std::string&) { return ready(pid); }, act);
}

ProcessResult RunExecutableWhen(const std::vector<std::string>& args, const ProcessCondition& ready,
                                const std::function<void(int)>& act, int timeoutSeconds,
                                const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {MORVANE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunWhenReady(argv, timeoutSeconds, environment, ready, act);
}

double ProcessCpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t name = line.rfind(')');  // the command's name may hold spaces
    if (name == std::string::npos) return -1;
    std::istringstream fields(line.substr(name + 1));
    std::string skipped;
    for (int i = 0; i < 11; i++) fields >> skipped;  // state .. cmajflt
    long long user = 0, system = 0;
    if (!(fields >> user >> system)) return -1;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

double CpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

long ProcessStatusKb(int pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

ProcessResult RunExecutable(const std::vector<std::string>& args, int timeoutSeconds,
                            const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {MORVANE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, timeoutSeconds, environment);
}

int RunWithFileSizeLimit(size_t limit, int (*body)(void*), void* data) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        const rlimit r{rlim_t(limit), rlim_t(limit)};
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(125);
        const int answer = body(data);
        std::fflush(nullptr);
        _exit(answer);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ReadImageFile(const std::string& path, Frame* frame) {
    FreeImage_Initialise(FALSE);
    bool ok = false;
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
    if (FIBITMAP* image = format != FIF_UNKNOWN ? FreeImage_Load(format, path.c_str(), 0) : nullptr) {
        bool hasAlpha = FreeImage_GetBPP(image) == 32;
        if (FIBITMAP* rgba = FreeImage_ConvertTo32Bits(image)) {
            frame->width = int(FreeImage_GetWidth(rgba));
            frame->height = int(FreeImage_GetHeight(rgba));
            frame->rgba.resize(size_t(frame->width) * frame->height * 4);
            for (int y = 0; y < frame->height; y++) {
                const BYTE* row = FreeImage_GetScanLine(rgba, y);
                for (int x = 0; x < frame->width; x++) {
                    uint8_t* d = &frame->rgba[(size_t(y) * frame->width + x) * 4];
                    d[0] = row[x * 4 + FI_RGBA_RED];
                    d[1] = row[x * 4 + FI_RGBA_GREEN];
                    d[2] = row[x * 4 + FI_RGBA_BLUE];
                    d[3] = hasAlpha ? row[x * 4 + FI_RGBA_ALPHA] : 255;
                }
            }
            FreeImage_Unload(rgba);
            ok = true;
        }
        FreeImage_Unload(image);
    }
    FreeImage_DeInitialise();
    return ok;
}
