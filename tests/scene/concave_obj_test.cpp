// Concave OBJ faces drawn by the engine from their files, as exporters write
// them: the grabbed picture's silhouette against the outline computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "support/headless.h"

namespace {

struct Point {
    double x, y;
};

// Corners of concave outlines as exporters write them, counter-clockwise seen
// from +z. The L starts where a fan from its first corner leaves the shape.
std::vector<Point> LShape() { return {{3, -3}, {3, -1}, {-1, -1}, {-1, 3}, {-3, 3}, {-3, -3}}; }

std::vector<Point> Star() {
    std::vector<Point> p;
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI / 2 + i * M_PI / 5, r = i % 2 ? 1.2 : 3.4;
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

// A ring with a gap: the outer arc one way, the inner arc back.
std::vector<Point> OpenRing() {
    std::vector<Point> p;
    const int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        const double a = 0.4 + i * (2 * M_PI - 0.8) / steps;
        p.push_back({3.4 * std::cos(a), 3.4 * std::sin(a)});
    }
    for (int i = steps; i >= 0; --i) {
        const double a = 0.4 + i * (2 * M_PI - 0.8) / steps;
        p.push_back({1.8 * std::cos(a), 1.8 * std::sin(a)});
    }
    return p;
}

// One face over a closed ring: 32 outer corners and the first again, a cut to
// the inner circle, its 32 corners the other way and its first again: 66
// corners on 64 vertices.
struct Ring {
    std::vector<Point> vertices;
    std::vector<int> corners;  // 0-based
};
Ring ClosedRing() {
    Ring r;
    for (int i = 0; i < 32; ++i)
        r.vertices.push_back({3.4 * std::cos(i * M_PI / 16), 3.4 * std::sin(i * M_PI / 16)});
    for (int i = 0; i < 32; ++i)
        r.vertices.push_back({1.6 * std::cos(i * M_PI / 16), 1.6 * std::sin(i * M_PI / 16)});
    for (int i = 0; i <= 32; ++i) r.corners.push_back(i % 32);
    for (int i = 32; i >= 0; --i) r.corners.push_back(32 + i % 32);
    return r;
}

std::string ObjText(const std::vector<Point>& vertices, const std::vector<int>& corners) {
    std::string s = "# concave outline\no shape\n";
    for (const Point& p : vertices) s += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " 0\n";
    for (size_t i = 0; i < vertices.size(); ++i) s += "vt 0 0\n";
    s += "f";
    for (int c : corners) s += " " + std::to_string(c + 1) + "/1";
    return s + "\n";
}

// Even-odd: inside the outline (a cut traversed twice cancels).
bool Inside(const std::vector<Point>& outline, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const Point &a = outline[i], &b = outline[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

}  // namespace

// Concave faces drawn by the engine from their file: the picture's silhouette
// against the outline, projected as the camera sees it (40 degrees, the shape
// 10 units ahead).
TEST(ReaderObj, ConcavePolygonsKeepTheirOutline) {
    struct Case {
        const char* what;
        std::vector<Point> vertices;
        std::vector<int> corners;
    } cases[] = {{"L", LShape(), {}}, {"star", Star(), {}}, {"ring with a gap", OpenRing(), {}}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (Case& c : all)
        for (size_t i = 0; i < c.vertices.size(); ++i) c.corners.push_back((int)i);
    const Ring ring = ClosedRing();
    all.push_back({"closed ring as exporters cut it", ring.vertices, ring.corners});
    // The same ring with the cut's two corners as vertices of their own (64, 65).
    Case own{"closed ring, cut corners apart", ring.vertices, {}};
    own.vertices.push_back(ring.vertices[0]);
    own.vertices.push_back(ring.vertices[32]);
    for (int i = 0; i < 32; ++i) own.corners.push_back(i);
    own.corners.push_back(64);
    own.corners.push_back(65);
    for (int i = 31; i >= 1; --i) own.corners.push_back(32 + i);
    own.corners.push_back(32);
    all.push_back(own);

    const int size = 96;
    const double reach = std::tan(20 * M_PI / 180) * 10;  // half the view at the shape's distance
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        std::vector<Point> outline;
        for (int k : c.corners) outline.push_back(c.vertices[k]);
        TestBundle bundle{
            {"shape.obj", ObjText(c.vertices, c.corners)},
            {"script.txt",
             "scene fov(40); s = load(\"shape\"); object s diffuse(1, 1, 1); object s position(0, 0, 10);"
             " object s active(1);"}};
        const std::string grab = bundle.root.path + "/grab.png";
        const ProcessResult r = RunExecutable(
            {"--headless", "--size", "96x96", "--until-done", "--grab", grab, bundle.bundlePath});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        Frame f;
        ASSERT_TRUE(ReadImageFile(grab, &f));
        int both = 0, either = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool drawn = f.At(x, y)[0] > 128;
                const bool in =
                    Inside(outline, ((x + 0.5) / size * 2 - 1) * reach, ((y + 0.5) / size * 2 - 1) * reach);
                both += drawn && in;
                either += drawn || in;
            }
        ASSERT_GT(either, 0);
        const double iou = double(both) / either;
        EXPECT_GT(iou, 0.97) << "IoU " << iou;
        if (iou <= 0.97) SaveFrame(f, FailureImagePath());
    }
}
