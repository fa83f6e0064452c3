/*
 * Chooses one slot at random among those a test accepts, by counting them in one scan and finding
 * the drawn one in a second; also measures grid distance between units and checks slot numbers.
 */
#include "sim/unit_picks.h"

#include <cstdlib>

#include "world/random.h"
#include "world/world.h"

int pick_random_slot(UnitTest qualifies) {
    int count = 0;
    for (int i = 0; i < unit_count; ++i)
        if (qualifies(units[i])) ++count;
    if (count < 1) return -1;
    // For example, three qualify and the draw is 7: k = 7 % 3 + 1 = 2, the second qualifying slot.
    const int k = draw_random() % count + 1;
    int seen = 0;
    for (int i = 0; i < unit_count; ++i) {
        if (!qualifies(units[i])) continue;
        if (++seen == k) return i;
    }
    return -1;  // not reached: nothing changes between the two scans
}

int cell_distance(const Unit& a, const Unit& b) {
    return std::abs(int(a.map_x) - int(b.map_x)) + std::abs(int(a.map_y) - int(b.map_y));
}

bool is_unit_slot(int slot) { return slot >= 0 && slot < unit_count; }
