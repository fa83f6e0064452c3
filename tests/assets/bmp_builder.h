// Builds BMP file bytes for the tests, with every header field settable so
// that hostile files can be made as easily as good ones.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

struct BmpSpec {
    int32_t width = 4;
    int32_t height = 4;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t offset = 54;        // written in the header
    uint32_t info_size = 40;
    uint32_t file_size_field = 0;   // 0: the true size
    uint32_t image_size_field = 0;  // 0: the true pixel byte count
    uint32_t colours_used = 0;
    char sig0 = 'B', sig1 = 'M';
    int32_t data_side = -1;      // square side of the pixels written; -1: width when sane
    uint32_t gap_bytes = 0;      // bytes between header and pixels (offset should say 54 + gap)
    bool pad_rows = true;        // pad each row to 4 bytes as real files do
    bool pad_last_row = true;
    size_t drop_bytes = 0;       // cut this many bytes off the end
    size_t extra_bytes = 0;      // append this many bytes after the pixels
};

// The colour the builder puts at column c, row r (from the bottom).
inline uint8_t test_red(int c, int r) { return static_cast<uint8_t>(c * 37 + r * 11 + 1); }
inline uint8_t test_green(int c, int r) { return static_cast<uint8_t>(c * 5 + r * 29 + 2); }
inline uint8_t test_blue(int c, int r) { return static_cast<uint8_t>(c * 13 + r * 3 + 200); }

inline void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> make_bmp(const BmpSpec& s) {
    std::vector<uint8_t> b(54, 0);
    b[0] = static_cast<uint8_t>(s.sig0);
    b[1] = static_cast<uint8_t>(s.sig1);
    put_u32(b, 10, s.offset);
    put_u32(b, 14, s.info_size);
    put_u32(b, 18, static_cast<uint32_t>(s.width));
    put_u32(b, 22, static_cast<uint32_t>(s.height));
    put_u16(b, 26, 1);
    put_u16(b, 28, s.bits);
    put_u32(b, 30, s.compression);
    put_u32(b, 46, s.colours_used);
    b.insert(b.end(), s.gap_bytes, 0xAA);

    int side = s.data_side;
    if (side < 0) side = (s.width == s.height && s.width > 0 && s.width <= 256) ? s.width : 0;
    const size_t pixel_start = b.size();
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            b.push_back(test_blue(c, r));
            b.push_back(test_green(c, r));
            b.push_back(test_red(c, r));
        }
        const bool pad = s.pad_rows && (r + 1 < side || s.pad_last_row);
        if (pad) {
            while ((b.size() - pixel_start) % 4 != 0) b.push_back(0x77);
        }
    }
    put_u32(b, 34, s.image_size_field ? s.image_size_field : static_cast<uint32_t>(b.size() - pixel_start));
    b.resize(b.size() - std::min(s.drop_bytes, b.size()));
    b.insert(b.end(), s.extra_bytes, 0x55);
    if (b.size() >= 6) put_u32(b, 2, s.file_size_field ? s.file_size_field : static_cast<uint32_t>(b.size()));
    return b;
}
