// The readers' operations outside their load paths: the OBJ material list
// and the 3DS reader's byte access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scene/reader_3ds.h"
#include "scene/reader_obj.h"
#include "scene_fixtures.h"

using namespace scenetest;

TEST(ReaderObjMaterials, NumberSetOnlyForAClosedObject) {
    cObjMaterialList list(3);
    // A new list of three objects marks every object's material as -1, none set.
    EXPECT_EQ(list.objectMaterial, (std::vector<int32_t>{-1, -1, -1}));
    struct Case {
        int32_t object, material;
        int answer;
    };
    // Each case is object, material and expected return: objects 0 to 2 return 1, while 3, -1 and
    // INT32_MAX lie outside the three and return 0. The last case sets object 0 again, so its 5
    // becomes 6, giving {6, -1, 7}.
    const Case cases[] = {{0, 5, 1}, {2, 7, 1}, {3, 9, 0}, {-1, 4, 0}, {INT32_MAX, 1, 0}, {0, 6, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(SetObjObjectMaterial(list, c.object, c.material), c.answer) << c.object;
    EXPECT_EQ(list.objectMaterial, (std::vector<int32_t>{6, -1, 7}));

    // A default list holds no objects, so even object 0 is out of range.
    cObjMaterialList none;
    EXPECT_EQ(SetObjObjectMaterial(none, 0, 1), 0);
    EXPECT_TRUE(none.objectMaterial.empty());
}

TEST(ReaderObjMaterials, RecordsAppendInOrderAndCount) {
    const std::string longName(300, 'n');
    struct Case {
        const char* name;
        const char* second;
        uint8_t v[3];
        std::string wantName, wantSecond;
    };
    // A 300-byte name comes back cut to 254 bytes, and null names read back as empty strings.
    const Case cases[] = {
        {"wood", "wood_map", {1, 2, 255}, "wood", "wood_map"},
        {longName.c_str(), "", {0, 0, 0}, std::string(254, 'n'), ""},
        {nullptr, nullptr, {9, 8, 7}, "", ""},
    };
    cObjMaterialList list;
    int32_t count = 0;
    for (const Case& c : cases)
        EXPECT_EQ(AppendObjMaterial(list, c.name, c.second, c.v[0], c.v[1], c.v[2]), ++count);
    ASSERT_EQ(list.materialCount, 3);
    ASSERT_EQ(list.materials.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const cObjMaterial& m = list.materials[i];
        EXPECT_EQ(std::string(m.name), cases[i].wantName) << i;
        EXPECT_EQ(std::string(m.second), cases[i].wantSecond) << i;
        EXPECT_EQ(0, std::memcmp(m.values, cases[i].v, 3)) << i;
    }
}

TEST(Reader3dsAccess, ReadsSeeksAndTellsInsideTheBytes) {
    const std::vector<uint8_t> file = File3ds(MaterialName("oak"));
    cByteCursor in(file.data(), file.size());
    uint16_t id = 0;
    uint32_t length = 0;
    ASSERT_EQ(Read3dsBytes(in, &id, 2), 2u);
    ASSERT_EQ(Read3dsBytes(in, &length, 4), 4u);
    EXPECT_EQ(id, 0x4D4D);
    EXPECT_EQ(length, file.size());
    // Two reads of 2 and 4 bytes leave the cursor at byte 6.
    EXPECT_EQ(Tell3ds(in), 6);

    // The name text sits after three headers: main, editor, material name.
    ASSERT_EQ(Seek3ds(in, 18), 0);
    // Four bytes hold "oak" and its closing zero, which are the file's last bytes.
    char name[4] = {};
    ASSERT_EQ(Read3dsBytes(in, name, 4), 4u);
    EXPECT_STREQ(name, "oak");
    EXPECT_EQ(Tell3ds(in), (long)file.size());

    // Past the end: nothing read, nothing moved.
    EXPECT_EQ(Read3dsBytes(in, name, 1), 0u);
    // A seek one past the size or before the start returns -1 and leaves the position where it
    // was.
    EXPECT_EQ(Seek3ds(in, (long)file.size() + 1), -1);
    EXPECT_EQ(Seek3ds(in, -1), -1);
    EXPECT_EQ(Tell3ds(in), (long)file.size());
    ASSERT_EQ(Seek3ds(in, 2), 0);
    uint8_t big[64];
    // A read longer than what remains reads nothing at all, not part, and the cursor stays at 2.
    EXPECT_EQ(Read3dsBytes(in, big, file.size()), 0u);
    EXPECT_EQ(Tell3ds(in), 2);
}
