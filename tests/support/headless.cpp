/*
 * Support for the tests on disk and in processes: temporary directories and app bundles, a
 * headless EGL engine, pixel checks on frames, image files, and child programs run under time
 * limits. Each RunExecutable variant prefixes the executable to its arguments and hands off to
 * RunWhenReady, which forks the program into its own process group, collects its output through
 * two pipes, calls a ready condition and then act, and measures the time from act to the end. When
 * a deadline passes, ReportHang gathers stacks through ThreadStacks: gdb where it is on PATH,
 * otherwise /proc, for every process of the group. HangGuard, shared by WaitWithHangGuard and
 * RepeatWithHangGuard, reports at most once per guard; a listener also forks a watchdog for each
 * test that dumps this process's stacks and aborts it.
 */
#include "support/headless.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/engine.h"
#include "resources/image.h"
#include "shell/host.h"
#include "shell/view.h"

namespace fs = std::filesystem;

// An empty or unset TMPDIR falls back to /tmp, so the tag "morvane-bundle" gives
// /tmp/morvane-bundle-XXXXXX; when mkdtemp fails, path stays empty and the destructor removes
// nothing.
TempDir::TempDir(const char* tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + "-XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        return;
    }
    // The directory exists by now, so weakly_canonical resolves all of it to an absolute path
    // without symbolic links.
    path = fs::weakly_canonical(buffer.data()).string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path.empty()) fs::remove_all(path, ec);
}

// The bundle is laid out as Test.app/Contents/Resources/, and resourceDir keeps its trailing slash
// so file names are appended to it directly.
TestBundle::TestBundle() : root("morvane-bundle") {
    bundlePath = root.path + "/Test.app";
    resourceDir = bundlePath + "/Contents/Resources/";
    std::error_code ec;
    fs::create_directories(resourceDir, ec);
}

// Delegating first means the resource directory exists before any file is written.
TestBundle::TestBundle(std::initializer_list<std::pair<std::string, std::string>> files) : TestBundle() {
    for (const auto& f : files) Write(f.first, f.second);
}

std::string TestBundle::Write(const std::string& name, const std::string& contents) const {
    return WriteBytes(name, contents.data(), contents.size());
}

std::string TestBundle::WriteBytes(const std::string& name, const void* data, size_t size) const {
    std::string p = resourceDir + name;
    std::error_code ec;
    // A name may contain subdirectories, such as "a/b.txt"; they are created before the file is
    // opened.
    fs::create_directories(fs::path(p).parent_path(), ec);
    std::ofstream f(p, std::ios::binary);
    f.write(static_cast<const char*>(data), std::streamsize(size));
    // The stream state is checked only after the write, so a failure to open and a failure to
    // write are both reported; the path is returned either way.
    if (!f) ADD_FAILURE() << "cannot write " << p;
    return p;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A missing or unreadable file reads as "", the same as an empty file.
    if (!f) return "";
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string TestBundle::Read(const std::string& name) const { return ReadWholeFile(resourceDir + name); }

std::array<uint8_t, 4> Frame::At(int x, int y) const {
    // A coordinate out of range, or a buffer shorter than width × height × 4 bytes, gives {0, 0,
    // 0, 0} rather than reading past the end.
    if (x < 0 || y < 0 || x >= width || y >= height || rgba.size() < size_t(width) * height * 4)
        return {0, 0, 0, 0};
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

cHost* OpenTestHost(int width, int height) {
    cHostOptions o;
    o.width = width;
    o.height = height;
    // Zero samples: the headless context has no multisampling.
    o.samples = 0;
    std::string error;
    cHost* host = OpenEglHost(o, &error);
    if (!host) ADD_FAILURE() << "no headless context: " << error;
    return host;
}

// withStartup chooses between the full start-up through InitOpenGL and a bare cEngine; the
// destructor undoes whichever was chosen.
HeadlessEngine::HeadlessEngine(const TestBundle& bundle, int width, int height, bool withStartup)
    : startup(withStartup) {
    host = OpenTestHost(width, height);
    if (!host) return;
    // The context is made current before the engine is created, so whatever GL set-up the engine
    // does goes to this host.
    host->MakeCurrent();
    if (startup)
        engine = InitOpenGL(host, bundle.bundlePath.c_str());
    else
        engine = new cEngine(nullptr, host, bundle.bundlePath.c_str());
}

HeadlessEngine::~HeadlessEngine() {
    if (!host) return;
    // Teardown mirrors construction: TeardownView for a started view; otherwise the context is
    // made current again before the engine is deleted.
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
        // The host is made current before every frame, so each frame draws into this context even
        // if another was made current between calls.
        host->MakeCurrent();
        engine->RenderFrame();
    }
}

Frame HeadlessEngine::Read() {
    Frame f;
    // Without a host the frame stays empty and no failure is added.
    if (host && !host->ReadShownFrame(&f.rgba, &f.width, &f.height)) ADD_FAILURE() << "cannot read the frame";
    return f;
}

// The counter is shared by the whole process, so only its first saved image has no suffix; the
// third image of the run, say, is written as Suite.Test-2.png. Slashes, as in parameterised test
// names, become underscores.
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
    // An image that cannot be written gives "", so the failure message then names no file.
    return WriteOpaqueImage(path, frame.rgba, frame.width, frame.height) ? path : "";
}

