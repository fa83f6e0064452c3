/*
 * Paints the title picture onto a magenta key background in layers: two crossed swords, then the
 * shield over them, then the gold name and a decorated rule below. Each element is first built as
 * a Mask of covered pixels. paint_shadow_and_outline then gives the mask a one-pixel dark outline
 * and a diagonal drop shadow, and only after that are the mask's own pixels coloured. Shadows land
 * only on pixels that still hold the key, so a later layer shades the background but never earlier
 * artwork, while its outline and fill do overwrite that artwork. All geometry is fixed, so every
 * run gives the same picture.
 */
#include "title_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Glyph cell in font pixels; each row string must hold exactly GLYPH_W characters and each glyph
// GLYPH_H rows.
constexpr int GLYPH_W = 9;
constexpr int GLYPH_H = 12;
// Each font pixel becomes a 3 x 3 block, so a letter covers 27 x 36 picture pixels.
constexpr int LETTER_SCALE = 3;
// Picture pixels left between neighbouring letters.
constexpr int LETTER_GAP = 3;

// Bold serif capitals, one row of text per line, top row first.
struct Glyph {
    char letter;
    const char* rows[GLYPH_H];
};

// Only the letters of the name are listed; find_glyph returns null for any other letter, and
// draw_name leaves that slot empty.
constexpr Glyph GLYPHS[] = {
    {'K', {"XXXX.XXXX", ".XX...XX.", ".XX..XX..", ".XX.XX...", ".XXXX....", ".XXXX....",
           ".XX.XX...", ".XX..XX..", ".XX..XX..", ".XX...XX.", ".XX...XX.", "XXXX.XXXX"}},
    {'E', {"XXXXXXXXX", ".XX....XX", ".XX.....X", ".XX..X...", ".XX..X...", ".XXXXX...",
           ".XX..X...", ".XX..X...", ".XX.....X", ".XX.....X", ".XX....XX", "XXXXXXXXX"}},
    {'L', {"XXXX.....", ".XX......", ".XX......", ".XX......", ".XX......", ".XX......",
           ".XX......", ".XX......", ".XX.....X", ".XX.....X", ".XX....XX", "XXXXXXXXX"}},
    {'D', {"XXXXXXX..", ".XX...XX.", ".XX....XX", ".XX....XX", ".XX....XX", ".XX....XX",
           ".XX....XX", ".XX....XX", ".XX....XX", ".XX....XX", ".XX...XX.", "XXXXXXX.."}},
    {'M', {"XXX...XXX", ".XXX.XXX.", ".XXX.XXX.", ".XX.X.XX.", ".XX.X.XX.", ".XX.X.XX.",
           ".XX...XX.", ".XX...XX.", ".XX...XX.", ".XX...XX.", ".XX...XX.", "XXXX.XXXX"}},
    {'A', {"....X....", "...XXX...", "...XXX...", "..XX.XX..", "..XX.XX..", "..XX.XX..",
           ".XX...XX.", ".XXXXXXX.", ".XX...XX.", "XX.....XX", "XX.....XX", "XXX...XXX"}},
    {'R', {"XXXXXXX..", ".XX...XX.", ".XX....XX", ".XX....XX", ".XX...XX.", ".XXXXXX..",
           ".XX.XX...", ".XX..XX..", ".XX..XX..", ".XX...XX.", ".XX...XX.", "XXXX...XX"}},
};

const Glyph* find_glyph(char c) {
    for (const Glyph& g : GLYPHS)
        if (g.letter == c) return &g;
    return nullptr;
}

// A small crown for the shield, top row first.
constexpr const char* CROWN[] = {
    "X...X...X",
    "X..XXX..X",
    "XX.XXX.XX",
    "XXXXXXXXX",
    "XXXXXXXXX",
    "XXXXXXXXX",
};

// Dark ring drawn one pixel wide around every mask.
const Rgb OUTLINE{52, 28, 8};
// Drop shadow colour, placed only over key pixels.
const Rgb SHADOW{24, 16, 12};

// Per-channel linear blend, with t = 0 giving a and t = 1 giving b; clamp_byte rounds each channel
// and keeps it in 0..255.
Rgb lerp(Rgb a, Rgb b, double t) {
    return Rgb{clamp_byte(a.r + (b.r - a.r) * t), clamp_byte(a.g + (b.g - a.g) * t),
               clamp_byte(a.b + (b.b - a.b) * t)};
}

