// The 3DS reader reads a file's bytes through one bounds-checked cursor;
// these are its byte access in the form of file reads, seeks and tells.
#pragma once

#include <cstddef>

#include "resources/byte_cursor.h"

/* Not called by the engine itself. */

// Reads n bytes at the position: n, or 0 (nothing read, position kept) when fewer are left.
size_t Read3dsBytes(cByteCursor& in, void* out, size_t n);
// Moves to an absolute offset: 0, or -1 (position kept) past the end of the bytes.
int Seek3ds(cByteCursor& in, long offset);
// The position.
long Tell3ds(const cByteCursor& in);