namespace {

std::string Hex(std::array<uint8_t, 4> c) {
    char b[32];
    std::snprintf(b, sizeof b, "(%d, %d, %d, %d)", c[0], c[1], c[2], c[3]);
    return b;
}

// The tolerance is per channel and inclusive: 250 against 255 passes with tol 5 and fails with tol
// 4.
bool Near(std::array<uint8_t, 4> a, std::array<uint8_t, 4> b, int tol) {
    for (int i = 0; i < 4; i++)
        if (std::abs(int(a[i]) - int(b[i])) > tol) return false;
    return true;
}

}  // namespace

::testing::AssertionResult PixelNear(const Frame& frame, int x, int y, std::array<uint8_t, 4> want, int tol) {
    std::array<uint8_t, 4> got = frame.At(x, y);
    // The bounds are checked here too, because At answers zeros for a pixel outside the frame,
    // which could otherwise match a wanted transparent black.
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
            // skip is a half-open rectangle {x0, y0, x1, y1}; the pixels inside it are not
            // compared.
            if (x >= skip[0] && x < skip[2] && y >= skip[1] && y < skip[3]) continue;
            if (!Near(frame.At(x, y), want, tol)) {
                if (!bad++) firstX = x, firstY = y;
            }
        }
    // An empty frame fails even with no differing pixel; then firstX and firstY stay -1 and At
    // reports zeros.
    if (!bad && frame.width > 0) return ::testing::AssertionSuccess();
    std::string saved = SaveFrame(frame, FailureImagePath());
    return ::testing::AssertionFailure()
           << bad << " pixels differ from " << Hex(want) << ", first (" << firstX << ", " << firstY
           << ") = " << Hex(frame.At(firstX, firstY)) << "; frame written to " << saved;
}

namespace {

using Clock = std::chrono::steady_clock;

// The command line for a message: its words, each cut to a length that keeps
// a long script or shell command readable.
std::string CommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += ' ';
        // Each word longer than 120 characters is cut to 117 and "..." appended, giving exactly
        // 120.
        line += a.size() > 120 ? a.substr(0, 117) + "..." : a;
    }
    return line;
}

// Fields of /proc/<pid>/stat after the command's name (state first), and the name.
bool StatFields(const std::string& path, std::string* name, std::vector<std::string>* fields,
                std::string* line = nullptr) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    // rfind finds the last ')', so a name that itself contains ')' stays whole.
    const size_t open = text.find('('), close = text.rfind(')');  // the name may hold spaces
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    *name = text.substr(open + 1, close - open - 1);
    std::istringstream words(text.substr(close + 1));
    fields->clear();
    for (std::string w; words >> w;) fields->push_back(w);
    if (line) *line = text;
    // fields[0] is the state, [1] the parent pid and [2] the process group; callers index [2], so
    // at least three fields are required.
    return fields->size() > 2;
}

