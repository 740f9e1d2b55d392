// A peer loader in a process of its own, for whole-run comparisons with the
// engine's headless load: `peer_load tinyobj|lib3ds|none FILE` loads the file
// with that library (none: nothing) and answers 0, or 1 when the load failed
// or the library is not built in.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<tiny_obj_loader.h>)
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
#define HAVE_TINYOBJ 1
#endif

#ifdef HAVE_LIB3DS
#include <lib3ds/file.h>
#endif

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: peer_load tinyobj|lib3ds|none FILE\n");
        return 1;
    }
    const std::string peer = argv[1];
    if (peer == "none") return 0;
#ifdef HAVE_TINYOBJ
    if (peer == "tinyobj") {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        return tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, argv[2], nullptr, false) ? 0 : 1;
    }
#endif
#ifdef HAVE_LIB3DS
    if (peer == "lib3ds") {
        Lib3dsFile* file = lib3ds_file_load(argv[2]);
        if (!file) return 1;
        lib3ds_file_free(file);
        return 0;
    }
#endif
    std::fprintf(stderr, "peer_load: %s is not built in\n", argv[1]);
    return 1;
}
