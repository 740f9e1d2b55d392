// Blender's default cube, exported with its unwrap and normals, as a user
// meets it: loaded twice by a script through the real executable, one cube
// textured with an image of four coloured quarters, one lit. Every visible
// face is looked at where the camera shows it: the textured one must show
// the quarters its corners name, the lit one a single shade edge to edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "scene/quarters_image.h"
#include "scene/scene_fixtures.h"
#include "support/headless.h"

namespace {

struct Point {
    double x, y, z;
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point operator*(double s, Point a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The cube's faces as its file names them (+y, +z, -x, -y, +x, -z): the
// corners' positions and texture coordinates.
struct Face {
    Point position[4];
    double u[4], v[4];
    Point normal;
};

std::vector<Face> CubeFaces() {
    using Cube = scenetest::BlenderCube;
    auto point = [](const float* a) { return Point{a[0], a[1], a[2]}; };
    std::vector<Face> faces;
    for (const auto& corners : Cube::faces) {
        Face f;
        for (int i = 0; i < 4; ++i) {
            f.position[i] = point(Cube::v[corners[i][0] - 1]);
            f.u[i] = Cube::vt[corners[i][1] - 1][0];
            f.v[i] = Cube::vt[corners[i][1] - 1][1];
        }
        f.normal = point(Cube::vn[corners[0][2] - 1]);
        faces.push_back(f);
    }
    return faces;
}

// The script's placement: rotation (30, 45, 0) (x, then y, in degrees) and a
// shift along x; the eye at (0, 0, 9) looking down -z.
constexpr double kTurnX = 30, kTurnY = 45, kEye = 9;
constexpr int kWidth = 160, kHeight = 120;

Point Place(Point p, double shift) {
    const double a = kTurnY * M_PI / 180, b = kTurnX * M_PI / 180;
    const Point y = {p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)};
    return {y.x + shift, y.y * std::cos(b) - y.z * std::sin(b), y.y * std::sin(b) + y.z * std::cos(b)};
}

// Pixel (column, row from the bottom) of a world point under the start-up
// projection (40 degrees high).
std::array<int, 2> Project(Point w) {
    const double f = 1 / std::tan(20 * M_PI / 180), aspect = double(kWidth) / kHeight, depth = kEye - w.z;
    return {int(std::floor((f / aspect * w.x / depth + 1) / 2 * kWidth)),
            int(std::floor((f * w.y / depth + 1) / 2 * kHeight))};
}

// A point inside a face at (s, t) of its corners 0-1 and 0-3, and its coordinates.
struct Sample {
    std::array<int, 2> pixel;
    double u, v;
};
Sample At(const Face& face, double shift, double s, double t) {
    auto mix = [&](const auto& c) {
        return (1 - s) * (1 - t) * c[0] + s * (1 - t) * c[1] + s * t * c[2] + (1 - s) * t * c[3];
    };
    const Point p = (1 - s) * (1 - t) * face.position[0] + s * (1 - t) * face.position[1] +
                    s * t * face.position[2] + (1 - s) * t * face.position[3];
    return {Project(Place(p, shift)), mix(face.u), mix(face.v)};
}

bool Visible(const Face& face, double shift) {
    const Point centre = 0.25 * (face.position[0] + face.position[1] + face.position[2] + face.position[3]);
    const Point normal = Place(face.normal, 0) - Place({0, 0, 0}, 0);
    return Dot(normal, Point{0, 0, kEye} - Place(centre, shift)) > 0;
}

std::array<int, 3> Quarter(double u, double v) {
    const std::array<int, 3> rgb[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    return rgb[(u >= 0.5) + 2 * (v >= 0.5)];
}

}  // namespace

TEST(ReaderObj, BlenderCubeShowsItsQuartersAndFlatFaces) {
    TestBundle bundle{{"cube.obj", scenetest::BlenderCubeObj()},
                      {"quarters.png", scenetest::QuartersPng()},
                      {"script.txt",
                       "scene color(0, 0, 0);\n"
                       "scene position(0, 0, -9);\n"
                       "l = new cLight;\n"
                       "light l position(-10000, 20000, -30000);\n"
                       "light l diffuse(1, 1, 1);\n"
                       "light l active(1);\n"
                       "t = load(\"quarters\");\n"
                       "a = load(\"cube\");\n"
                       "object a diffuse(1, 1, 1);\n"
                       "object a texture(t);\n"
                       "object a position(-1.6, 0, 0);\n"
                       "object a rotation(30, 45, 0);\n"
                       "object a active(1);\n"
                       "b = load(\"cube\");\n"
                       "object b diffuse(0.6, 0.6, 0.6);\n"
                       "object b lighted(1);\n"
                       "object b position(1.6, 0, 0);\n"
                       "object b rotation(30, 45, 0);\n"
                       "object b active(1);\n"
                       "sleep 100;\n"}};
    const std::string grab = bundle.root.path + "/grab.png";
    const ProcessResult r =
        RunExecutable({"--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                       "--until-done", "--grab", grab, bundle.bundlePath});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    Frame f;
    ASSERT_TRUE(ReadImageFile(grab, &f));
    ASSERT_EQ(f.width, kWidth);
    bool failed = false;

    // Textured: every sample away from the quarters' borders shows its quarter.
    const std::vector<Face> faces = CubeFaces();
    int visible = 0;
    for (size_t k = 0; k < faces.size(); ++k) {
        if (!Visible(faces[k], -1.6)) continue;
        ++visible;
        int wrong = 0, samples = 0;
        std::string first;
        for (int i = 1; i < 12; ++i)
            for (int j = 1; j < 12; ++j) {
                const Sample s = At(faces[k], -1.6, i / 12.0, j / 12.0);
                if (std::fabs(s.u - 0.5) < 0.03 || std::fabs(s.v - 0.5) < 0.03) continue;
                const auto got = f.At(s.pixel[0], s.pixel[1]);
                const auto want = Quarter(s.u, s.v);
                ++samples;
                bool near = true;
                for (int c = 0; c < 3; ++c) near = near && std::abs(int(got[c]) - want[c]) <= 8;
                if (!near && !wrong++)
                    first = "(" + std::to_string(s.pixel[0]) + ", " + std::to_string(s.pixel[1]) + ") is " +
                            std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                            std::to_string(got[2]);
            }
        EXPECT_GT(samples, 60);
        EXPECT_EQ(wrong, 0) << "textured face " << k << ": " << wrong << " of " << samples
                            << " samples show another quarter, first " << first;
        failed = failed || wrong > 0;
    }
    EXPECT_EQ(visible, 3);

    // Lit: one shade across each visible face, and the faces apart.
    std::vector<int> shades;
    for (size_t k = 0; k < faces.size(); ++k) {
        if (!Visible(faces[k], 1.6)) continue;
        int least = 255, most = 0;
        for (int i = 1; i < 20; ++i)
            for (int j = 1; j < 20; ++j) {
                const Sample s = At(faces[k], 1.6, i / 20.0, j / 20.0);
                const auto got = f.At(s.pixel[0], s.pixel[1]);
                EXPECT_TRUE(got[0] == got[1] && got[1] == got[2]) << "grey";
                least = std::min<int>(least, got[0]);
                most = std::max<int>(most, got[0]);
            }
        EXPECT_LE(most - least, 1) << "lit face " << k << " shades from " << least << " to " << most;
        failed = failed || most - least > 1;
        shades.push_back(least);
    }
    ASSERT_EQ(shades.size(), 3u);
    std::sort(shades.begin(), shades.end());
    EXPECT_GT(shades[0], 20);  // lit at least by the ambient light
    EXPECT_GT(shades[1] - shades[0], 12);
    EXPECT_GT(shades[2] - shades[1], 12);
    if (failed) std::printf("grab written to %s\n", SaveFrame(f, FailureImagePath()).c_str());
}
