// Particle emitters with srand(k) and the clock driven by the test: the
// emission ramp, births replayed from rand() in the emitter's order, paths
// and colours over a life, birth boxes, immortal particles, points, single
// mode, world-space trails, culling of free emitters, the additive quad, and
// counts, lives, volumes, slots and points that are out of range.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>

#include "effects/particle.h"
#include "render/clocked_fixture.h"
#include "render/mesh_builder.h"

namespace rendertest {
namespace {

// One birth as the emitter draws it from rand(): life, then the offsets in
// the (doubled) volume, then the velocity, x, y, z in turn.
struct Birth {
    int life;
    Vec3 offset, velocity;
};
Birth ReplayBirth(int lifeMax, const Vec3& volume, float radius) {
    Birth b;
    b.life = std::rand() % lifeMax + 1;
    const float v[3] = {volume.x, volume.y, volume.z};
    float o[3], w[3];
    for (int a = 0; a < 3; a++) o[a] = float(std::rand() % int(v[a] + 1)) - v[a] / 2;
    for (int a = 0; a < 3; a++) w[a] = (float(std::rand() % 100) / 50.0f - 1) * radius;
    b.offset = {o[0], o[1], o[2]};
    b.velocity = {w[0], w[1], w[2]};
    return b;
}

class ParticleTest : public ClockedTest {
protected:
    cParticle* AddEmitter(int object = -1) {
        cParticle* p = engine->particles.Get(engine->NewParticle(object));
        p->SetTexture(white);
        p->active = 1;
        return p;
    }
};

TEST_F(ParticleTest, RampAdmitsTwoMorePerPass) {
    cParticle* p = AddEmitter();
    p->SetPosition(0, 0, 10);
    for (int pass = 1; pass <= 26; pass++) {
        Tick(0);
        EXPECT_EQ(p->emitted, std::min(50, 2 * pass)) << pass;
    }
    int born = 0;
    for (int i = 0; i < p->count; i++) born += p->particles[i].life != 0;
    EXPECT_EQ(born, 50);
}

TEST_F(ParticleTest, PathsAndColoursFollowTheReplayedBirths) {
    cParticle* p = AddEmitter();
    p->SetTotal(2);
    p->SetLife(30);
    p->SetRadius(2);
    p->SetVolume(5, 1, 0);
    p->SetDirect(0.5f, 0, 0.25f);
    p->SetAccel(0, -1, 0.5f);
    p->SetPosition(1, 2, 30);
    const Vec3 origin = {1, 2, -30};
    std::srand(7);
    Birth b[2];
    for (Birth& x : b) x = ReplayBirth(30, p->volume, 2);
    std::srand(7);
    Tick(0);  // before the first tick: births only
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(p->particles[i].life, b[i].life);
        EXPECT_FLOAT_EQ(p->particles[i].position.x, origin.x + b[i].offset.x);
        EXPECT_FLOAT_EQ(p->particles[i].velocity.y, b[i].velocity.y);
    }
    const int last = std::max(b[0].life, b[1].life);
    for (int n = 1; n <= last; n++) {
        Tick(10);
        for (int i = 0; i < 2; i++) {
            if (n > b[i].life) continue;
            const Particle& q = p->particles[i];
            const float lin = float(n), quad = float(n) * float(n - 1) / 2;
            EXPECT_NEAR(q.position.x, origin.x + b[i].offset.x + lin * (0.5f + b[i].velocity.x), 1e-3) << n;
            EXPECT_NEAR(q.position.y, origin.y + b[i].offset.y + lin * b[i].velocity.y - quad, 1e-3) << n;
            EXPECT_NEAR(q.position.z,
                        origin.z + b[i].offset.z + lin * (0.25f + b[i].velocity.z) + quad * 0.5f, 1e-3)
                << n;
            EXPECT_EQ(q.life, b[i].life - n);
            if (n == b[i].life) {  // at life 0 the colour has reached the end colour
                EXPECT_NEAR(q.colour[0], 0, 1e-5);
                EXPECT_NEAR(q.colour[2], 0, 1e-5);
                EXPECT_NEAR(q.colour[3], 1, 1e-5);
            }
        }
    }
}

TEST_F(ParticleTest, VolumeGivesWholeUnitOffsets) {
    cParticle* p = AddEmitter();
    p->SetTotal(1000);
    p->SetRamp(100000);  // every particle is born in the first pass
    p->SetPosition(0, 0, 10);
    p->SetVolume(5, 0, 0);
    Tick(0);
    float lo = 100, hi = -100;
    for (int i = 0; i < 1000; i++) {
        const float x = p->particles[i].position.x;
        EXPECT_EQ(x, std::floor(x));
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        EXPECT_EQ(p->particles[i].position.y, 0);
    }
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 5);

