// cShadow: stencil shadow volume cast by one object's meshes from the lights.
//
// The silhouette edges of the geometry object's triangles, as seen from each
// light, are pushed away from the light into quads compiled into one display
// list. The scene pass counts the volume's faces in the stencil buffer (front
// faces add, back faces subtract where they pass the depth test) and one
// screen quad darkens every pixel whose count is not 0. The list is rebuilt
// when the caster is dirty. Neighbours are found per face group (positions
// compared, not indices) and kept on the group.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/types.h"

class cEngine;
struct EdgeAdjacency;

class cShadow {
public:
    cEngine* engine;
    uint8_t allLights = 0;     // "nolight": switched-off lights cast too
    uint8_t active = 0;        // drawn only while set
    uint8_t singlePass;        // "volume": front faces only, no decrement pass
    int32_t geometry;          // object whose meshes give the triangles
    int32_t caster;            // object whose matrix places the volume and whose dirty flag rebuilds it
    int32_t extrusion;         // silhouette vertex v goes to v + (v - L) * extrusion
    uint32_t displayList = 0;  // compiled volume, 0 none
    float color[4] = {0, 0, 0, 0.6f};  // darkening quad

    // A negative geometry becomes the caster; builds the geometry's neighbours. `flag` is unused.
    cShadow(cEngine* engine, int caster, int16_t geometry, int flag, int singlePass, int extrusion);
    ~cShadow();
    cShadow(const cShadow&) = delete;
    cShadow& operator=(const cShadow&) = delete;

    // 1 when the stencil effects are on, a light exists and the geometry slot holds an object.
    int SetActive(int flag);
    int SetColor(float r, float g, float b, float a);
    int SetNoLight(int flag);
    int SetVolume(int flag);

    void BuildAdjacency();
    void BuildVolume();
    void DrawVolume();
    void Darken();
};

// Pure geometry of the volumes; `adjacency` holds one record per triangle.

// Neighbour across every edge: the highest-numbered other triangle of the
// list whose edge joins the same two positions (either direction, exact
// compare). Edges without one keep their value. Pairs every two triangles.
void FindNeighboursPairwise(const Vec3* positions, const uint16_t* indices, int32_t faceCount,
                            EdgeAdjacency* adjacency);
// The same result through a hash of the edges' end points.
void FindNeighbours(const Vec3* positions, const uint16_t* indices, int32_t faceCount,
                    EdgeAdjacency* adjacency);
// facing := face normal . light > 0, the light a direction from the origin.
void MarkFacing(const Vec3* faceNormals, int32_t faceCount, const Vec3& light, EdgeAdjacency* adjacency);
// For each facing triangle, each edge whose neighbour is -1 or not facing:
// the quad p, p', q', q (p' = p + (p - light) * extrusion) appended to quads.
// Answers the number of quads appended.
int AppendSilhouette(const Vec3* positions, const uint16_t* indices, int32_t faceCount,
                     const EdgeAdjacency* adjacency, const Vec3& light, float extrusion,
                     std::vector<Vec3>* quads);
