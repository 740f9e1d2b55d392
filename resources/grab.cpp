// The screen grab: the frame last shown, written as a 32-bit TGA named
// "desktop.tga" into the application directory. The host reads the shown
// frame (headless the pbuffer, on X11 the root window) and may switch
// contexts to do it; the engine's context is made current again afterwards.
#include <cstdio>
#include <vector>

#include "engine/engine.h"
#include "resources/image.h"
#include "engine/host.h"

int cEngine::GrabDesktop()
{
    if (!context)
        return 0;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    bool read = context->ReadShownFrame(&rgba, &width, &height);
    MakeContextCurrent();
    if (!read || width < 1 || height < 1 || width > 32767 || height > 32767 ||
        rgba.size() < static_cast<size_t>(width) * height * 4)
        return 0;
    char path[kPathSize + 16];
    int n = std::snprintf(path, sizeof path, "%sdesktop.tga", appDir);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return 0;
    return WriteTga(path, static_cast<int16_t>(width), static_cast<int16_t>(height), 32, rgba.data());
}
