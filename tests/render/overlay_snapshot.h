// Helpers for tests that read the overlay: a pixel's colour, a copy of the
// whole overlay, and a small solid picture put into an image slot.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/image.h"
#include "overlay/overlay.h"
#include "world/world.h"

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

inline Rgba overlay_pixel(int x, int y) {
    const uint8_t* p = overlay + (static_cast<size_t>(y) * screen_width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline std::vector<uint8_t> overlay_copy() {
    return std::vector<uint8_t>(overlay, overlay + static_cast<size_t>(screen_width) * screen_height * 4);
}

inline bool overlay_empty() {
    for (size_t i = 0; i < static_cast<size_t>(screen_width) * screen_height * 4; ++i)
        if (overlay[i] != 0) return false;
    return true;
}

// An n x n picture of one colour in the slot (freed with the world).
inline void solid_picture(int slot, int n, uint8_t r, uint8_t g, uint8_t b) {
    Image& img = images[slot];
    std::free(img.pixels);
    img.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) * n * 3));
    for (int i = 0; i < n * n; ++i) {
        img.pixels[i * 3] = r;
        img.pixels[i * 3 + 1] = g;
        img.pixels[i * 3 + 2] = b;
    }
    img.width = n;
    img.height = n;
    img.channels = 3;
}