// A mask the size of the picture, with helpers to outline and shade it.
struct Mask {
    // One byte per picture pixel, 1 where the shape covers it.
    std::vector<uint8_t> on = std::vector<uint8_t>(TITLE_SIZE * TITLE_SIZE, 0);
    // Coordinates outside the picture read as uncovered, so edge tests near the border need no
    // separate bounds checks.
    bool get(int x, int y) const {
        return x >= 0 && y >= 0 && x < TITLE_SIZE && y < TITLE_SIZE && on[y * TITLE_SIZE + x];
    }
    // Writes outside the picture are ignored.
    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < TITLE_SIZE && y < TITLE_SIZE) on[y * TITLE_SIZE + x] = 1;
    }
    // True when the pixel or any of its eight neighbours is covered.
    bool near(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (get(x + dx, y + dy)) return true;
        return false;
    }
};

// Touches only pixels outside the mask. A neighbour of the mask becomes outline. Otherwise, if the
// mask lies shadow_offset up and to the left and the pixel is still the key, it becomes shadow.
// With offset 3, a lone mask pixel at (10, 10) outlines (9..11, 9..11) and shades (12..14,
// 12..14).
void paint_shadow_and_outline(Picture& p, const Mask& m, int shadow_offset) {
    for (int y = 0; y < TITLE_SIZE; ++y)
        for (int x = 0; x < TITLE_SIZE; ++x) {
            if (m.get(x, y)) continue;
            if (m.near(x, y)) p.at(x, y) = OUTLINE;
            else if (m.near(x - shadow_offset, y - shadow_offset) && p.at(x, y) == TITLE_KEY)
                p.at(x, y) = SHADOW;
        }
}

// Thick line of round dots.
void stamp_line(Mask& m, double x0, double y0, double x1, double y1, double radius) {
    // Two dot centres per pixel of length keep the dots overlapping; e.g. a 10-pixel line gives
    // steps = 21 and stamps 22 dots including both ends.
    const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0) * 2) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double cx = x0 + (x1 - x0) * t, cy = y0 + (y1 - y0) * t;
        // Scans the dot's bounding square widened by one pixel and sets every pixel within radius
        // of the centre.
        for (int y = static_cast<int>(cy - radius - 1); y <= cy + radius + 1; ++y)
            for (int x = static_cast<int>(cx - radius - 1); x <= cx + radius + 1; ++x)
                if (std::hypot(x - cx, y - cy) <= radius) m.set(x, y);
    }
}

// One sword from its pommel (px, py) along the unit direction (dx, dy),
// length pixels long.
void draw_sword(Picture& p, double px, double py, double dx, double dy, double length) {
    // Separate masks let hilt and blade take different colours; their union gets one shared
    // outline.
    Mask blade, hilt;
    // (nx, ny) is perpendicular to the sword and lays the cross-guard across it.
    const double nx = -dy, ny = dx;
    stamp_line(hilt, px, py, px + dx * 12, py + dy * 12, 1.6);                     // grip
    stamp_line(hilt, px + dx * 12 - nx * 8, py + dy * 12 - ny * 8,
               px + dx * 12 + nx * 8, py + dy * 12 + ny * 8, 1.6);                 // cross-guard
    // The last 6 pixels are stamped thinner and form the point; the blade itself begins 2 pixels
    // past the guard.
    const double tip = length - 6;
    stamp_line(blade, px + dx * 14, py + dy * 14, px + dx * tip, py + dy * tip, 2.2);
    stamp_line(blade, px + dx * tip, py + dy * tip, px + dx * length, py + dy * length, 1.0);  // point
    // Outlining the union draws no outline where hilt and blade touch.
    Mask both = blade;
    for (size_t i = 0; i < both.on.size(); ++i) both.on[i] |= hilt.on[i];
    paint_shadow_and_outline(p, both, 2);
    for (int y = 0; y < TITLE_SIZE; ++y)
        for (int x = 0; x < TITLE_SIZE; ++x) {
            // Hilt pixels with nothing above them are pale gold, the rest darker gold. Blade
            // pixels on its left or top edge are light, the inside steel grey.
            if (hilt.get(x, y)) p.at(x, y) = hilt.get(x, y - 1) ? Rgb{196, 132, 36} : Rgb{250, 210, 110};
            else if (blade.get(x, y))
                p.at(x, y) = (!blade.get(x - 1, y) || !blade.get(x, y - 1)) ? Rgb{236, 240, 248}
                                                                           : Rgb{150, 160, 178};
        }
}

