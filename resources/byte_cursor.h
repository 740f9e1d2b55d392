// cByteCursor: bounds-checked reading of little-endian values from a byte
// block (a file read whole). Every read checks the bytes left first; a read
// that does not fit answers false, reads nothing and leaves the position
// where it was, so a reader stops cleanly at a truncated file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct cByteCursor {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    cByteCursor(const uint8_t* bytes, size_t length) : data(bytes), size(bytes ? length : 0) {}

    size_t Left() const { return size - pos; }
    bool AtEnd() const { return pos >= size; }

    bool Skip(size_t n) {
        if (n > Left()) return false;
        pos += n;
        return true;
    }
    bool Bytes(void* out, size_t n) {
        if (n > Left()) return false;
        if (n) std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    bool U8(uint8_t& v) { return Bytes(&v, 1); }
    bool U16(uint16_t& v) {
        if (Left() < 2) return false;
        v = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return true;
    }
    bool I16(int16_t& v) {
        uint16_t u;
        if (!U16(u)) return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool U32(uint32_t& v) {
        if (Left() < 4) return false;
        v = static_cast<uint32_t>(data[pos]) | (static_cast<uint32_t>(data[pos + 1]) << 8) |
            (static_cast<uint32_t>(data[pos + 2]) << 16) | (static_cast<uint32_t>(data[pos + 3]) << 24);
        pos += 4;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
};
