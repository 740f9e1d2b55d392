// memwatch: runs the engine headless on small generated bundles and samples
// its resident memory once a second, then stops it with SIGTERM and measures
// how long the stop takes.
//
//   text    the demo font, a script that only sleeps: the statistics text
//           is drawn every frame
//   flood   the same font and a script that posts scene commands without
//           pause, so the ring is full every drain
//
// Usage: memwatch [--seconds N] [--morvane PATH] [--font-dir DIR] [text|flood ...]
// Prints one line per second per run, then the growth after the first
// seconds (from the 5th second, or the middle of shorter runs) and the stop
// latency. The exit status is 1 when a run could not be started.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Scenario {
    const char* name;
    const char* script;
};

const Scenario kScenarios[] = {
    {"text", "sleep 30000000;\n"},
    {"flood",
     "l = new cLight;\n"
     "light l active(1);\n"
     "a = 0;\n"
     "while (1) {\n"
     "  light l position(a, 1, 2);\n"
     "  scene color(0, 0, a - a);\n"
     "  a = a + 1;\n"
     "}\n"},
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Spill(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
}

long ResidentKilobytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One run: bundle, start, samples, stop. Answers false when it could not start.
bool Run(const Scenario& s, int seconds, const std::string& morvane, const std::string& fontDir) {
    char root[] = "/tmp/memwatch-XXXXXX";
    if (!mkdtemp(root)) return false;
    std::string bundle = std::string(root) + "/Watch.app", res = bundle + "/Contents/Resources/";
    std::string cleanup = std::string("rm -rf '") + root + "'";
    if (std::system(("mkdir -p '" + res + "'").c_str()) != 0) return false;
    std::string jpg = Slurp(fontDir + "/font.jpg"), fnt = Slurp(fontDir + "/font.fnt");
    if (jpg.empty() || fnt.empty()) {
        std::fprintf(stderr, "memwatch: no font in %s\n", fontDir.c_str());
        std::system(cleanup.c_str());
        return false;
    }
    Spill(res + "font.jpg", jpg);
    Spill(res + "font.fnt", fnt);
    Spill(res + "script.txt", s.script);

    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execl(morvane.c_str(), morvane.c_str(), "--headless", bundle.c_str(), (char*)nullptr);
        _exit(127);
    }
    if (pid < 0) {
        std::system(cleanup.c_str());
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<long> samples;
    for (int t = 1; t <= seconds; t++) {
        std::this_thread::sleep_until(start + std::chrono::seconds(t));
        long kb = ResidentKilobytes(pid);
        if (kb < 0) break;  // it ended by itself
        samples.push_back(kb);
        std::printf("%-5s %3d s  %8.1f MB\n", s.name, t, kb / 1024.0);
        std::fflush(stdout);
    }
    auto stopAt = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Seconds(stopAt) > 30) kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double stop = Seconds(stopAt);
    std::system(cleanup.c_str());
    if (samples.size() < 2) {
        std::printf("%-5s ended early (status %d)\n", s.name, status);
        return false;
    }
    size_t from = samples.size() > 5 ? 4 : samples.size() / 2;
    long low = samples[from], high = samples[from];
    for (size_t i = from; i < samples.size(); i++) {
        low = samples[i] < low ? samples[i] : low;
        high = samples[i] > high ? samples[i] : high;
    }
    std::printf(
        "%-5s from %zu s to %zu s: %.1f -> %.1f MB (range %.1f MB); stop after SIGTERM %.3f s, %s %d\n",
        s.name, from + 1, samples.size(), samples[from] / 1024.0, samples.back() / 1024.0,
        (high - low) / 1024.0, stop, WIFEXITED(status) ? "exit" : "signal",
        WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 30;
    std::string morvane = MORVANE_EXE, fontDir = MORVANE_DEMO_RES;
    std::vector<const Scenario*> runs;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (a == "--morvane" && i + 1 < argc) {
            morvane = argv[++i];
        } else if (a == "--font-dir" && i + 1 < argc) {
            fontDir = argv[++i];
        } else {
            const Scenario* found = nullptr;
            for (const Scenario& s : kScenarios)
                if (a == s.name) found = &s;
            if (!found) {
                std::fprintf(
                    stderr,
                    "usage: memwatch [--seconds N] [--morvane PATH] [--font-dir DIR] [text|flood ...]\n");
                return 2;
            }
            runs.push_back(found);
        }
    }
    if (runs.empty())
        for (const Scenario& s : kScenarios) runs.push_back(&s);
    if (seconds < 2) seconds = 2;
    bool ok = true;
    for (const Scenario* s : runs) ok = Run(*s, seconds, morvane, fontDir) && ok;
    return ok ? 0 : 1;
}
