// Key-frame paths: keys, closing key and tangents, the Hermite points and
// their timing, the frame driver's application to objects and the camera,
// and damaged input (empty targets, equal frames, short looping paths, a
// huge key count).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/framer.h"
#include "effects/grid_mesh.h"
#include "engine/engine.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

using effectstest::AddGrid;
using effectstest::Close;

class Framer : public ::testing::Test {
protected:
    TestBundle bundle;
    HeadlessEngine h{bundle, 16, 16, false};
    cEngine& e = *h.engine;

    // Keys at 0, 50 and 100 with x 0, 10 and 20.
    cFramer* ThreeKeys(int target = -1) {
        e.now = 0;
        cFramer* f = e.framers[e.NewFramer(target)];
        for (int i = 0; i < 3; i++) {
            f->AddKey(50);
            f->SetPosition(i, 10.0f * i, 0, 0);
        }
        return f;
    }
    // Steps the path once per 10 ms tick until it stops; the x of every point.
    std::vector<float> Play(cFramer* f, int limit = 1000) {
        std::vector<float> xs;
        for (int i = 0; i < limit && f->playing; i++) {
            e.now += 10;
            Vec3 p = {0, 0, 0}, r = {0, 0, 0};
            if (f->Step(&p, &r)) xs.push_back(p.x);
        }
        return xs;
    }
};

TEST_F(Framer, ThreeKeysPlayAHundredAndOnePoints) {
    cFramer* f = ThreeKeys();
    EXPECT_EQ(f->keyCount, 3);
    EXPECT_EQ(f->lastFrame, 100);
    f->Start();
    ASSERT_EQ(f->keyCount, 4);  // the closing key, at 101 with the last key's vectors
    EXPECT_EQ(f->keys[3].frame, 101);
    EXPECT_EQ(f->keys[3].position.x, 20.0f);
    // Tangents: key 0 and the closing key their own positions, key 1 the tension, key 2 zero.
    EXPECT_EQ(f->keys[0].positionTangent.x, 0.0f);
    EXPECT_TRUE(Close(f->keys[1].positionTangent.x, 0.7f * 20.0f));
    EXPECT_EQ(f->keys[2].positionTangent.x, 0.0f);
    EXPECT_EQ(f->keys[3].positionTangent.x, 20.0f);

    const std::vector<float> xs = Play(f);
    ASSERT_EQ(xs.size(), 101u);
    const float want[5] = {0.0f, 3.25f, 10.0f, 16.75f, 20.0f};
    for (int i = 0; i < 5; i++) EXPECT_TRUE(Close(xs[25 * i], want[i])) << "frame " << 25 * i;
    // Frame 25 in float32: s = 0.5 on the first segment.
    const float s = 25.0f / 50.0f, s2 = s * s, s3 = s * s2;
    EXPECT_TRUE(Close(xs[25], (3 * s2 - 2 * s3) * 10.0f + (s3 - s2) * (0.7f * 20.0f)));
    EXPECT_EQ(f->playing, 0);  // what status "cFramer" answers
}

TEST_F(Framer, OneFramePerTickAndPerSpeed) {
    cFramer* f = ThreeKeys();
    f->SetSpeed(30);
    f->Start();
    Vec3 p, r;
    EXPECT_EQ(f->Step(&p, &r), 1);
    EXPECT_EQ(f->Step(&p, &r), 0);  // same tick
    e.now += 29;
    EXPECT_EQ(f->Step(&p, &r), 0);
    e.now += 1;
    EXPECT_EQ(f->Step(&p, &r), 1);
    EXPECT_EQ(f->frame, 2);
}

TEST_F(Framer, LoopRestartsAtZeroAndActiveAloneStarts) {
    cFramer* f = ThreeKeys();
    f->SetLoop(1);
    f->playing = 1;  // "active" 1 on an unprepared path starts it
    std::vector<float> xs = Play(f, 130);
    ASSERT_EQ(xs.size(), 130u);
    EXPECT_EQ(f->keyCount, 4);  // the closing key is appended once
    EXPECT_TRUE(Close(xs[100], 20.0f));
    EXPECT_EQ(xs[101], 0.0f);  // the step that finds frame 101 restarts at frame 0
    EXPECT_TRUE(Close(xs[101 + 25], 3.25f));
    EXPECT_EQ(f->playing, 1);
}

