// The peer libraries the reader benchmarks run beside, when installed:
// tinyobjloader (its implementation is compiled here: include this header in
// one source of a program) and lib3ds. Each loader answers whether it read
// the file.
#pragma once

#include <string>
#include <vector>

#if __has_include(<tiny_obj_loader.h>)
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
#define HAVE_TINYOBJ 1

// Positions, coordinates and faces; no normals computed.
inline bool LoadWithTinyObj(const char* path) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    return tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path, nullptr, false);
}
#endif

#ifdef HAVE_LIB3DS
#include <lib3ds/file.h>

// The chunks into lib3ds's own records; no normals computed.
inline bool LoadWithLib3ds(const char* path) {
    Lib3dsFile* file = lib3ds_file_load(path);
    if (!file) return false;
    lib3ds_file_free(file);
    return true;
}
#endif
