// The demo bundle through the real program: a copy of the built bundle whose
// turning loop ends after a few steps, run headless until done; the grab
// shows the lit, textured, reflecting model and the console stays silent.
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/headless.h"

namespace {

TEST(DemoTest, ShowsTheTurningModel) {
    const std::string demo = std::string(MORVANE_BUILD_DIR) + "/Demo.app";
    if (access((demo + "/Contents/Resources/torus.obj").c_str(), R_OK) != 0)
        GTEST_SKIP() << "the demo bundle is not built";
    char pattern[] = "/tmp/morvane_demo_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    ASSERT_EQ(std::system(("cp -r '" + demo + "' '" + dir + "/'").c_str()), 0);
    const std::string script = dir + "/Demo.app/Contents/Resources/script.txt";
    std::string text = ReadWholeFile(script);
    const size_t loop = text.find("while (1)");
    ASSERT_NE(loop, std::string::npos);
    text.replace(loop, 9, "while (a < 10)");
    std::ofstream(script, std::ios::binary) << text;

    const std::string grab = dir + "/demo.png";
    const std::string command = std::string(MORVANE_EXE) + " --headless --until-done --grab '" + grab + "' '" +
                                dir + "/Demo.app' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string console;
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), p)) console += buf.data();
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(console, "");

    FIBITMAP* bmp = FreeImage_Load(FIF_PNG, grab.c_str(), 0);
    ASSERT_NE(bmp, nullptr);
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(bmp);
    const int w = int(FreeImage_GetWidth(rgb)), h = int(FreeImage_GetHeight(rgb));
    // The model covers a good part of the middle of the view, in more than one tone.
    int covered = 0, warm = 0, bright = 0;
    for (int y = h / 4; y < 3 * h / 4; y++) {
        const BYTE* row = FreeImage_GetScanLine(rgb, y);
        for (int x = w / 4; x < 3 * w / 4; x++) {
            const int r = row[3 * x + FI_RGBA_RED], g = row[3 * x + FI_RGBA_GREEN], b = row[3 * x + FI_RGBA_BLUE];
            const bool background = r < 30 && g < 30 && b < 40;
            covered += !background;
            warm += r > b + 20;
            bright += r + g + b > 450;
        }
    }
    const int area = (w / 2) * (h / 2);
    EXPECT_GT(covered, area / 3);
    EXPECT_GT(warm, area / 20);
    EXPECT_GT(bright, area / 200);
    if (HasFailure()) FreeImage_Save(FIF_PNG, rgb, (std::string(MORVANE_BUILD_DIR) + "/tests/DemoTest.png").c_str(), 0);
    FreeImage_Unload(rgb);
    FreeImage_Unload(bmp);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
