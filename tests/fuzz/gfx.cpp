// Fuzz target: the .gfx reader over arbitrary bytes (no older file is
// rewritten: there is no path), then the geometry steps over what it accepted.
#include <cstddef>
#include <cstdint>

#include "scene/object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cObject object(nullptr);
    if (object.LoadGfxMemory(data, size, nullptr)) {
        object.ComputeBounds();
        object.UpdateMatrix();
        object.ComputeNormals();
    }
    return 0;
}
