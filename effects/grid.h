// Square grid meshes shared by the water and wave surfaces.
//
// A mesh of N x N vertices is a grid: vertex k is row k / N, column k mod N,
// row r - 1 lying above row r. Only the y of the positions moves. The grid's
// points are the mesh's own positions (cMesh::OwnPositions: the model file's
// positions in their order); the further vertices a reader made of one
// position (by texture seams or the file's normals) follow their point.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;
class cMesh;

// Mesh `mesh` of the object in slot `object` when the slot holds an object
// with that mesh and its positions, and, for points >= 0, the mesh still
// has that many own positions; else nullptr.
cMesh* GridMesh(cEngine* engine, int32_t object, int32_t mesh, int32_t points = -1);

// Grid side of a mesh: the square root of its own positions' count in double
// precision, truncated (300 positions give 17); 0 for none.
int32_t GridSide(int32_t points);

// Vertex normals of an n x n grid: for each point (R - L) x (D - U) with the
// left, right, upper and lower neighbours (the point itself at the border),
// normalised; a zero cross product leaves (0, 0, 0).
void ComputeGridNormals(const Vec3* positions, Vec3* normals, int32_t n);

// Rewrites a triangle list as the grid's quads: quad q = t / 2 for t = 0, 2,
// ... below faceCount is (q, q + 1, q + n + 1), (q, q + n + 1, q + n), one
// vertex further per quad with no skip at row ends. Only whole triangles
// below faceCount are written (an odd count leaves out the last quad's
// second), and the sort stops at the first quad that would name a vertex at
// or past vertexCount (the rest of the list stays as it was).
void SortGridTriangles(uint16_t* indices, int32_t faceCount, int32_t n, int32_t vertexCount);