// Shield with its top centre at (cx, top). The upper half keeps full width, and the lower part
// narrows along a quarter ellipse, w = half * sqrt(1 - t * t), toward a point.
void draw_shield(Picture& p, int cx, int top, int width, int height) {
    Mask shape;
    const double half = width / 2.0;
    // Half the height in whole rows; e.g. height 62 gives 31 rows at full width.
    const int straight = height * 5 / 10;
    for (int y = 0; y < height; ++y) {
        double w = half;
        if (y > straight) {
            const double t = static_cast<double>(y - straight) / (height - straight);
            w = half * std::sqrt(std::max(0.0, 1.0 - t * t));
        }
        // ceil on the left and <= on the right keep each row symmetric about the integer cx.
        for (int x = static_cast<int>(std::ceil(cx - w)); x <= cx + w; ++x) shape.set(x, top + y);
    }
    paint_shadow_and_outline(p, shape, 3);
    for (int y = 0; y < TITLE_SIZE; ++y)
        for (int x = 0; x < TITLE_SIZE; ++x) {
            if (!shape.get(x, y)) continue;
            bool rim = false;
            // A pixel within 3 pixels of the edge along its row or column belongs to the rim.
            for (int d = 1; d <= 3 && !rim; ++d)
                rim = !shape.get(x - d, y) || !shape.get(x + d, y) || !shape.get(x, y - d) ||
                      !shape.get(x, y + d);
            if (rim) {
                // Rim pixels with open space just up-left, two to the left or two above are lit;
                // the others are shaded.
                const bool lit = !shape.get(x - 1, y - 1) || !shape.get(x - 2, y) || !shape.get(x, y - 2);
                p.at(x, y) = lit ? Rgb{252, 220, 120} : Rgb{204, 140, 40};
                continue;
            }
            // Deep blue field, lighter towards the upper left.
            const double t = std::clamp(((x - (cx - half)) + (y - top)) / (width + height * 0.8), 0.0, 1.0);
            // t grows from 0 at the top-left corner down and to the right and is clamped to 1, so
            // the lower right reaches the darkest blue.
            p.at(x, y) = lerp(Rgb{70, 110, 210}, Rgb{24, 40, 110}, t);
        }
    // The crown, scaled by 2, in the upper part of the field.
    const int crown_w = 9 * 2, crown_x = cx - crown_w / 2 + 1, crown_y = top + height / 3 - 4;
    // crown_w / 2 is 9, so the crown starts one pixel right of exact centring, and sits a third of
    // the way down the shield, 4 pixels higher.
    Mask crown;
    // Each crown cell becomes a 2 x 2 block.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 9; ++c)
            if (CROWN[r][c] == 'X')
                for (int k = 0; k < 4; ++k) crown.set(crown_x + c * 2 + k % 2, crown_y + r * 2 + k / 2);
    for (int y = 0; y < TITLE_SIZE; ++y)
        for (int x = 0; x < TITLE_SIZE; ++x) {
            // Crown pixels with nothing above them are highlights. A dark ring is drawn around the
            // crown only where it lies on the shield.
            if (crown.get(x, y)) p.at(x, y) = crown.get(x, y - 1) ? Rgb{236, 180, 50} : Rgb{255, 240, 160};
            else if (crown.near(x, y) && shape.get(x, y)) p.at(x, y) = Rgb{14, 22, 60};
        }
    // Three jewels on the crown band.
    for (int j = 0; j < 3; ++j) p.put(crown_x + 3 + j * 6, crown_y + 9, Rgb{220, 30, 40});
}

