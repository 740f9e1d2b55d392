// Screen fade: placeholder until the fade lands.
#include "engine/engine.h"

int cEngine::Fade(float r, float g, float b, float a, float step) {
    if (!fading) return 0;
    return 1;
}
