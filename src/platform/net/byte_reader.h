// Reads the little-endian fixed-size fields of a datagram; every read is
// checked: one that would pass the end reads 0 and clears ok for good.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool ok = true;
    uint64_t take(int bytes) {
        if (size - at < size_t(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(data[at++]) << (8 * i);
        return v;
    }
};
