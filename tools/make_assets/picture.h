// A square picture held top row first, the way people read and write it.
// Files store the bottom row first; the writers flip.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Black is the transparent colour of unit figures; the title picture may also
// use this magenta key.
constexpr Rgb TRANSPARENT_BLACK{0, 0, 0};
constexpr Rgb TITLE_KEY{255, 0, 246};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row 0 is the top row

    Picture() = default;
    Picture(int w, int h, Rgb fill = TRANSPARENT_BLACK)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void put(int x, int y, Rgb c) {
        if (inside(x, y)) at(x, y) = c;
    }
};

// Small deterministic generator for the textures and the sound, so that the
// same sources always give byte-identical files.
struct NoiseSource {
    uint32_t state;
    explicit NoiseSource(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [0, 1).
    double unit() { return (next() >> 8) * (1.0 / 16777216.0); }
    // Uniform in [-1, 1).
    double signed_unit() { return unit() * 2.0 - 1.0; }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

inline uint8_t clamp_byte(double v) {
    if (v < 0.0) return 0;
    if (v > 255.0) return 255;
    return static_cast<uint8_t>(v + 0.5);
}
