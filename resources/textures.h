// Textures made outside the engine's texture table.
#pragma once

// Reads the image at path (with the case fallback), flips and mirrors it, and builds a mipmapped
// GL_TEXTURE_2D of its own (repeat, linear, modulate); answers the GL texture name, 0 when there
// is no file or no image. Needs a current context. The caller deletes the texture.
unsigned int LoadMipmappedTexture(const char* path);
