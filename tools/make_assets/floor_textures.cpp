#include "floor_textures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int N = FLOOR_SIZE;

int wrap(int v) { return ((v % N) + N) % N; }

uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double lattice(int x, int y, int period, uint32_t seed) {
    return (hash3(static_cast<uint32_t>(((x % period) + period) % period),
                  static_cast<uint32_t>(((y % period) + period) % period), seed) & 0xFFFF) / 65535.0;
}

// Smooth noise whose lattice has `period` cells across the texture, so it
// repeats exactly every N pixels.
double periodic_noise(double x, double y, int period, uint32_t seed) {
    const double cell = static_cast<double>(N) / period;
    const double fx = x / cell, fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = lattice(ix, iy, period, seed), b = lattice(ix + 1, iy, period, seed);
    const double c = lattice(ix, iy + 1, period, seed), d = lattice(ix + 1, iy + 1, period, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Several octaves, 0..1.
double fractal_noise(double x, double y, uint32_t seed) {
    double sum = 0, weight = 0, amp = 1;
    for (int period = 4; period <= 32; period *= 2) {
        sum += periodic_noise(x, y, period, seed + period) * amp;
        weight += amp;
        amp *= 0.55;
    }
    return sum / weight;
}

Rgb mix(Rgb a, Rgb b, double t) {
    return Rgb{clamp_byte(a.r + (b.r - a.r) * t), clamp_byte(a.g + (b.g - a.g) * t),
               clamp_byte(a.b + (b.b - a.b) * t)};
}

Rgb scale(Rgb c, double f) { return Rgb{clamp_byte(c.r * f), clamp_byte(c.g * f), clamp_byte(c.b * f)}; }

// Brick layout: four courses of 16 rows, bricks 32 wide, every other course
// shifted by half a brick. The joints sit away from the texture's edges, so
// the bricks that cross an edge continue on the opposite side.
constexpr int COURSE = 16;
constexpr int BRICK = 32;
constexpr int COURSE_START = 9;  // first row of a course, mortar in the two rows above
constexpr int JOINT_START = 10;  // first column of a brick in even courses

struct BrickSpot {
    int course;      // 0..3
    int brick;       // 0..1 within the course
    int u, v;        // position inside the brick, from its top-left corner
    bool mortar;
};

BrickSpot locate(int x, int y) {
    BrickSpot s{};
    const int yy = wrap(y - COURSE_START);
    s.course = yy / COURSE;
    s.v = yy % COURSE;
    const int shift = JOINT_START + (s.course % 2) * (BRICK / 2);
    const int xx = wrap(x - shift);
    s.brick = xx / BRICK;
    s.u = xx % BRICK;
    s.mortar = s.v >= COURSE - 2 || s.u >= BRICK - 2;
    return s;
}

}  // namespace

Picture draw_old_bricks() {
    Picture p(N, N);
    const Rgb stones[] = {{138, 128, 112}, {122, 114, 104}, {146, 132, 110}, {116, 110, 106},
                          {132, 118, 100}, {150, 140, 124}, {126, 120, 112}, {140, 124, 104}};
    const Rgb mortar_colour{62, 56, 48};
    const Rgb moss{70, 92, 48};
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const BrickSpot s = locate(x, y);
            const double grain = fractal_noise(x, y, 11);
            const double fine = periodic_noise(x, y, 32, 77);
            if (s.mortar) {
                Rgb c = scale(mortar_colour, 0.8 + 0.45 * grain);
                if (periodic_noise(x, y, 8, 5) > 0.62) c = mix(c, moss, 0.45);
                p.at(x, y) = c;
                continue;
            }
            const uint32_t id = hash3(s.course, s.brick, 3);
            Rgb c = stones[id % 8];
            // Worn faces: mottled grain, lighter top and left rims, darker
            // bottom and right rims, and rounded, chipped corners.
            double f = 0.78 + 0.34 * grain + 0.12 * (fine - 0.5);
            const int w = BRICK - 2, h = COURSE - 2;
            if (s.v == 0 || s.u == 0) f += 0.14;
            if (s.v == h - 1 || s.u == w - 1) f -= 0.2;
            const int du = std::min(s.u, w - 1 - s.u), dv = std::min(s.v, h - 1 - s.v);
            if (du + dv < 2 && (hash3(s.course * 7 + s.u, s.brick * 5 + s.v, 9) & 3) != 0) {
                p.at(x, y) = scale(mortar_colour, 0.9 + 0.3 * grain);
                continue;
            }
            p.at(x, y) = scale(c, f);
        }
    }
    // Hairline cracks: short wandering dark lines inside a few bricks.
    NoiseSource rng(2024);
    for (int crack = 0; crack < 5; ++crack) {
        int x = rng.below(N), y = rng.below(N);
        const int length = 5 + rng.below(7);
        int dx = rng.below(2) ? 1 : -1;
        for (int i = 0; i < length; ++i) {
            const BrickSpot s = locate(x, y);
            if (s.mortar) break;
            Rgb& c = p.at(wrap(x), wrap(y));
            c = scale(c, 0.78);
            if (rng.below(3) == 0) y = wrap(y + (rng.below(2) ? 1 : -1));
            else x = wrap(x + dx);
            if (rng.below(5) == 0) dx = -dx;
        }
    }
    return p;
}

Picture draw_grass() {
    Picture p(N, N);
    const Rgb dark{46, 92, 32}, light{88, 138, 46};
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const double t = fractal_noise(x, y, 41);
            const double fleck = periodic_noise(x, y, 32, 43) - 0.5;
            p.at(x, y) = mix(dark, light, std::clamp(t * 1.25 - 0.12 + fleck * 0.35, 0.0, 1.0));
        }
    // Blades: short strokes leaning left or right, lighter tips on top of
    // darker roots, wrapped around the edges.
    NoiseSource rng(7);
    for (int blade = 0; blade < 260; ++blade) {
        int x = rng.below(N), y = rng.below(N);
        const int length = 2 + rng.below(3);
        const int lean = rng.below(3) - 1;
        const bool bright = rng.below(3) != 0;
        for (int i = 0; i < length; ++i) {
            Rgb& c = p.at(wrap(x), wrap(y));
            const double f = bright ? 1.12 + 0.06 * i : 0.8;
            c = scale(c, f);
            if (bright && i == length - 1) c = mix(c, Rgb{160, 190, 80}, 0.35);
            y = wrap(y - 1);
            if (i % 2 == 1) x = wrap(x + lean);
        }
    }
    // A few tiny flowers.
    const Rgb petals[] = {{236, 226, 120}, {240, 240, 232}, {236, 226, 120}};
    for (int flower = 0; flower < 3; ++flower) {
        const int x = rng.below(N), y = rng.below(N);
        const Rgb c = petals[flower];
        p.at(wrap(x), wrap(y)) = c;
        p.at(wrap(x + 1), wrap(y)) = scale(c, 0.85);
        p.at(wrap(x), wrap(y + 1)) = scale(c, 0.8);
    }
    return p;
}
