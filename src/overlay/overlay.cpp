#include "overlay/overlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/image.h"
#include "world/world.h"

namespace {

inline void put_pixel(int x, int y, int red, int green, int blue) {
    uint8_t* p = overlay + (static_cast<size_t>(y) * static_cast<size_t>(screen_width) + static_cast<size_t>(x)) * 4;
    p[0] = static_cast<uint8_t>(red);
    p[1] = static_cast<uint8_t>(green);
    p[2] = static_cast<uint8_t>(blue);
    p[3] = 255;
}

// Smallest and largest k in [0, last] for which start + k * step lies in
// [0, size - 1]; false when there is none. step is +1 or -1.
bool steps_inside(int64_t start, int64_t step, int64_t last, int64_t size, int64_t& first_k,
                  int64_t& last_k) {
    int64_t lo, hi;
    if (step > 0) {
        lo = -start;
        hi = size - 1 - start;
    } else {
        lo = start - (size - 1);
        hi = start;
    }
    first_k = std::max<int64_t>(lo, 0);
    last_k = std::min<int64_t>(hi, last);
    return first_k <= last_k;
}

}  // namespace

void plot_pixel(int x, int y, int red, int green, int blue) {
    if (overlay == nullptr || x < 0 || y < 0 || x >= screen_width || y >= screen_height) return;
    put_pixel(x, y, red, green, blue);
}

// An integer line walk whose error term starts at the minor delta, so the
// first step along the minor axis comes late. The walk only visits the
// steps whose major coordinate lies on the overlay: the error term and the
// minor coordinate at the first such step come from a closed form, so a
// line between far-off points costs no more than one across the screen and
// lights exactly the pixels the full walk would.
void draw_line(int x1, int y1, int x2, int y2, int red, int green, int blue) {
    if (overlay == nullptr) return;
    const int64_t dx = std::llabs(static_cast<int64_t>(x2) - x1);
    const int64_t dy = std::llabs(static_cast<int64_t>(y2) - y1);
    const int64_t step_x = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    const int64_t step_y = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);

    const bool x_major = dx > dy;
    const int64_t major_delta = x_major ? dx : dy;
    const int64_t minor_delta = x_major ? dy : dx;
    const int64_t major_start = x_major ? x1 : y1;
    const int64_t minor_start = x_major ? y1 : x1;
    const int64_t major_step = x_major ? step_x : step_y;
    const int64_t minor_step = x_major ? step_y : step_x;
    const int64_t major_size = x_major ? screen_width : screen_height;

    int64_t first_k = 0, last_k = 0;
    if (major_delta > 0 &&
        !steps_inside(major_start, major_step, major_delta, major_size, first_k, last_k)) {
        return;
    }

    // After k steps the error has had minor_delta added k + 1 times in all
    // (counting its start value) and the minor axis has stepped q times,
    // where q keeps the error within 1..major_delta. Both deltas are below
    // 2^32, so the products fit in 64 unsigned bits.
    int64_t error = 0, minor_steps = 0;
    if (minor_delta > 0) {
        const uint64_t added = static_cast<uint64_t>(minor_delta) * static_cast<uint64_t>(first_k + 1);
        const uint64_t q = (added - 1) / static_cast<uint64_t>(major_delta);
        minor_steps = static_cast<int64_t>(q);
        error = static_cast<int64_t>(added - q * static_cast<uint64_t>(major_delta));
    }
    int64_t major = major_start + first_k * major_step;
    int64_t minor = minor_start + minor_steps * minor_step;

    for (int64_t k = first_k;; ++k) {
        const int64_t x = x_major ? major : minor;
        const int64_t y = x_major ? minor : major;
        plot_pixel(static_cast<int>(x), static_cast<int>(y), red, green, blue);
        if (k == last_k) break;
        error += minor_delta;
        if (error > major_delta) {
            error -= major_delta;
            minor += minor_step;
        }
        major += major_step;
    }
}

// Black and (255, 0, 246) are transparent; the picture is width x width,
// bottom row first like the overlay, so it shows upright.
void draw_image(int x, int y, int slot) {
    if (overlay == nullptr || images == nullptr || slot < 0 || slot >= image_capacity) return;
    const Image& image = images[slot];
    if (image.pixels == nullptr || image.width <= 0) return;
    const int64_t n = image.width;
    // Never read past the pixels of a picture that is not square.
    const int64_t rows = std::min<int64_t>(n, image.height);

    const int64_t first_col = std::max<int64_t>(0, -static_cast<int64_t>(x));
    const int64_t end_col = std::min<int64_t>(n, static_cast<int64_t>(screen_width) - x);
    const int64_t first_row = std::max<int64_t>(0, -static_cast<int64_t>(y));
    const int64_t end_row = std::min<int64_t>(rows, static_cast<int64_t>(screen_height) - y);
    for (int64_t i = first_row; i < end_row; ++i) {
        const uint8_t* p = image.pixels + (i * n + first_col) * 3;
        for (int64_t j = first_col; j < end_col; ++j, p += 3) {
            const uint8_t r = p[0], g = p[1], b = p[2];
            if ((r == 255 && g == 0 && b == 246) || (r == 0 && g == 0 && b == 0)) continue;
            put_pixel(static_cast<int>(x + j), static_cast<int>(y + i), r, g, b);
        }
    }
}

void clear_overlay() {
    if (overlay == nullptr) return;
    std::memset(overlay, 0, static_cast<size_t>(screen_width) * static_cast<size_t>(screen_height) * 4);
}
