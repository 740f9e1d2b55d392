// cWater: a rippling water surface on one square grid mesh of an object.
//
// At dropInterval a drop sets a few grid heights; at stepInterval every
// interior vertex pulls at its eight neighbours, the velocities integrate,
// each height is damped by 1/N of itself and the mesh's normals are rebuilt.
// Positions (y only) and normals change in place; the object draws them.
// The water runs only while its object's slot holds an object whose mesh
// has the vertex count the arrays were made for.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;
class cMesh;

class cWater {
public:
    uint8_t active = 0;         // simulated only while set
    int32_t object = 0;         // object slot whose mesh is the surface
    int32_t mesh = 0;           // mesh index in that object
    int16_t gridSize = 16;      // grid side N
    int16_t stepInterval = 10;  // ms between integration steps
    int16_t dropInterval = 10;  // ms between drops
    int16_t dropColumn = -1;    // negative: a random column per drop
    int16_t dropRow = -1;       // negative: a random row per drop
    int16_t dropShape = 0;      // 0 a 2 x 2 block, 1 the rest of a row, 2 one vertex, else none
    float dropHeight = 30.0f;   // y given to the vertices a drop touches
    cEngine* engine;
    int32_t vertexCount = 0;    // the mesh's own positions; length of velocity and force
    int64_t nextDrop = 0;       // ms; the next drop falls strictly after it
    int64_t nextStep = 0;       // ms; the next step runs from it
    uint8_t attached = 0;       // SetObject has attached a mesh
    float factor = 0.02f;       // force-to-velocity factor
    float* velocity = nullptr;  // per vertex, owned
    float* force = nullptr;     // per vertex, owned; cleared every step

    explicit cWater(cEngine* engine);
    ~cWater();
    cWater(const cWater&) = delete;
    cWater& operator=(const cWater&) = delete;

    void SetObject(int object, int mesh);
    int SetActive(int flag);
    int SetSpeed(int stepMs, int dropMs);
    int SetWave(int16_t shape, float height, float factor);
    int SetCoord(int column, int row);
    int SortTriangles();
    void Configure(int object, int mesh, int stepMs, int dropMs, int16_t shape, float height, float factor,
                   int column, int row);
    void Update();
    void Drop();
    void ComputeNormals();

    // The attached mesh while its object exists and it still has vertexCount
    // own positions, else nullptr.
    cMesh* Surface() const;
};
