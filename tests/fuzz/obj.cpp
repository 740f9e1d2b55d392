// Fuzz target: the OBJ reader over arbitrary text. Every index a loaded mesh
// holds must address its vertices; the normals are then computed again the
// other way round, as "cull" does, over the meshes' shared normals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scene/object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cObject object(nullptr);
    if (object.LoadObjMemory(reinterpret_cast<const char*>(data), size)) {
        for (int k = 0; k < object.meshCount; ++k) {
            const cMesh& mesh = object.meshes[k];
            if (mesh.vertexCount > 65536 || mesh.texCoordCount < mesh.vertexCount) std::abort();
            for (int g = 0; g < mesh.groupCount; ++g)
                for (int i = 0; i < 3 * mesh.groups[g].faceCount; ++i)
                    if (mesh.groups[g].indices[i] >= mesh.vertexCount) std::abort();
        }
        object.ComputeBounds();
        object.UpdateMatrix();
        object.frontFace = 0x900;
        object.ComputeNormals();
    }
    return 0;
}
