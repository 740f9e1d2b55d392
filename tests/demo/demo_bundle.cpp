/*
 * Copies the built demo bundle into a temporary folder, edits its script by plain text
 * replacement, and runs the real executable headless to grab a picture. It also compares two such
 * pictures block by block. Construction must leave `ok` true before EditScript or Run are of use.
 */
#include "demo/demo_bundle.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

DemoCopy::DemoCopy() {
    const std::string built = std::string(MORVANE_BUILD_DIR) + "/Demo.app";
    // With no built bundle or no temporary folder, nothing is copied and `ok` stays false.
    if (!fs::exists(built + "/Contents/Resources/torus.obj") || root.path.empty()) return;
    bundle = root.path + "/Demo.app";
    resources = bundle + "/Contents/Resources/";
    std::error_code ec;
    fs::copy(built, bundle, fs::copy_options::recursive, ec);
    ok = !ec;
}

bool DemoCopy::EditScript(const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = ReadWholeFile(resources + "script.txt");
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        // A missing `from` returns before writing, so the script on disk is untouched. Only the
        // first match is replaced, and each edit sees the text left by the ones before it.
        if (at == std::string::npos) return false;
        text.replace(at, from.size(), to);
    }
    WriteScript(text);
    return true;
}

void DemoCopy::WriteScript(const std::string& text) const {
    std::ofstream(resources + "script.txt", std::ios::binary) << text;
}

ProcessResult DemoCopy::Run(const std::string& size, Frame* grab, int timeoutSeconds) const {
    const std::string file = root.path + "/grab.png";
    // Removing the old grab keeps a run that writes none from leaving a stale picture; the failed
    // read then empties `grab`.
    std::remove(file.c_str());
    ProcessResult r = RunExecutable(
        {"--headless", "--size", size, "--frames", "100000000", "--until-done", "--grab", file, bundle},
        timeoutSeconds);
    if (grab && !ReadImageFile(file, grab)) *grab = Frame{};
    return r;
}

BlockDifference CompareBlocks(const Frame& a, const Frame& b) {
    BlockDifference d;
    if (a.width != b.width || a.height != b.height || a.width < 16 || a.height < 16) return d;
    d.sameSize = true;
    // Partial edge blocks are dropped: a width of 40 gives 2 block columns.
    const int bw = a.width / 16, bh = a.height / 16;
    int blocks = 0, off = 0;
    double total = 0;
    for (int by = 0; by < bh; by++) {
        for (int bx = 0; bx < bw; bx++) {
            // Frames are bottom row first: block row by counts from the top.
            const int top = by * 16;
            if (top < 32 && bx * 16 >= 48 && bx * 16 < 128) continue;
            double mean[2][3] = {};
            for (int y = top; y < top + 16; y++)
                for (int x = bx * 16; x < bx * 16 + 16; x++) {
                    const auto p = a.At(x, a.height - 1 - y), q = b.At(x, b.height - 1 - y);
                    for (int c = 0; c < 3; c++) mean[0][c] += p[c], mean[1][c] += q[c];
                }
            double worst = 0;
            for (int c = 0; c < 3; c++) {
                // Each block holds 256 pixels, so dividing its sum by 256 gives a mean per channel
                // in 0 to 255.
                const double diff = std::fabs(mean[0][c] - mean[1][c]) / 256.0;
                total += diff;
                worst = std::max(worst, diff);
            }
            blocks++;
            off += worst > 24;
        }
    }
    d.meanDifference = blocks ? total / (3.0 * blocks) : 0;
    d.offShare = blocks ? double(off) / blocks : 0;
    return d;
}
