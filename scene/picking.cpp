// Picking: the object under the view centre.
#include "engine/engine.h"

int cEngine::PickObject() { return -1; }
