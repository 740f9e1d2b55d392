// cFluide: a wave-equation surface on one square grid mesh of an object.
//
// Chosen cells are sine sources for `duration` ms; every interior cell
// accelerates with the Laplacian of its four neighbours, undamped, and the
// border changes only as a source. Each step writes the heights into the
// mesh's y and rebuilds its normals. Wave time advances at every tick, a
// step runs every `period` ms. The surface runs only while its object's
// slot holds an object whose mesh has the vertex count the cells were made for.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;
class cMesh;

struct FluideCell {
    float velocity;  // vertical velocity
    float height;    // height of the last step, copied into the mesh
    uint8_t source;  // a sine source
    float amplitude;
    float frequency;  // per unit of wave time
};

class cFluide {
public:
    FluideCell* cells = nullptr;  // one per mesh vertex, owned
    cEngine* engine;
    int64_t sourceEnd = 0;       // ms after which the sources stop; 0: set at the next Update
    int64_t nextStep = 0;        // ms from which the next step runs; 0: set at the next Update
    uint8_t sourcesOn = 1;       // sources drive their cells
    int32_t period = 10;         // ms between steps
    int32_t object = 0;          // object slot
    int32_t mesh = 0;            // mesh index in it
    int32_t vertexCount = 0;     // the mesh's own positions; length of cells
    int32_t gridSize = 0;        // grid side N
    int32_t duration = 2000;     // ms the sources run
    float waveWeight = 0.0002f;  // divisor of the Laplacian term
    float time = 0.0f;           // wave time, + waveTime per tick
    float waveTime = 0.004f;     // wave time per tick and integration step
    uint8_t defined = 0;         // DefineObject has attached a mesh
    uint8_t active = 0;          // simulated only while set

    explicit cFluide(cEngine* engine);
    ~cFluide();
    cFluide(const cFluide&) = delete;
    cFluide& operator=(const cFluide&) = delete;

    int SetActive(int flag);
    void DefineObject(int object, int mesh);
    int SetSpeed(int ms);
    int SetDuration(int ms);
    int SetWaveTime(float t);
    int SetWaveWeight(float w);
    int AddImpulse(int row, int column, float amplitude, float frequency);
    int AddPerturb(int row, int column, float value);
    int SortFaces();
    void Update();

    // The attached mesh while its object exists and it still has vertexCount
    // own positions, else nullptr.
    cMesh* Surface() const;
    // Cell row * N + column when row and column are 0 or more and the index
    // lies below both the cell count and the mesh's vertex count, else -1.
    int32_t CellIndex(int row, int column) const;
};
