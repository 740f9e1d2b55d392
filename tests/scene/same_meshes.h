// Comparing two loaded models mesh by mesh.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scene/object.h"

namespace scenetest {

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

}  // namespace scenetest