// pid first, then the other processes of the group it leads.
std::vector<int> GroupOf(int pid) {
    std::vector<int> pids = {pid};
    // Only a process that leads its own group has others collected with it; any other pid comes
    // back alone.
    if (getpgid(pid_t(pid)) != pid) return pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string n = entry.path().filename().string();
        // Only the numeric entries of /proc are processes; pid itself was already put first.
        if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) == pid)
            continue;
        std::string name;
        std::vector<std::string> fields;
        // A process belongs to the group when its group field equals pid.
        if (StatFields(entry.path().string() + "/stat", &name, &fields) && fields[2] == std::to_string(pid))
            pids.push_back(std::stoi(n));
    }
    return pids;
}

// The debugger on PATH; "" when there is none.
std::string Debugger() {
    const char* path = std::getenv("PATH");
    // An unset or empty PATH is searched as /usr/bin:/bin.
    std::istringstream dirs(path && *path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/gdb").c_str(), X_OK) == 0) return dir + "/gdb";
    return "";
}

// gdb in batch mode, without start-up files or symbol downloads: the
// backtraces of every thread of pid.
std::vector<std::string> DebuggerCommand(const std::string& gdb, int pid) {
    return {gdb,
            "-nx",
            "-batch",
            "-iex",
            "set debuginfod enabled off",
            "-ex",
            "set pagination off",
            "-ex",
            "thread apply all bt",
            "-p",
            std::to_string(pid)};
}

// gdb's backtraces of every thread of pid; "" when it took none. Its output
// goes to a file, not a pipe: attached to this very process it stops the
// reader, and a full pipe would then hold both.
std::string DebuggerStacks(const std::string& gdb, int pid, std::string* why) {
    TempDir dir("morvane-stacks");
    const std::string file = dir.path + "/bt";
    if (pid == getpid()) prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // a child may attach
    // Buffered stdio is flushed before the fork so the child cannot write it out a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return "";
    if (child == 0) {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDONLY);
        // Exit status 127 means the child could not set up its descriptors or run gdb.
        if (fd < 0 || null < 0) _exit(127);
        dup2(null, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        const std::vector<std::string> words = DebuggerCommand(gdb, pid);
        std::vector<char*> args;
        for (const std::string& w : words) args.push_back(const_cast<char*>(w.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // Its own guard: a debugger that cannot finish is given up.
    int status = 0;
    const Clock::time_point start = Clock::now();
    // Polled every 10 ms without blocking; a gdb still running after 120 s is killed and reaped,
    // and whatever it wrote so far is used.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() - start > std::chrono::seconds(120)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(10000);
    }
    std::istringstream lines(ReadWholeFile(file));
    std::string stacks, said;
    bool frames = false;
    for (std::string line; std::getline(lines, line);) {
        // Only thread headers and frame lines such as "#0 ..." are kept; the first line mentioning
        // ptrace is kept as the reason when no frame appears.
        if (line.compare(0, 7, "Thread ") == 0 ||
            (line.size() > 1 && line[0] == '#' && std::isdigit(line[1]))) {
            // Thread headers alone do not count: at least one frame line is needed for the stacks
            // to be returned.
            frames = frames || line[0] == '#';
            stacks += line + "\n";
        } else if (said.empty() && line.find("ptrace") != std::string::npos) {
            said = line;
        }
    }
    if (!frames) *why = said.empty() ? "gdb took no backtrace" : "gdb: " + said;
    return frames ? stacks : "";
}

// Each thread's /proc stat line and wait channel (and kernel stack where it may be read).
std::string ProcStacks(int pid) {
    std::string text;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    std::vector<std::string> tids;
    std::error_code ec;
    // A process that has gone leaves the task directory unreadable; the error code then gives an
    // empty list.
    for (const auto& entry : fs::directory_iterator(task, ec))
        tids.push_back(entry.path().filename().string());
    // Thread ids are sorted as numbers, so 10 follows 9 rather than 1.
    std::sort(tids.begin(), tids.end(),
              [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
    for (const std::string& tid : tids) {
        const std::string dir = task + "/" + tid;
        std::string name, line;
        std::vector<std::string> fields;
        if (!StatFields(dir + "/stat", &name, &fields, &line)) continue;
        // A wait channel that cannot be read comes out as "?".
        std::string wchan = ReadWholeFile(dir + "/wchan");
        text += "thread " + tid + " (" + name + ") state " + fields[0] + ", wchan " +
                (wchan.empty() ? "?" : wchan) + "\n  stat: " + line + "\n";
        // The kernel stack usually needs privileges to read; when it cannot be read it adds
        // nothing.
        std::istringstream kernel(ReadWholeFile(dir + "/stack"));
        for (std::string frame; std::getline(kernel, frame);) text += "  " + frame + "\n";
    }
    return text;
}

// RunProgram, and once ready(pid, standard error so far) answers true (asked
// as output arrives and every 5 ms) act(pid), when given, is called and the
// time to the program's end measured.
ProcessResult RunWhenReady(const std::vector<std::string>& argv, int timeoutSeconds,
                           const std::vector<std::string>& environment, const ProcessCondition& ready,
                           const std::function<void(int)>& act) {
    ProcessResult r;
    int out[2], err[2];
    // O_CLOEXEC keeps the pipes from leaking into other programs; dup2 gives the copies on
    // descriptors 1 and 2 no close-on-exec flag, so only those reach the program. A failed pipe
    // returns a default result.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, which the guard kills whole (a shell and what it
        // started); ended with the test, and open to the test's debugger.
        setpgid(0, 0);
        // With PDEATHSIG the program is killed if the test process dies; the getppid check covers
        // a parent that died before the prctl took effect.
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (getppid() != parent) _exit(127);
        prctl(PR_SET_PTRACER, parent, 0, 0, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // putenv keeps the pointer it is given, so each entry is copied to memory that outlives
        // the loop's strings.
        for (const std::string& kv : environment) putenv(strdup(kv.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Standard error is already the err pipe here, so this message ends up in r.err.
        std::fprintf(stderr, "cannot run %s\n", args[0]);
        _exit(127);
    }
    // The parent also sets the group, so that a kill(-pid) cannot come before the child's own
    // setpgid has run.
    if (pid > 0) setpgid(pid, pid);
    close(out[1]);
    close(err[1]);
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    Clock::time_point actedAt;
    double cpuAtAct = -1;
    bool acted = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // The loop runs until both pipes reach end of file, that is until the program and every
    // process holding its output have closed them, or until the deadline.
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // At the deadline the stacks are taken first, while the program still runs; then the whole
        // group is killed, and the pid on its own as well.
        if (left.count() <= 0) {
            r.timedOut = true;
            r.stacks = ReportHang(int(pid), CommandLine(argv), timeoutSeconds);
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }
        const bool waiting = !acted && ready;
        // While a ready condition waits, poll blocks at most 5 ms so the condition is asked again
        // even without output; after act, or without a condition, it blocks until output or the
        // deadline.
        if (poll(fds, 2, waiting ? int(std::min<long long>(left.count(), 5)) : int(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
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
        // ready is asked after every poll round with all of standard error so far, and act runs at
        // most once.
        if (!acted && ready && ready(int(pid), r.err)) {
            acted = true;
            actedAt = Clock::now();
            cpuAtAct = ProcessCpuSeconds(int(pid));
            if (act) act(int(pid));
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    rusage usage = {};
    // wait4 reaps the program and gives the resource usage that the CPU time at the end is taken
    // from.
    wait4(pid, &status, 0, &usage);
    if (acted) {
        r.stopSeconds = std::chrono::duration<double>(Clock::now() - actedAt).count();
        // CPU time is the usage at the end less the /proc reading at act: 2.40 s at act and 3.10 s
        // at the end give 0.70 s.
        if (cpuAtAct >= 0) r.stopCpuSeconds = CpuSeconds(usage) - cpuAtAct;
    }
    // A program killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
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
    // An empty cue never matches, so act is then never called and the program simply runs to its
    // end.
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

// User and system time of all the process's threads, in clock ticks: 250 ticks at 100 ticks a
// second give 2.5 s; -1 when the process is gone or the line cannot be parsed.
double ProcessCpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t name = line.rfind(')');  // the command's name may hold spaces
    if (name == std::string::npos) return -1;
    std::istringstream fields(line.substr(name + 1));
    std::string skipped;
    // Counting from the field after ')', the state is field 3 of the line, so eleven fields are
    // skipped to reach utime and stime, fields 14 and 15.
    for (int i = 0; i < 11; i++) fields >> skipped;  // state .. cmajflt
    long long user = 0, system = 0;
    if (!(fields >> user >> system)) return -1;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

double CpuSeconds(const rusage& usage) {
    // Seconds and microseconds are summed separately: 1 s 600000 µs plus 0 s 500000 µs gives 2.1
    // s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::string ThreadStacks(int pid, bool debugger) {
    // With debugger false there is no search for gdb, and the stacks come from /proc only.
    const std::string gdb = debugger ? Debugger() : "";
    std::string text;
    for (const int p : GroupOf(pid)) {
        std::string name;
        std::vector<std::string> fields;
        // A process of the group that ended in the meantime is skipped.
        if (!StatFields("/proc/" + std::to_string(p) + "/stat", &name, &fields)) continue;
        text += "process " + std::to_string(p) + " (" + name + "):\n";
        std::string why = gdb.empty() ? "no debugger" : "";
        const std::string stacks = gdb.empty() ? "" : DebuggerStacks(gdb, p, &why);
        text += stacks.empty() ? "(" + why + "; each thread's state from /proc)\n" + ProcStacks(p) : stacks;
    }
    // When every process of the group is gone, the text says so instead of being empty.
    return text.empty() ? "(the process is gone)\n" : text;
}

std::string ReportHang(int pid, const std::string& what, int seconds) {
    // The head is printed and flushed before the stacks are gathered, so a slow or stuck gdb still
    // leaves the message; the returned text holds both, while only the stacks are printed the
    // second time.
    const std::string head = "hang guard: " + what + " still running after " + std::to_string(seconds) +
                             " s; its threads' stacks:\n";
    std::fprintf(stderr, "%s", head.c_str());
    std::fflush(stderr);
    const std::string text = head + ThreadStacks(pid);
    std::fprintf(stderr, "%s", text.c_str() + head.size());
    std::fflush(stderr);
    return text;
}

HangGuard::HangGuard(std::string what_, int guardSeconds, int pid_)
    : what(std::move(what_)), seconds(guardSeconds), pid(pid_), start(Clock::now()) {}

bool HangGuard::Passed() {
    // False until more than the guard's seconds have passed; after that the hang is reported once
    // and every later call answers true.
    if (Clock::now() - start <= std::chrono::seconds(seconds)) return false;
    // A pid of 0 stands for this process itself.
    if (!reported) ReportHang(pid ? pid : getpid(), what, seconds);
    reported = true;
    return true;
}

bool WaitWithHangGuard(int pid, const std::string& what, int* status, rusage* usage, int guardSeconds) {
    rusage ignored = {};
    if (!usage) usage = &ignored;
    HangGuard guard(what, guardSeconds, pid);
    for (;;) {
        const pid_t done = wait4(pid_t(pid), status, WNOHANG, usage);
        // True when the process was reaped; another error than EINTR, such as ECHILD for a process
        // that is not a child, gives false at once.
        if (done == pid || (done < 0 && errno != EINTR)) return done == pid;
        if (guard.Passed()) break;
        usleep(10000);
    }
    // The whole group goes when the pid leads one, then the pid itself, and the blocking wait4
    // reaps it.
    if (getpgid(pid_t(pid)) == pid) kill(-pid, SIGKILL);
    kill(pid_t(pid), SIGKILL);
    wait4(pid_t(pid), status, 0, usage);
    return false;
}

bool RepeatWithHangGuard(const std::function<bool()>& done, const std::function<void()>& step,
                         const std::string& what, int guardSeconds, int pid) {
    HangGuard guard(what, guardSeconds, pid);
    // done is asked before every step, so a condition that already holds runs no step and answers
    // true; false comes only from the guard passing.
    while (!done()) {
        if (guard.Passed()) return false;
        step();
    }
    return true;
}

namespace {

// The guard of each test: a child started as the test starts and killed as
// it ends, which otherwise prints this process's stacks and aborts it. Not a
// thread: a process with a thread of its own would fork its death tests
// with it, where the thread sanitizer refuses any new thread.
class TestHangGuard : public ::testing::EmptyTestEventListener {
public:
    TestHangGuard() {
        // Only a positive value in MORVANE_TEST_HANG_GUARD replaces the default; zero, negative or
        // non-numeric values are ignored.
        const char* given = std::getenv("MORVANE_TEST_HANG_GUARD");
        if (given && std::atoi(given) > 0) seconds = std::atoi(given);
    }

private:
    void OnTestStart(const ::testing::TestInfo& info) override {
        const std::string test = std::string(info.test_suite_name()) + "." + info.name();
        const std::string self = std::to_string(getpid()), gdb = Debugger();
        std::string debugger = "false";
        if (!gdb.empty()) {
            debugger.clear();
            for (const std::string& w : DebuggerCommand(gdb, getpid())) debugger += "'" + w + "' ";
            // The pipeline's status is grep's, so the /proc fallback after "||" runs when gdb
            // printed no thread or frame line; without gdb, "false" makes the fallback run every
            // time.
            debugger += "</dev/null 2>/dev/null | grep -E '^(Thread |#[0-9])' >&2";
        }
        // The whole script is built before the fork, since the child may make only
        // async-signal-safe calls and building strings allocates.
        const std::string script =
            "echo \"hang guard: the test " + test + " still running after " + std::to_string(seconds) +
            " s; its threads' stacks:\" >&2\n" + debugger + " || for t in /proc/" + self +
            "/task/*; do echo \"thread ${t##*/}: $(cat $t/stat) wchan $(cat $t/wchan)\" >&2; "
            "done\nkill -ABRT " +
            self + "\n";
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // its debugger attaches to its parent
        // Flushed before the fork so the watchdog cannot write this process's buffered output a
        // second time.
        std::fflush(nullptr);
        const pid_t parent = getpid();
        watch = fork();
        if (watch == 0) {  // async-signal-safe calls only: the test may have threads
            prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
            timespec left = {seconds, 0};
            // nanosleep resumes with the remaining time after each interruption, and the wait
            // stops early once the parent is gone.
            while (getppid() == parent && nanosleep(&left, &left) != 0) {}
            // A parent that ended on its own needs no report, so the watchdog exits quietly.
            if (getppid() != parent) _exit(0);
            execl("/bin/sh", "sh", "-c", script.c_str(), (char*)nullptr);
            _exit(127);
        }
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (watch <= 0) return;
        // The watchdog is killed and reaped, so it leaves no zombie before the next test starts
        // its own.
        kill(watch, SIGKILL);
        waitpid(watch, nullptr, 0);
        watch = -1;
    }

    int seconds = kTestHangGuardSeconds;
    pid_t watch = -1;
};

// gtest owns the listener once appended.
const bool kTestHangGuardListens = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestHangGuard);
    return true;
}();

}  // namespace

// A line such as "VmRSS:   12345 kB" gives 12345; a field that is absent, or a process that is
// gone, gives -1.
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

// The body runs in a forked child so the limit binds only there; SIGXFSZ is ignored so writes past
// the limit fail with an error instead of killing it. The result is the body's return value, 128
// plus a signal, 125 when the limit cannot be set, or -1 when fork or wait fails.
int RunWithFileSizeLimit(size_t limit, int (*body)(void*), void* data) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        const rlimit r{rlim_t(limit), rlim_t(limit)};
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(125);
        const int answer = body(data);
        // _exit does not flush stdio, so the body's buffered output is flushed first.
        std::fflush(nullptr);
        _exit(answer);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ReadImageFile(const std::string& path, Frame* frame) {
    // The library is initialised and released around every call, so no FreeImage state is left
    // between reads.
    FreeImage_Initialise(FALSE);
    bool ok = false;
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    // The file's contents decide the format first; its extension is used only when they do not.
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
    if (FIBITMAP* image = format != FIF_UNKNOWN ? FreeImage_Load(format, path.c_str(), 0) : nullptr) {
        // Alpha is taken only from a 32-bit source; any other image is opaque, with alpha 255.
        bool hasAlpha = FreeImage_GetBPP(image) == 32;
        if (FIBITMAP* rgba = FreeImage_ConvertTo32Bits(image)) {
            frame->width = int(FreeImage_GetWidth(rgba));
            frame->height = int(FreeImage_GetHeight(rgba));
            frame->rgba.resize(size_t(frame->width) * frame->height * 4);
            for (int y = 0; y < frame->height; y++) {
                const BYTE* row = FreeImage_GetScanLine(rgba, y);
                for (int x = 0; x < frame->width; x++) {
                    uint8_t* d = &frame->rgba[(size_t(y) * frame->width + x) * 4];
                    // The FI_RGBA offsets give each channel's byte position in the platform's
                    // pixel order, so the frame always comes out as R, G, B, A.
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