    const float cases[][2] = {{0.3f, -0.3f}, {-0.5f, 0}, {-3, 0}, {0, 0}};
    for (const auto& c : cases) {
        p->SetVolume(c[0], c[0], 0);
        p->KillAll();
        Tick(0);
        for (int i = 0; i < 1000; i++) {
            ASSERT_FLOAT_EQ(p->particles[i].position.x, c[1]) << c[0];
            ASSERT_FLOAT_EQ(p->particles[i].position.y, c[1]) << c[0];
        }
    }
}

TEST_F(ParticleTest, ImmortalParticlesKeepMovingAndTakeTheNewStartColourAtOnce) {
    cParticle* p = AddEmitter();
    p->SetPosition(0, 0, 10);
    p->SetDead(0);
    p->SetDirect(0, 0.1f, 0);
    for (int i = 0; i < 30; i++) Tick(10);
    int alive = 0;
    for (int i = 0; i < p->count; i++) alive += p->particles[i].life != 0;
    EXPECT_EQ(alive, 50);
    const Particle first = p->particles[0];
    for (int i = 0; i < 5; i++) Tick(10);
    EXPECT_EQ(p->particles[0].life, first.life);
    EXPECT_NEAR(p->particles[0].position.y, first.position.y + 0.5f, 1e-4);
    p->SetRgb1(0.2f, 0.4f, 0.6f, 1);
    for (int i = 0; i < p->count; i++) {
        EXPECT_EQ(p->particles[i].colour[0], 0.2f);
        EXPECT_EQ(p->particles[i].colour[2], 0.6f);
    }
    p->SetDead(1);
    p->SetRgb1(1, 1, 1, 1);  // mortal again: colours stay
    EXPECT_EQ(p->particles[0].colour[0], 0.2f);
}

TEST_F(ParticleTest, TwoPointsAdvanceTwicePerTick) {
    const int cube = AddObject([](cObject& o) { BuildCube(o, 1); });
    Object(cube)->SetPosition(0, 0, 20);
    cParticle* p = AddEmitter(cube);
    p->SetSize(0.1f);
    p->SetDead(0);
    p->SetDirect(1, 0, 0);
    EXPECT_EQ(p->AddPoint(cube, 0, 0, {0, 0, 0}), 1);
    EXPECT_EQ(p->AddPoint(cube, 0, 1, {0, 0, 0}), 2);
    Tick(0);
    EXPECT_EQ(p->emitted, 4);  // each point's pass admits two
    const float x0 = p->particles[0].position.x;
    EXPECT_EQ(x0, Object(cube)->meshes[0].positions[0].x);  // born at the first point
    Tick(10);
    EXPECT_FLOAT_EQ(p->particles[0].position.x, x0 + 2);
    Tick(10);
    EXPECT_FLOAT_EQ(p->particles[0].position.x, x0 + 4);
}

TEST_F(ParticleTest, SingleModePlacesOneParticleAndNeverReplacesIt) {
    cParticle* p = AddEmitter();
    p->SetPosition(10, 20, 30);
    p->SetLife(4);
    p->SetDirect(1, 0, 0);
    std::srand(3);
    const int life = std::rand() % 4 + 1;
    std::srand(3);
    EXPECT_EQ(p->PlaceSingle(3, 1, 2, 3), 1);
    EXPECT_EQ(p->single, 1);
    const Particle& q = p->particles[3];
    EXPECT_EQ(q.position.x, 11);
    EXPECT_EQ(q.position.y, 22);
    EXPECT_EQ(q.position.z, -27);  // the offset is not negated
    EXPECT_EQ(q.life, life);
    // Out of range: nothing changes.
    p->PlaceSingle(-1, 0, 0, 0);
    p->PlaceSingle(50, 0, 0, 0);
    // Its life runs out and the next pass only gives it a new life: it moves on from where it was.
    p->SetRamp(100);
    Tick(0);
    for (int n = 0; n < life; n++) Tick(10);
    EXPECT_EQ(q.life, 0);
    const float x = q.position.x;
    EXPECT_EQ(x, 11 + life);
    Tick(10);  // birth pass: life only
    EXPECT_GT(q.life, 0);
    EXPECT_EQ(q.position.x, x);
    Tick(10);
    EXPECT_EQ(q.position.x, x + 1);
}

TEST_F(ParticleTest, WorldSpaceTrailsStayWhereTheyWereBorn) {
    const int cube = AddObject([](cObject& o) { BuildCube(o, 1); });
    Object(cube)->SetPosition(-2, 0, 10);
    cParticle* p = AddEmitter(cube);
    p->SetSize(0.2f);
    p->SetDead(0);
    p->SetSpace(0);
    EXPECT_EQ(p->worldSpace, 1);
    p->AddPoint(cube, 0, 0, {0, 0, 2});  // (-1, -1, 1) + (0, 0, 2) in object units
    Tick(0);
    Tick(0);
    const Vec3 born = p->particles[0].position;
    EXPECT_FLOAT_EQ(born.x, -3);
    EXPECT_FLOAT_EQ(born.z, -7);
    Object(cube)->SetPosition(2, 0, 10);
    Tick(0);
    EXPECT_FLOAT_EQ(p->particles[0].position.x, -3);  // the trail stays put
    float wx, wy;
    ASSERT_TRUE(Project(born, &wx, &wy));
    EXPECT_GT(Pixel(int(wx), int(wy)).r, 0.9f);
    // New births come at the moved point.
    p->KillAll();
    Tick(0);
    EXPECT_FLOAT_EQ(p->particles[0].position.x, 1);

    // In the object's frame the cloud goes with the object.
    p->SetSpace(1);
    p->KillAll();
    Tick(0);
    EXPECT_FLOAT_EQ(p->particles[0].position.x, -1);
}

