// Fuzz target: the 3DS chunk walk and conversion over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "scene/object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cObject object(nullptr);
    if (object.Load3dsMemory(data, size)) {
        object.ComputeBounds();
        object.UpdateMatrix();
    }
    return 0;
}
