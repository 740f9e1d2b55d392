// Fuzz target: the OBJ reader over arbitrary text.
#include <cstddef>
#include <cstdint>

#include "scene/object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cObject object(nullptr);
    if (object.LoadObjMemory(reinterpret_cast<const char*>(data), size)) {
        object.ComputeBounds();
        object.UpdateMatrix();
    }
    return 0;
}
