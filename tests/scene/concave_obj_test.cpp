// Concave OBJ faces drawn by the engine from their files, as exporters write
// them: the grabbed picture's silhouette against the outline computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "scene/object.h"
#include "scene/scene_fixtures.h"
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

// The grabbed picture of the model `obj` against `outline`, projected as the
// camera sees it (40 degrees, the shape 10 units ahead): their pixels'
// intersection over their union.
void ExpectDrawnAs(const std::string& obj, const std::vector<Point>& outline) {
    const int size = 96;
    const double reach = std::tan(20 * M_PI / 180) * 10;  // half the view at the shape's distance
    TestBundle bundle{
        {"shape.obj", obj},
        {"script.txt",
         "scene fov(40); s = load(\"shape\"); object s diffuse(1, 1, 1); object s position(0, 0, 10);"
         " object s active(1);"}};
    const std::string grab = bundle.root.path + "/grab.png";
    const ProcessResult r =
        RunExecutable({"--headless", "--size", "96x96", "--until-done", "--grab", grab, bundle.bundlePath});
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

// Twice the areas of a loaded model's triangles as the camera at -z sees
// them: those turned towards it (counter-clockwise) and those turned away.
struct TriangleAreas {
    double front = 0, back = 0;
    int triangles = 0;
};
TriangleAreas AreasOf(const cObject& o) {
    TriangleAreas t;
    for (int m = 0; m < o.meshCount; ++m)
        for (int g = 0; g < o.meshes[m].groupCount; ++g) {
            const cFaceGroup& group = o.meshes[m].groups[g];
            const Vec3* v = o.meshes[m].positions;
            for (int f = 0; f < group.faceCount; ++f) {
                const Vec3 &a = v[group.indices[3 * f]], &b = v[group.indices[3 * f + 1]],
                           &c = v[group.indices[3 * f + 2]];
                const double area =
                    (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
                (area >= 0 ? t.front : t.back) += std::fabs(area);
                ++t.triangles;
            }
        }
    return t;
}

}  // namespace

// Every simple outline keeps its outline whatever else the file holds: its
// triangles all face the camera and cover its area once, none of it twice and
// nothing outside it (a fan from the first corner would cover the notches).
TEST(ReaderObj, ConcaveOutlinesKeepTheirAreaWhateverTheFileHolds) {
    using namespace scenetest;
    struct Case {
        const char* what;
        std::vector<std::vector<OutlineCorner>> outlines;
    } cases[] = {
        {"1,600 stars of 600 corners (a sheet of seals)", StarGrid(1600, 600)},
        {"one star of 64,000 corners", {StarOutline(64000, 3.4, 1.2)}},
        {"a spiral band of 20,000 corners", {}},
        {"a square of side 1,000 with a comb of 40 teeth a thousandth high", {}},
    };
    // A band wound five times round: its outer edge out, its inner edge back.
    std::vector<OutlineCorner>& spiral = cases[2].outlines.emplace_back();
    for (int i = 0; i < 10000; ++i) {
        const double t = 10 * M_PI * i / 10000;
        spiral.push_back(FloatCorner((3.5 + t) * std::cos(t), (3.5 + t) * std::sin(t)));
    }
    for (int i = 9999; i >= 0; --i) {
        const double t = 10 * M_PI * i / 10000;
        spiral.push_back(FloatCorner((1 + t) * std::cos(t), (1 + t) * std::sin(t)));
    }
    // Along its lower edge, teeth two ten-thousandths apart point inwards.
    std::vector<OutlineCorner>& comb = cases[3].outlines.emplace_back();
    comb.push_back({0, 0});
    for (int i = 0; i < 40; ++i) {
        comb.push_back(FloatCorner(500 + 0.0002 * i, 0));
        comb.push_back(FloatCorner(500 + 0.0002 * i + 0.0001, 0.001));
    }
    comb.insert(comb.end(), {FloatCorner(500.008, 0), {1000, 0}, {1000, 1000}, {0, 1000}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double area = 0;
        int triangles = 0;
        for (const std::vector<OutlineCorner>& outline : c.outlines) {
            ASSERT_GT(OutlineArea2(outline), 0);
            area += OutlineArea2(outline);
            triangles += (int)outline.size() - 2;
        }
        const std::string text = OutlinesObj(c.outlines);
        cObject o(nullptr);
        ASSERT_EQ(o.LoadObjMemory(text.data(), text.size()), 1);
        const TriangleAreas t = AreasOf(o);
        EXPECT_EQ(t.triangles, triangles);
        EXPECT_NEAR(t.front, area, 1e-6 * area) << "covered by triangles facing the camera";
        EXPECT_LT(t.back, 1e-6 * area) << "covered by triangles turned away";
    }
}

// The cut's cost grows with the corners about as n log n, for simple outlines
// and for one that crosses itself at every corner alike: eight times the
// corners cost well under the sixty-four times that a cost growing with their
// square takes (the thread's CPU time, the least of three loads).
TEST(ReaderObj, ConcaveCutCostGrowsWithTheCornersAlone) {
    using namespace scenetest;
    auto cost = [](const std::vector<OutlineCorner>& outline) {
        return LeastObjLoadSeconds(OutlinesObj({outline}), [&outline](const cObject& o, int loaded) {
            EXPECT_EQ(loaded, 1);
            EXPECT_EQ(AreasOf(o).triangles, (int)outline.size() - 2);
        });
    };
    const int small = 2000, large = 8 * small;
    struct Case {
        const char* what;
        std::vector<OutlineCorner> small, large;
    } cases[] = {
        {"star", StarOutline(small, 3.4, 1.2), StarOutline(large, 3.4, 1.2)},
        {"half a turn a corner", HalfTurnOutline(small), HalfTurnOutline(large)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double a = cost(c.small), b = cost(c.large);
        EXPECT_LT(b, 24 * std::max(a, 1e-3)) << a << " s, then " << b << " s";
    }
}

// An outline that crosses itself has no cut that keeps it: its ears are cut
// as far as they go, and where a whole round of the corners left finds none,
// those are a fan from the corner the round began at. A figure eight whose
// loops run opposite ways draws its larger loop facing the camera and its
// smaller one turned away, culled.
TEST(ReaderObj, OutlinesThatCrossThemselvesDrawTheirLargerLoop) {
    using namespace scenetest;
    struct Case {
        const char* what;
        int first, second;  // corners of the loops
    } cases[] = {{"figure eight of 40 + 24 corners", 40, 24},
                 {"figure eight of 4,000 + 3,000 corners", 4000, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two circles that meet at the origin: the first, of radius 1.6, to the
        // left of it counter-clockwise, the second, of radius 0.8, to the right
        // clockwise.
        std::vector<OutlineCorner> eight;
        std::vector<Point> larger;
        for (int i = 0; i < c.first; ++i) {
            const double a = 2 * M_PI * i / c.first;
            eight.push_back(FloatCorner(-1.6 + 1.6 * std::cos(a), 1.6 * std::sin(a)));
            larger.push_back({eight.back().x, eight.back().y});
        }
        for (int i = 0; i < c.second; ++i) {
            const double a = M_PI - 2 * M_PI * i / c.second;
            eight.push_back(FloatCorner(0.8 + 0.8 * std::cos(a), 0.8 * std::sin(a)));
        }
        const std::string text = OutlinesObj({eight});
        cObject o(nullptr);
        ASSERT_EQ(o.LoadObjMemory(text.data(), text.size()), 1);
        EXPECT_EQ(AreasOf(o).triangles, (int)eight.size() - 2);
        ExpectDrawnAs(text, larger);
    }
}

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

    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        std::vector<Point> outline;
        for (int k : c.corners) outline.push_back(c.vertices[k]);
        ExpectDrawnAs(ObjText(c.vertices, c.corners), outline);
    }
}