TEST_F(Framer, TotalKeysAndFramesEdits) {
    e.now = 0;
    cFramer* f = e.framers[e.NewFramer(-1)];
    f->AddKeys(5, 20);
    ASSERT_EQ(f->keyCount, 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(f->keys[i].frame, 20 * i);
    f->AddKeys(0, 20);
    f->AddKeys(-3, 20);
    EXPECT_EQ(f->keyCount, 5);

    cFramer* g = ThreeKeys();
    g->SetFrame(1, 500);  // the path runs to its latest key, the closing key one frame later
    g->SetFrame(7, 9);    // no such key
    g->SetPosition(-1, 1, 1, 1);
    g->SetRotation(3, 1, 1, 1);
    EXPECT_EQ(g->lastFrame, 500);
    g->Start();
    EXPECT_EQ(g->keys[3].frame, 501);
    const std::vector<float> xs = Play(g);
    ASSERT_EQ(xs.size(), 501u);
    EXPECT_EQ(xs.back(), 10.0f);  // key 1, at frame 500
}

// The keys at 0, 10 and 20 with a key's frame moved: the path runs to the
// latest frame of its keys and ends on the key there, whether the frame was
// moved before the first start or between two starts.
TEST_F(Framer, PathRunsToItsLatestKeyAfterFrames) {
    struct Case {
        int key, frame;
        bool afterStart;
        size_t points;  // frames 0 to the latest key's
        Vec3 end;
        int closing;  // the closing key's frame
    } cases[] = {
        {2, 30, false, 31, {4, 0, 12}, 31},  // the last key later
        {2, 15, false, 16, {4, 0, 12}, 16},  // the last key earlier: the path ends there
        {2, 30, true, 31, {4, 0, 12}, 31},
        {2, 15, true, 16, {4, 0, 12}, 16},
        {1, 40, false, 41, {0, 3, 12}, 41},  // a middle key past the last: the path ends on it
    };
    for (const Case& c : cases) {
        e.now = 0;
        cFramer* f = e.framers[e.NewFramer(-1)];
        f->AddKeys(3, 10);
        f->SetPosition(0, -4, 0, 12);
        f->SetPosition(1, 0, 3, 12);
        f->SetPosition(2, 4, 0, 12);
        if (c.afterStart) {
            f->Start();
            Play(f);
        }
        f->SetFrame(c.key, c.frame);
        f->Start();
        std::vector<Vec3> points;
        for (int i = 0; i < 1000 && f->playing; i++) {
            e.now += 10;
            Vec3 p = {0, 0, 0}, r = {0, 0, 0};
            if (f->Step(&p, &r)) points.push_back(p);
        }
        const std::string name = "key " + std::to_string(c.key) + " at " + std::to_string(c.frame) +
                                 (c.afterStart ? " between starts" : "");
        ASSERT_EQ(points.size(), c.points) << name;
        EXPECT_EQ(points.back().x, c.end.x) << name;
        EXPECT_EQ(points.back().y, c.end.y) << name;
        EXPECT_EQ(points.back().z, c.end.z) << name;
        EXPECT_EQ(f->keyCount, 4) << name;  // one closing key, one frame after the latest
        EXPECT_EQ(f->keys[3].frame, c.closing) << name;
        e.DeleteFramer(e.framerCount - 1);
    }
}

TEST_F(Framer, CameraPathSetsTheCameraWithItsNegations) {
    const int grid = AddGrid(e, 2);
    cFramer* f = ThreeKeys(-1);
    f->SetPosition(2, 20, 5, 7);
    f->SetRotation(2, 30, 40, 50);
    f->Start();
    e.objects[grid]->dirty = 0;
    for (int i = 0; i < 101; i++) {
        e.now += 10;
        e.UpdateAnimations();
    }
    EXPECT_EQ(e.cameraPosition.x, -20.0f);
    EXPECT_EQ(e.cameraPosition.y, -5.0f);
    EXPECT_EQ(e.cameraPosition.z, 7.0f);
    EXPECT_EQ(e.cameraRotation.x, -30.0f);
    EXPECT_EQ(e.cameraRotation.y, 40.0f);
    EXPECT_EQ(e.cameraRotation.z, 50.0f);
    EXPECT_EQ(e.objects[grid]->dirty, 1);

    // "freeangle" moves the camera and leaves its rotation alone; -2 is the camera too.
    cFramer* g = ThreeKeys(-2);
    g->SetRotation(2, 90, 90, 90);
    g->SetFreeAngle(1);
    g->Start();
    e.cameraRotation = {1, 2, 3};
    for (int i = 0; i < 101; i++) {
        e.now += 10;
        e.UpdateAnimations();
    }
    EXPECT_EQ(e.cameraPosition.x, -20.0f);
    EXPECT_EQ(e.cameraRotation.x, 1.0f);
    EXPECT_EQ(e.cameraRotation.y, 2.0f);
    EXPECT_EQ(e.cameraRotation.z, 3.0f);
}

TEST_F(Framer, ObjectPathPlacesTheObjectAsItsKeywordsDo) {
    const int grid = AddGrid(e, 2);
    cFramer* f = ThreeKeys(grid);
    f->SetPosition(2, 20, 5, 7);
    f->SetRotation(2, 30, 40, 50);
    f->Start();
    for (int i = 0; i < 101; i++) {
        e.now += 10;
        e.UpdateAnimations();
    }
    cObject* o = e.objects[grid];
    EXPECT_EQ(o->position.x, 20.0f);
    EXPECT_EQ(o->position.y, 5.0f);
    EXPECT_EQ(o->position.z, -7.0f);  // stored negated, as "position" does
    EXPECT_EQ(o->rotation.y, 40.0f);
    EXPECT_EQ(o->rotation.z, -50.0f);

    cFramer* g = ThreeKeys(grid);
    g->SetFreeAngle(1);
    g->SetRotation(1, 99, 99, 99);
    g->Start();
    for (int i = 0; i < 50; i++) {
        e.now += 10;
        e.UpdateAnimations();
    }
    EXPECT_EQ(o->rotation.x, 30.0f);  // left as the first path put it
    EXPECT_EQ(o->rotation.y, 40.0f);
}

// Each of these runs clean under ASan and UBSan.
TEST_F(Framer, DamagedInputMovesNothingAndStops) {
    // Targets without an object, and above the table.
    for (int target : {5, 198, 199, 500, 2147483647}) {
        cFramer* f = ThreeKeys(target);
        f->Start();
        const Vec3 camera = e.cameraPosition;
        for (int i = 0; i < 5; i++) {
            e.now += 10;
            e.UpdateAnimations();
        }
        EXPECT_EQ(f->frame, 5) << target;
        EXPECT_EQ(e.cameraPosition.x, camera.x);
        e.DeleteFramer(0);
    }

    // Two keys on one frame: s = 1, the segment's end key.
    cFramer* same = ThreeKeys();
    same->SetFrame(1, 0);
    same->Start();
    e.now += 10;
    Vec3 p = {0, 0, 0}, r = {0, 0, 0};
    ASSERT_EQ(same->Step(&p, &r), 1);
    EXPECT_TRUE(std::isfinite(p.x));
    EXPECT_EQ(p.x, 10.0f);

    // A looping path with fewer than two keys stops at its first step.
    for (int keys : {0, 1}) {
        cFramer* f = e.framers[e.NewFramer(-1)];
        for (int i = 0; i < keys; i++) f->AddKey(10);
        f->SetLoop(1);
        f->playing = 1;
        e.now += 10;
        EXPECT_EQ(f->Step(&p, &r), 0);
        EXPECT_EQ(f->playing, 0);
    }

    // Keys edited so that none reaches the current frame: the path stops.
    cFramer* low = ThreeKeys();
    low->Start();
    low->SetFrame(3, 10);
    low->SetFrame(2, 10);
    low->SetFrame(1, 10);
    EXPECT_LE(Play(low).size(), 11u);

    // Frames beyond 16 bits are held at its ends, also where the sum leaves 32
    // bits: a step near the largest integer after two keys, and the infinities
    // and NaN (-2147483648) after a negative frame; the closing key stays there.
    struct {
        int first, second;
        int then;
        int16_t want;
    } edges[] = {{0, 50, 2147483000, 32767},    {0, 50, 40000, 32767},         {0, -50, INT32_MIN, -32768},
                 {0, -50, -2147483000, -32768}, {0, 32000, 2147483647, 32767}, {0, -32000, -40000, -32768}};
    for (const auto& c : edges) {
        cFramer* f = e.framers[e.NewFramer(-1)];
        f->AddKey(c.first);
        f->AddKey(c.second);
        f->AddKey(c.then);
        EXPECT_EQ(f->lastFrame, c.want) << c.then;
        EXPECT_EQ(f->keys[2].frame, c.want);
        f->AddKeys(2, c.then);  // "total" takes the same sum
        EXPECT_EQ(f->keys[4].frame, c.want);
        f->Start();
        EXPECT_EQ(f->keys[5].frame, c.want == 32767 ? 32767 : c.want + 1);
        e.DeleteFramer(e.framerCount - 1);
    }

    // A huge count stops at the 16-bit key count, closing key included.
    cFramer* huge = e.framers[e.NewFramer(-1)];
    huge->AddKeys(2000000000, 1);
    EXPECT_EQ(huge->keyCount, cFramer::kMaxKeys - 1);
    huge->AddKey(1);
    EXPECT_EQ(huge->keyCount, cFramer::kMaxKeys - 1);
    huge->Start();
    EXPECT_EQ(huge->keyCount, cFramer::kMaxKeys);
    e.now += 10;
    EXPECT_EQ(huge->Step(&p, &r), 1);
}

}  // namespace
