// The helpers the baker's files (radio.cpp, radio_bake.cpp, radio_gather.cpp) share; no other
// file includes this.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class cEngine;
class cFaceGroup;
class cObject;

namespace radio_steps {

// Room for n elements in an empty v, none of them touched yet; false (v
// empty) when the memory is not there.
template <class T>
bool Reserve(std::vector<T>& v, size_t n) {
    std::vector<T>().swap(v);
    try {
        v.reserve(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

inline void Release(std::vector<uint8_t>& v) { std::vector<uint8_t>().swap(v); }

// The face group, null when the object, its mesh or the group is not there.
cFaceGroup* GroupOf(cEngine* e, int object, int mesh, int group);

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The subdivision depth of the object's samples, 1 .. kMaxPolyDiv.
int DepthOf(const cObject* o);

// Samples a triangle takes at depth d (its group keeps room for 4^d).
inline int SamplesPerTriangle(int depth) { return (1 << (2 * depth)) - 1; }

inline double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A weighting image is laid flat over every view: anisotropic filtering
// would only cost.
void FlattenFilter(cEngine* e, int slot);

}  // namespace radio_steps
