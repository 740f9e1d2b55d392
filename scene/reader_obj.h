// The OBJ reader's material list, which the reader itself never builds: a
// material number per closed object (-1 none; nothing reads it) and the
// material records.
#pragma once

#include <cstdint>
#include <vector>

struct cObjMaterial {
    char name[255];
    char second[255];  // the record's second name
    uint8_t values[3];
};

struct cObjMaterialList {
    std::vector<int32_t> objectMaterial;  // one per closed object
    std::vector<cObjMaterial> materials;
    int32_t materialCount = 0;

    explicit cObjMaterialList(int32_t objects = 0) : objectMaterial(objects > 0 ? objects : 0, -1) {}
};

/* Not called by the engine itself. */

// Sets the material number of closed object `object`; 0 when there is no such object.
int SetObjObjectMaterial(cObjMaterialList& list, int32_t object, int32_t material);
// Appends a record (names cut to 254 characters, none read as empty); answers the new count.
int32_t AppendObjMaterial(cObjMaterialList& list, const char* name, const char* second, uint8_t v0,
                          uint8_t v1, uint8_t v2);
