// The palettes against colour blindness: each palette's three colours are
// passed through a simulation of full protanopia, deuteranopia and
// tritanopia (Machado, Oliveira and Fernandes 2009, severity 1, applied to
// linear sRGB) and compared pair by pair in CIEDE2000.
//
// The threshold, 30: a CIEDE2000 difference of 1 is about the smallest seen
// between two large patches side by side. The flags are strokes one pixel
// wide and the board map's dots two pixels square, seen apart over a
// textured, moving board, where the eye tells colours apart far less well;
// the standard palette's red and green, which deuteranopes mix up, are 19
// apart under the simulation. 30 keeps well clear of that confusion and
// leaves room for the safe palette's worst pair (38, crimson against yellow
// under deuteranopia).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "summary/empire_colours.h"

namespace {

constexpr double SAFE_THRESHOLD = 30.0;
constexpr double PI = 3.14159265358979323846;

struct Lab {
    double l, a, b;
};

using Matrix = double[3][3];

struct Vision {
    const char* name;
    Matrix m;
};

const Vision VISIONS[] = {
    {"normal", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"protanopia", {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}},
    {"deuteranopia", {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}},
    {"tritanopia", {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}},
};

double linear(uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double lab_f(double t) {
    constexpr double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

// sRGB (D65) through the simulation into CIELAB.
Lab seen(EmpireColour c, const Matrix& m) {
    const double in[3] = {linear(c.red), linear(c.green), linear(c.blue)};
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
    const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
    const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
    const double fx = lab_f(x / 0.95047), fy = lab_f(y), fz = lab_f(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double degrees(double r) { return r * 180.0 / PI; }
double radians(double d) { return d * PI / 180.0; }

double ciede2000(const Lab& p, const Lab& q) {
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
    const double c_mean7 = std::pow((c1 + c2) / 2, 7);
    const double g = 0.5 * (1 - std::sqrt(c_mean7 / (c_mean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
    const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dl = q.l - p.l, dc = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        else if (dh < -180) dh += 360;
    }
    const double dhh = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
    const double l_mean = (p.l + q.l) / 2, cp_mean = (cp1 + cp2) / 2;
    double h_mean = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(h1 - h2) <= 180) h_mean = (h1 + h2) / 2;
        else if (h1 + h2 < 360) h_mean = (h1 + h2 + 360) / 2;
        else h_mean = (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(radians(h_mean - 30)) + 0.24 * std::cos(radians(2 * h_mean)) +
                     0.32 * std::cos(radians(3 * h_mean + 6)) - 0.20 * std::cos(radians(4 * h_mean - 63));
    const double d_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double cp_mean7 = std::pow(cp_mean, 7);
    const double rc = 2 * std::sqrt(cp_mean7 / (cp_mean7 + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * (l_mean - 50) * (l_mean - 50) / std::sqrt(20 + (l_mean - 50) * (l_mean - 50));
    const double sc = 1 + 0.045 * cp_mean, sh = 1 + 0.015 * cp_mean * t;
    const double rt = -std::sin(radians(2 * d_theta)) * rc;
    const double l = dl / sl, c = dc / sc, h = dhh / sh;
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

// The smallest difference between any two of a palette's three colours.
double smallest_difference(const EmpireColour* colours, const Matrix& m) {
    double smallest = 1e9;
    for (int i = 0; i < PALETTE_SIDES; ++i)
        for (int j = i + 1; j < PALETTE_SIDES; ++j)
            smallest = std::min(smallest, ciede2000(seen(colours[i], m), seen(colours[j], m)));
    return smallest;
}

// The metric itself, against published pairs (Sharma, Wu and Dalal 2005).
TEST(EmpireColours, Ciede2000GivesThePublishedDifferences) {
    struct Pair {
        Lab p, q;
        double expected;
    };
    const Pair pairs[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, 2.5, 0.0}, {50.0, 0.0, -2.5}, 4.3065},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
        {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    };
    for (const Pair& pair : pairs) EXPECT_NEAR(ciede2000(pair.p, pair.q), pair.expected, 5e-4);
}

struct PaletteCase {
    ColourPalette palette;
    const char* vision;
    double at_least;  // the smallest difference between two of its colours
    double below;     // and an upper bound that pins the measured value
};

// The measured smallest differences, each within one unit.
const PaletteCase CASES[] = {
    {ColourPalette::standard, "normal", 52.4, 53.4},  {ColourPalette::standard, "protanopia", 41.9, 42.9},
    {ColourPalette::standard, "deuteranopia", 18.9, 19.9}, {ColourPalette::standard, "tritanopia", 46.1, 47.1},
    {ColourPalette::safe, "normal", 42.0, 43.0},      {ColourPalette::safe, "protanopia", 38.0, 39.0},
    {ColourPalette::safe, "deuteranopia", 37.4, 38.4}, {ColourPalette::safe, "tritanopia", 38.8, 39.8},
};

TEST(EmpireColours, SmallestDifferenceOfEachPaletteForEachKindOfSight) {
    for (const PaletteCase& c : CASES) {
        const Vision* vision = nullptr;
        for (const Vision& v : VISIONS)
            if (std::string(v.name) == c.vision) vision = &v;
        ASSERT_NE(vision, nullptr) << c.vision;
        const double d = smallest_difference(palette_colours(c.palette), vision->m);
        const char* name = c.palette == ColourPalette::safe ? "safe" : "standard";
        EXPECT_GE(d, c.at_least) << name << " under " << c.vision;
        EXPECT_LT(d, c.below) << name << " under " << c.vision;
    }
}

// What the setting promises: the safe palette keeps every pair at least
// SAFE_THRESHOLD apart for every kind of sight; the standard one does not.
TEST(EmpireColours, SafePaletteStaysApartForEveryKindOfSight) {
    for (const Vision& v : VISIONS) {
        const double d = smallest_difference(palette_colours(ColourPalette::safe), v.m);
        EXPECT_GE(d, SAFE_THRESHOLD) << "safe palette under " << v.name << ": two colours only " << d << " apart";
    }
    const double deuteranopia = smallest_difference(palette_colours(ColourPalette::standard), VISIONS[2].m);
    EXPECT_LT(deuteranopia, SAFE_THRESHOLD) << "the standard red and green should be the confusion the safe palette avoids";
}

TEST(EmpireColours, PaletteInUseGivesEachSideItsColour) {
    for (ColourPalette palette : {ColourPalette::standard, ColourPalette::safe}) {
        use_palette(palette);
        EXPECT_EQ(palette_in_use(), palette);
        for (int side = 0; side < PALETTE_SIDES; ++side) {
            EXPECT_EQ(empire_colour(side).red, palette_colours(palette)[side].red);
            EXPECT_EQ(empire_colour(side).blue, palette_colours(palette)[side].blue);
        }
        // Anything else is taken as a neutral.
        EXPECT_EQ(empire_colour(7).green, palette_colours(palette)[2].green);
        EXPECT_EQ(empire_colour(-1).green, palette_colours(palette)[2].green);
    }
    use_palette(ColourPalette::standard);
    EXPECT_EQ(empire_colour(0).blue, 255);
    EXPECT_EQ(empire_colour(1).red, 255);
    EXPECT_EQ(empire_colour(2).green, 255);
}

}  // namespace
