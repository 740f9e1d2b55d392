// Object settings: the state each setter leaves, the refusals of bad slots,
// indices and modes, and the clamped vertex ranges.
#include <epoxy/gl.h>

#include "render/mesh_builder.h"
#include "render/render_fixture.h"

namespace rendertest {
namespace {

class SettingsTest : public RenderTest {
protected:
    cObject* o = nullptr;
    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        // Two meshes (a sphere split in bands) of one group each.
        o = Object(AddObject([](cObject& ob) { BuildSphere(ob, 1, 16, 8, 60); }));
        ASSERT_GE(o->meshCount, 2);
    }
    const cFaceGroup& G(int m) const { return o->meshes[m].groups[0]; }
};

TEST_F(SettingsTest, PlacementStoresZNegatedAndMarksDirty) {
    o->dirty = 0;
    o->SetPosition(1, 2, 3);
    EXPECT_FLOAT_EQ(o->position.z, -3);
    EXPECT_FLOAT_EQ(o->matrix[12], 1);
    EXPECT_FLOAT_EQ(o->matrix[13], 2);
    EXPECT_FLOAT_EQ(o->matrix[14], -3);
    EXPECT_EQ(o->dirty, 1);
    o->SetRotation(0, 0, 45);
    EXPECT_FLOAT_EQ(o->rotation.z, -45);
    o->SetPlacement(1, 2, 3, 4, 5, 6);
    EXPECT_FLOAT_EQ(o->position.z, -3);
    EXPECT_FLOAT_EQ(o->rotation.z, -6);
    o->MoveTo({7, 8, 9});
    EXPECT_FLOAT_EQ(o->position.z, -9);
    o->SetPose({1, 1, 1}, {2, 2, 2});
    EXPECT_FLOAT_EQ(o->rotation.z, -2);
    // Flags and colours leave the dirty flag alone.
    o->dirty = 0;
    o->SetDiffuse(1, 0, 0);
    o->SetSmooth(0);
    o->SetFog(0);
    EXPECT_EQ(o->dirty, 0);
}

TEST_F(SettingsTest, AlphaMarksTransparencyForGood) {
    o->SetAlpha(0.5f);
    EXPECT_EQ(o->hasTransparent, 1);
    EXPECT_EQ(G(0).transparent, 1);
    EXPECT_EQ(G(1).transparent, 1);
    o->SetAlpha(1);
    EXPECT_FLOAT_EQ(G(0).diffuse[3], 1);
    EXPECT_EQ(G(0).transparent, 1);
    o->SetTransparent(0);
    EXPECT_EQ(o->hasTransparent, 0);
    // One group's alpha marks that group only.
    o->meshes[1].groups[0].transparent = 0;
    o->SetGroupColor(1, 0, -1, -1, -1, 0.25f);
    EXPECT_EQ(G(1).transparent, 1);
    EXPECT_FLOAT_EQ(G(1).diffuse[3], 0.25f);
    EXPECT_FLOAT_EQ(G(1).diffuse[0], 1);  // -1 leaves a component alone
    o->SetGroupColor(1, 0, 0.5f, -1, -1, -1);
    EXPECT_FLOAT_EQ(G(1).diffuse[0], 0.5f);
    o->SetColor(0.1f, 0.2f, 0.3f, 0.9f);
    EXPECT_FLOAT_EQ(G(0).diffuse[2], 0.3f);
    EXPECT_FLOAT_EQ(G(0).diffuse[3], 0.9f);
}

TEST_F(SettingsTest, IndicesOutsideTheObjectAreRefused) {
    const float before = G(0).diffuse[0];
    for (auto mg : {std::pair<int, int>{-1, 0}, {0, -1}, {2000, 0}, {0, 1}, {-2147483647 - 1, 0}}) {
        EXPECT_EQ(o->SetGroupColor(mg.first, mg.second, 0.3f, -1, -1, -1), 0) << mg.first << "," << mg.second;
        EXPECT_EQ(o->SetGroupTexture(mg.first, mg.second, 0), 0);
    }
    EXPECT_FLOAT_EQ(G(0).diffuse[0], before);
    // "tmode": -1 sets every mesh, another negative or a missing mesh nothing, 9 never.
    EXPECT_EQ(o->SetBlendMode(-1, 2), 1);
    EXPECT_EQ(o->meshes[0].blendMode, 2);
    EXPECT_EQ(o->meshes[1].blendMode, 2);
    EXPECT_EQ(o->SetBlendMode(-2, 5), 0);
    EXPECT_EQ(o->SetBlendMode(99, 5), 0);
    EXPECT_EQ(o->SetBlendMode(1, 9), 0);
    EXPECT_EQ(o->SetBlendMode(-1, 9), 0);
    EXPECT_EQ(o->meshes[1].blendMode, 2);
    EXPECT_EQ(o->SetBlendMode(1, 6), 1);
    EXPECT_EQ(o->meshes[1].blendMode, 6);
    EXPECT_EQ(o->meshes[0].blendMode, 2);
}

TEST_F(SettingsTest, TextureSettersTakeOnlySlotsInUse) {
    const int t = AddTexture(1, 1, {255, 255, 255, 255});
    for (int bad : {255, -1, 254, 100000}) EXPECT_EQ(o->SetTexture(bad), 0) << bad;
    EXPECT_EQ(G(0).baseTexture, 0);
    EXPECT_EQ(o->SetTexture(t), 1);
    EXPECT_EQ(G(0).baseTexture, t);
    EXPECT_EQ(G(1).baseTexture, t);
    // "deftex" kinds; 3 sets the emboss map but not its inverse.
    o->SetTextureSlot(t, 1);
    EXPECT_EQ(G(0).envMap, t);
    o->SetTextureSlot(t, 2);
    EXPECT_EQ(G(0).lightmap, t);
    o->SetTextureSlot(t, 3);
    EXPECT_EQ(G(0).bumpTexture, t);
    EXPECT_EQ(G(0).bumpInverse, 0);
    o->SetTextureSlot(t, 4);
    EXPECT_EQ(G(0).normalMap, t);
    // A mesh without texture coordinates is skipped; "mattex" writes it anyway.
    o->meshes[1].texCoordCount = 0;
    const int u = AddTexture(1, 1, {0, 0, 0, 255});
    o->SetTexture(u);
    EXPECT_EQ(G(0).baseTexture, u);
    EXPECT_EQ(G(1).baseTexture, t);
    EXPECT_EQ(o->SetGroupTexture(1, 0, u), 1);
    EXPECT_EQ(G(1).baseTexture, u);
    o->meshes[1].texCoordCount = o->meshes[1].vertexCount;
}

TEST_F(SettingsTest, CullSwitchesWindingOrCullingOff) {
    const Vec3 n = G(0).faceNormals[10];
    EXPECT_EQ(o->frontFace, GL_CCW);
    o->SetCull(0);  // the current winding again: culling off
    EXPECT_EQ(o->test, 0);
    EXPECT_EQ(o->frontFace, 2);
    o->SetCull(1);
    EXPECT_EQ(o->frontFace, GL_CW);
    EXPECT_EQ(o->test, 0);
    EXPECT_NEAR(G(0).faceNormals[10].x, -n.x, 1e-5f);
    EXPECT_NEAR(G(0).faceNormals[10].y, -n.y, 1e-5f);
    o->SetTest(1);
    EXPECT_EQ(o->test, 1);
}

TEST_F(SettingsTest, FlagsAndPrograms) {
    o->SetLighted(1);
    EXPECT_EQ(o->unlit, 0);
    o->SetDrawMode(0);
    EXPECT_EQ(o->primitive, GL_LINES);
    o->SetDrawMode(1);
    EXPECT_EQ(o->primitive, GL_TRIANGLES);
    const Vec3 corner = o->localBox[1];
    o->SetScaleMatrix(1, 2, 2, 2);
    EXPECT_EQ(o->useScale, 1);
    EXPECT_FLOAT_EQ(o->localBox[1].x, corner.x);  // the draw-time scale leaves the boxes
    o->SetFixed(2);
    EXPECT_EQ(o->fixed, 2);
    // Only the id of a program of the kind is taken; any other keeps what was set.
    const int vertexId = engine->diffuseProgram;
    ASSERT_GT(vertexId, 0);
    EXPECT_EQ(o->SetProgram(1, -1), 0);
    EXPECT_EQ(o->SetProgram(1, vertexId), 1);
    EXPECT_EQ(o->vertexProgram, vertexId);
    EXPECT_EQ(o->SetProgram(1, -1), 0);  // an id cannot be set back to -1
    EXPECT_EQ(o->SetProgram(1, 999), 0);
    EXPECT_EQ(o->vertexProgram, vertexId);
    engine->fragmentPrograms = 1;
    EXPECT_EQ(o->SetProgram(0, vertexId), 0);  // a vertex program given as fragment program
    EXPECT_EQ(o->SetProgram(0, 999), 0);
    EXPECT_EQ(o->fragmentProgram, -1);
    engine->fragmentPrograms = 0;
    EXPECT_EQ(o->SetProgram(0, 3), 0);
    EXPECT_EQ(o->fragmentProgram, -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    o->vertexProgram = -1;
}

TEST_F(SettingsTest, ScaleIsCumulativeAndUpdatesBoxes) {
    const float x = o->localBox[1].x;
    o->dirty = 0;
    o->SetScale(2);
    o->SetScale(2);
    EXPECT_NEAR(o->localBox[1].x, 4 * x, 1e-4f);
    EXPECT_EQ(o->dirty, 1);
    o->SetScale(0.25f);
    EXPECT_NEAR(o->localBox[1].x, x, 1e-4f);
}

}  // namespace
}  // namespace rendertest
