// An engine constructed on a fresh headless context (no start-up), on an empty bundle.
#pragma once

#include "engine/engine.h"
#include "support/headless.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>

class GlEngineTest : public testing::Test {
protected:
    static constexpr int kWidth = 100, kHeight = 100;
    TestBundle bundle;
    std::unique_ptr<HeadlessEngine> headless;
    cEngine* engine = nullptr;

    void SetUp() override {
        headless = std::make_unique<HeadlessEngine>(bundle, kWidth, kHeight, false);
        ASSERT_NE(headless->engine, nullptr);
        engine = headless->engine;
        while (glGetError() != GL_NO_ERROR) {}
    }
};
