// Checking loaded models: mesh against mesh, or every triangle's corners
// against what they must carry; and an OBJ text read from memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scene/object.h"

namespace scenetest {

// The OBJ text read into `o` from memory, which must load.
inline void Load(cObject& o, const std::string& text) {
    ASSERT_EQ(o.LoadObjMemory(text.data(), text.size()), 1);
}

// The same meshes, value for value: vertices, texture coordinates, normals and triangles.
inline void ExpectSameMeshes(const cObject& got, const cObject& want) {
    ASSERT_EQ(got.meshCount, want.meshCount);
    for (int k = 0; k < want.meshCount; ++k) {
        SCOPED_TRACE("mesh " + std::to_string(k));
        const cMesh &a = got.meshes[k], &b = want.meshes[k];
        ASSERT_EQ(a.vertexCount, b.vertexCount);
        ASSERT_EQ(a.texCoordCount, b.texCoordCount);
        ASSERT_EQ(a.groupCount, b.groupCount);
        EXPECT_EQ(std::memcmp(a.positions, b.positions, sizeof(Vec3) * a.vertexCount), 0);
        EXPECT_EQ(std::memcmp(a.texCoords, b.texCoords, sizeof(TexCoord) * a.texCoordCount), 0);
        EXPECT_EQ(std::memcmp(a.normals, b.normals, sizeof(Vec3) * a.vertexCount), 0);
        for (int g = 0; g < b.groupCount; ++g) {
            ASSERT_EQ(a.groups[g].faceCount, b.groups[g].faceCount);
            EXPECT_EQ(
                std::memcmp(a.groups[g].indices, b.groups[g].indices, 6 * (size_t)b.groups[g].faceCount), 0);
        }
    }
}

// What one corner of a triangle must carry: position, texture coordinate and,
// where the file gives it, the normal (NaN x: computed, not checked here).
struct CornerValues {
    Vec3 position;
    TexCoord uv;
    Vec3 normal;
};
inline constexpr float kComputed = NAN;

inline ::testing::AssertionResult SameVec(const Vec3& a, const Vec3& b) {
    if (a.x == b.x && a.y == b.y && a.z == b.z) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// The triangles of every mesh in order, each corner's vertex holding what it names.
inline void ExpectCorners(const cObject& o, const std::vector<std::array<CornerValues, 3>>& triangles) {
    size_t t = 0;
    for (int k = 0; k < o.meshCount; ++k) {
        const cMesh& m = o.meshes[k];
        ASSERT_EQ(m.groupCount, 1);
        ASSERT_EQ(m.texCoordCount, m.vertexCount);
        for (int f = 0; f < m.groups[0].faceCount; ++f, ++t) {
            ASSERT_LT(t, triangles.size()) << "more triangles than expected";
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE("triangle " + std::to_string(t) + " corner " + std::to_string(c));
                const uint16_t v = m.groups[0].indices[3 * f + c];
                ASSERT_LT(v, m.vertexCount);
                const CornerValues& want = triangles[t][c];
                EXPECT_TRUE(SameVec(m.positions[v], want.position));
                EXPECT_EQ(m.texCoords[v].u, want.uv.u);
                EXPECT_EQ(m.texCoords[v].v, want.uv.v);
                if (!std::isnan(want.normal.x)) {
                    EXPECT_TRUE(SameVec(m.normals[v], want.normal));
                }
            }
        }
    }
    EXPECT_EQ(t, triangles.size());
}

}  // namespace scenetest
