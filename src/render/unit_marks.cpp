#include "render/unit_marks.h"

#include <cmath>
#include <cstdio>

#include "overlay/overlay.h"
#include "overlay/text.h"
#include "summary/empire_colours.h"
#include "world/world.h"

namespace {

constexpr float FAR_OFF_WINDOW = 1000000.0f;

// Right end of the green part of the health bar: sx + hp * 14 / max_hp,
// truncated. The bar is one row, so holding its end to the columns just
// outside the overlay leaves every drawn pixel as it was, and odd values
// (no max_hp) cannot make a line of millions of pixels or overflow.
int bar_end(int sx, float hp, float max_hp) {
    double x1 = sx + hp * 14.0 / max_hp;
    if (std::isnan(x1)) x1 = sx;
    if (x1 < -1.0) x1 = -1.0;
    if (x1 > screen_width) x1 = screen_width;
    return static_cast<int>(x1);
}

}  // namespace

int window_pixel(float coordinate) {
    if (std::isnan(coordinate)) return static_cast<int>(-FAR_OFF_WINDOW);
    if (coordinate < -FAR_OFF_WINDOW) return static_cast<int>(-FAR_OFF_WINDOW);
    if (coordinate > FAR_OFF_WINDOW) return static_cast<int>(FAR_OFF_WINDOW);
    return static_cast<int>(coordinate);
}

void draw_unit_label(int slot, int sx, int sy) {
    std::snprintf(text_buffer, sizeof text_buffer, "%d", slot);
    draw_label_text(sx, sy, 255, 255, 255);
}

void draw_unit_marks(const Unit& unit, int sx, int sy) {
    // Health bar 16 pixels above the point: red full length, green over it
    // in proportion to the hit points left.
    draw_line(sx, sy + 16, sx + 14, sy + 16, 255, 0, 0);
    if (unit.hp > 0) draw_line(sx, sy + 16, bar_end(sx, unit.hp, unit.max_hp), sy + 16, 0, 255, 0);

    // Empire flag, a vertical stroke 10 pixels to the left, in the side's
    // colour of the palette in use; a unit of no side has none.
    if (unit.empire == EMPIRE_PLAYER || unit.empire == EMPIRE_COMPUTER || unit.empire == EMPIRE_NEUTRAL) {
        const EmpireColour c = empire_colour(unit.empire);
        draw_line(sx - 10, sy, sx - 10, sy - 20, c.red, c.green, c.blue);
    }

    if (unit.unit_type == UNIT_MINE) {
        std::snprintf(text_buffer, sizeof text_buffer, "Mine Gold : %2.2f", unit.gold);
        draw_label_text(sx - 30, sy - 30, 255, 255, 255);
    }
    std::snprintf(text_buffer, sizeof text_buffer, "HP%2.0f/%2.0f", unit.hp, unit.max_hp);
    draw_label_text(sx - 5, sy + 15, 255, 255, 255);
}
