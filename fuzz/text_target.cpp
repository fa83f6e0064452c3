// Fuzz target of the two text routines: any bytes in the text buffer (with
// or without a terminator inside its 256 bytes) drawn at any position in
// any colour. The overlay must take the pixels that land on it and nothing
// may be written beside it.
//
// Input: x and y (4 bytes each), one byte of choices, three colour bytes,
// then the text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "overlay/text.h"
#include "world/world.h"

namespace {

constexpr size_t HEAD_BYTES = 12;
// Choice bits.
constexpr uint8_t DRAW_LABEL = 0x01;
constexpr uint8_t DRAW_HUD = 0x02;
constexpr uint8_t NO_TERMINATOR = 0x04;  // fill the rest of the buffer with ink, not zeros
constexpr uint8_t NEAR_SCREEN = 0x08;    // positions as 16-bit values, around the overlay
// Rows a text can touch around y: the label font draws from y + 1 down to
// y - 7, the heads-up font from y - 1 down to y - 12.
constexpr int64_t ROWS_ABOVE = 1;
constexpr int64_t ROWS_BELOW = 12;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "text fault: %s\n", what);
    std::abort();
}

bool make_world() {
    allocate_world();
    return true;
}

int32_t read_i32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

uint8_t* overlay_row(int64_t y) { return overlay + size_t(y) * size_t(screen_width) * 4; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool world_ready = make_world();
    (void)world_ready;
    if (size < HEAD_BYTES) return 0;
    int32_t x = read_i32(data);
    int32_t y = read_i32(data + 4);
    const uint8_t choices = data[8];
    if (choices & NEAR_SCREEN) {
        x = int16_t(x);
        y = int16_t(y);
    }
    const int red = data[9], green = data[10], blue = data[11];

    const size_t text_bytes = std::min(size - HEAD_BYTES, sizeof text_buffer);
    std::memset(text_buffer, (choices & NO_TERMINATOR) ? 'W' : 0, sizeof text_buffer);
    std::memcpy(text_buffer, data + HEAD_BYTES, text_bytes);

    // Only the rows around y can change; they start clear.
    const int64_t low = std::max<int64_t>(int64_t(y) - ROWS_BELOW, 0);
    const int64_t high = std::min<int64_t>(int64_t(y) + ROWS_ABOVE, int64_t(screen_height) - 1);
    for (int64_t row = low; row <= high; ++row) std::memset(overlay_row(row), 0, size_t(screen_width) * 4);

    if (choices & DRAW_LABEL) draw_label_text(x, y, red, green, blue);
    if (choices & DRAW_HUD) draw_text(x, y, red, green, blue);
    if (!(choices & (DRAW_LABEL | DRAW_HUD))) {
        draw_label_text(x, y, red, green, blue);
        draw_text(x, y, red, green, blue);
    }

    // Every pixel lit is in the given colour, opaque, and not left of x.
    for (int64_t row = low; row <= high; ++row) {
        const uint8_t* p = overlay_row(row);
        for (int column = 0; column < screen_width; ++column, p += 4) {
            if (p[3] == 0) continue;
            if (p[0] != red || p[1] != green || p[2] != blue || p[3] != 255) fail("pixel in another colour");
            if (column < int64_t(x)) fail("pixel left of the text's start");
        }
    }
    return 0;
}