TEST_F(ParticleTest, FreeEmitterWithoutDepthTestIsCulledAndDoesNotAge) {
    cParticle* p = AddEmitter();
    p->SetPosition(0, 0, -10);  // behind the camera
    p->SetTest(0);
    const int64_t next = p->nextTick;
    for (int i = 0; i < 5; i++) Tick(10);
    EXPECT_EQ(p->emitted, 0);
    EXPECT_EQ(p->nextTick, next);
    EXPECT_EQ(p->Draw(), 0);
    p->SetTest(1);  // always drawn
    Tick(10);
    EXPECT_EQ(p->emitted, 2);
    EXPECT_GT(p->nextTick, next);
    p->SetTest(5);  // other values leave it
    EXPECT_EQ(p->depthTest, 1);
}

TEST_F(ParticleTest, SharedQuadAddsUpTheParticlesDrawn) {
    cParticle* p = AddEmitter();
    p->SetPosition(0, 0, 10);
    p->SetSize(1);
    const float c = 0.1f;
    p->SetRgb1(c, c, c, 1);
    p->SetRgb2(c, c, c, 1);
    // The clock stands still: no tick, no ageing; each pass draws the
    // particles born in the passes before it.
    for (int pass = 1; pass <= 8; pass++) {
        Tick(0);
        const int n = 2 * (pass - 1);
        EXPECT_EQ(drawn, 2 * n) << pass;
        const float want = std::min(1.0f, n * c);
        EXPECT_NEAR(Pixel(48, 48).r, want, (n / 2 + 1) / 255.0f) << pass;
    }
    EXPECT_EQ(Pixel(2, 2).r, 0);
}

TEST_F(ParticleTest, DamagedCountsLivesSlotsAndPoints) {
    cParticle* p = AddEmitter();
    p->SetPosition(0, 0, 10);
    p->SetLife(0);
    EXPECT_EQ(p->lifeMax, 1);
    p->SetLife(-7);
    EXPECT_EQ(p->lifeMax, 1);
    p->SetVolume(-0.5f, -0.99f, -2);
    p->SetTexture(999);  // binds slot 0
    Tick(0);
    EXPECT_EQ(p->particles[0].life, 1);
    EXPECT_EQ(p->particles[0].position.x, 0);
    Tick(10);

    for (int16_t n : {int16_t(0), int16_t(-5)}) {
        p->SetTotal(n);
        EXPECT_EQ(p->particles, nullptr);
        Tick(10);
        EXPECT_EQ(drawn, 0);
        p->SetRgb1(1, 0, 0, 1);
        p->SetDead(0);
        p->SetRgb1(1, 0, 0, 1);
        p->PlaceSingle(0, 0, 0, 0);
        p->RespawnAll();
        p->KillAll();
        p->SetDead(1);
    }
    p->SetTotal(3);  // the ramp has passed it: all three born in the next pass
    Tick(10);
    for (int i = 0; i < 3; i++) EXPECT_GT(p->particles[i].life, 0);

    cParticle* a = AddEmitter(150);  // an empty object slot
    for (int i = 0; i < 200; i++) a->AddPoint(150, 0, 0, {0, 0, 0});
    EXPECT_EQ(a->pointCount, 198);
    EXPECT_EQ(a->AddPoint(150, 0, 0, {0, 0, 0}), 0);
    EXPECT_EQ(a->SetOffset(198, 1, 2, 3), 1);
    EXPECT_EQ(a->SetOffset(199, 1, 2, 3), 0);
    EXPECT_EQ(a->SetOffset(-1, 1, 2, 3), 0);
    Tick(10);
    const int cube = AddObject([](cObject& o) { BuildCube(o, 1); });
    Object(cube)->SetPosition(0, 0, 10);
    cParticle* b = AddEmitter(cube);
    b->AddPoint(cube, 3, 0, {0, 0, 0});     // no mesh 3
    b->AddPoint(cube, 0, 5000, {0, 0, 0});  // no such vertex
    b->AddPoint(cube, -2, -2, {0, 0, 0});
    Tick(10);
    EXPECT_EQ(b->emitted, 0);
    b->object = 100000;
    Tick(10);
    EXPECT_EQ(b->emitted, 0);
}

}  // namespace
}  // namespace rendertest
