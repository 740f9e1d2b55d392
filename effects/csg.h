// cCSG: two objects drawn combined by stencil CSG at render time.
//
// Opmode 0 shows object 1 with object 2 cut out of it, opmode 1 their common
// part. Each counting pass lays down one object's depth, counts in the
// stencil how many surfaces of the other lie in front of it (front faces add,
// back faces subtract, saturating) and then draws the first object where the
// count's lowest bit passes. The stencil is not cleared between the passes or
// between pairs. Both objects are kept out of the opaque pass while the pair
// owns them.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cCSG {
public:
    int32_t object1;     // the object that remains (cut in opmode 0)
    int32_t object2;     // the object that cuts (0) or intersects (1)
    uint8_t opmode;      // 0 difference, 1 common part
    uint8_t active = 0;  // drawn only while set
    cEngine* engine;

    cCSG(cEngine* engine, int16_t object1, int object2, uint8_t opmode);
    // Gives both objects back to the opaque pass.
    ~cCSG();
    cCSG(const cCSG&) = delete;
    cCSG& operator=(const cCSG&) = delete;

    // 1 when the stencil effects are on and both slots hold objects; marks them owned.
    int SetActive(int flag);
    // object 1, object 2, opmode; switches the pair off (the objects stay owned).
    int SetSettings(int16_t first, int second, int mode);
    void Draw();
    // One counting pass: X's faces wound w against Y's surfaces, X drawn where the parity passes f.
    void StencilPass(int x, int y, int winding, int function);
};
