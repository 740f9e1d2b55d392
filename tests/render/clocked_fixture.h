// A rendering test whose engine clock is the test's: frames see `clock`
// (ms) as their now and as NowMilliseconds, and Tick(ms) moves it on and
// draws one frame. A 1x1 white texture is in slot `white`.
#pragma once

#include "render/render_fixture.h"

namespace rendertest {

class ClockedTest : public RenderTest {
protected:
    static inline int64_t clock = 0;
    static int64_t Clock() { return clock; }
    int white = 0;

    void SetUp() override {
        RenderTest::SetUp();
        clock = 1000;
        engine->clockFn = Clock;
        engine->now = clock;
        white = AddTexture(1, 1, {255, 255, 255, 255});
    }
    void Tick(int ms) {
        clock += ms;
        Frame();
    }
};

}  // namespace rendertest