// Centres the name: for the 8 letters of KELDMARK, total = 8 * 27 + 7 * 3 = 237, so left = (256 -
// 237) / 2 = 9.
void draw_name(Picture& p, const char* name, int top) {
    const int count = static_cast<int>(std::strlen(name));
    const int letter_w = GLYPH_W * LETTER_SCALE;
    const int total = count * letter_w + (count - 1) * LETTER_GAP;
    const int left = (TITLE_SIZE - total) / 2;
    Mask m;
    for (int i = 0; i < count; ++i) {
        const Glyph* g = find_glyph(name[i]);
        if (!g) continue;
        const int x0 = left + i * (letter_w + LETTER_GAP);
        for (int r = 0; r < GLYPH_H; ++r)
            for (int c = 0; c < GLYPH_W; ++c)
                if (g->rows[r][c] == 'X')
                    for (int k = 0; k < LETTER_SCALE * LETTER_SCALE; ++k)
                        m.set(x0 + c * LETTER_SCALE + k % LETTER_SCALE, top + r * LETTER_SCALE + k / LETTER_SCALE);
    }
    // The whole name shares one mask, so the outlines of adjacent letters merge.
    paint_shadow_and_outline(p, m, 3);
    const int height = GLYPH_H * LETTER_SCALE;
    for (int y = 0; y < TITLE_SIZE; ++y)
        for (int x = 0; x < TITLE_SIZE; ++x) {
            if (!m.get(x, y)) continue;
            // Gold, pale at the top and deep at the bottom, with a bright
            // bevel on upper edges and a dark one on lower right edges.
            const double t = std::clamp(static_cast<double>(y - top) / (height - 1), 0.0, 1.0);
            // t is the row's place within the letter height, 0 at the top and 1 at the bottom. The
            // gradient has three stops, with the middle one at 0.45.
            Rgb c = t < 0.45 ? lerp(Rgb{255, 244, 170}, Rgb{246, 196, 70}, t / 0.45)
                             : lerp(Rgb{246, 196, 70}, Rgb{178, 102, 24}, (t - 0.45) / 0.55);
            // Upper or left edge pixels blend 60 percent toward cream; failing that, lower or
            // right edge pixels blend 60 percent toward dark brown.
            if (!m.get(x, y - 1) || !m.get(x - 1, y)) c = lerp(c, Rgb{255, 255, 235}, 0.6);
            else if (!m.get(x, y + 1) || !m.get(x + 1, y)) c = lerp(c, Rgb{110, 56, 10}, 0.6);
            p.at(x, y) = c;
        }
}

// A horizontal line from x = 44 to 211, with a diamond of radius 4 at the centre and a diamond of
// radius 2 at 88 pixels to each side.
void draw_rule(Picture& p, int y) {
    Mask m;
    for (int x = 44; x < TITLE_SIZE - 44; ++x) m.set(x, y);
    const int cx = TITLE_SIZE / 2;
    for (int d = -4; d <= 4; ++d)
        for (int e = -(4 - std::abs(d)); e <= 4 - std::abs(d); ++e) m.set(cx + e, y + d);
    for (int side : {-1, 1})
        for (int d = -2; d <= 2; ++d)
            for (int e = -(2 - std::abs(d)); e <= 2 - std::abs(d); ++e) m.set(cx + side * 88 + e, y + d);
    paint_shadow_and_outline(p, m, 2);
    // Rows above y take the lighter gold, so the diamonds have a lit upper half.
    for (int yy = 0; yy < TITLE_SIZE; ++yy)
        for (int x = 0; x < TITLE_SIZE; ++x)
            if (m.get(x, yy)) p.at(x, yy) = yy < y ? Rgb{255, 236, 150} : Rgb{222, 160, 50};
    // A red jewel on the centre pixel.
    p.at(cx, y) = Rgb{220, 30, 40};
}

}  // namespace

Picture draw_title() {
    Picture p(TITLE_SIZE, TITLE_SIZE, TITLE_KEY);
    // Content block: swords and shield, the name, the rule, all in the upper
    // two thirds. The game shows the picture at (200, 200) and writes the
    // victory line and the new-game hint across it 60 to 80 pixels above its
    // bottom edge, so that band and everything below it stay clear.
    const int shield_top = 34, shield_h = 62, shield_w = 50;
    // The sword geometry that follows: pommels at y = 34 + 62 + 4 = 100, 42 pixels either side of
    // centre. Each sword runs 84 across and 80 up, so length = hypot(84, 80) = 116, and it ends 42
    // pixels past the centre at y = 20.
    const int cx = TITLE_SIZE / 2;
    // The swords cross behind the shield: hilts below its lower corners,
    // points above its upper ones.
    const double sword_px = 42, sword_py = shield_top + shield_h + 4;
    // Dividing run_x and run_y by length gives the unit direction that draw_sword expects.
    const double run_x = 2 * sword_px, run_y = shield_h + 18;
    const double length = std::hypot(run_x, run_y);
    draw_sword(p, cx - sword_px, sword_py, run_x / length, -run_y / length, length);
    draw_sword(p, cx + sword_px, sword_py, -run_x / length, -run_y / length, length);
    // Drawn after the swords so that it covers their crossing.
    draw_shield(p, cx, shield_top, shield_w, shield_h);
    // name_top = 34 + 62 + 16 = 112; the letters are 36 pixels tall, so the rule sits at y = 112 +
    // 36 + 12 = 160.
    const int name_top = shield_top + shield_h + 16;
    draw_name(p, "KELDMARK", name_top);
    draw_rule(p, name_top + GLYPH_H * LETTER_SCALE + 12);
    return p;
}
