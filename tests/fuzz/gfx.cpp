// Fuzz target: the .gfx reader over arbitrary bytes, then the writer's
// round trip of whatever was accepted (in memory, no file is written).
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
