// Lists the unit slots near the view centre, in slot order. Every slot is
// tested, in use or not; the frame skips the slots that hold no unit.
#include <cstdint>
#include <cstdlib>

#include "render/pools.h"
#include "render/terrain.h"
#include "world/world.h"

void collect_visible_units() {
    int n = 0;
    for (int i = 0; i < unit_count; ++i) {
        // 64-bit differences: the view centre can be scrolled anywhere.
        const int64_t d = std::llabs(int64_t{units[i].map_x} - map_sx) +
                          std::llabs(int64_t{units[i].map_y} - map_sy);
        if (d < UNIT_VIEW_DISTANCE) {
            visible_units[n] = i;
            ++n;
        }
        if (n == MAX_VISIBLE_UNITS) break;
    }
    visible_unit_count = n;
}
