/*
 * Checks the world after a frame without changing it. world_faults walks the active units, the two
 * leaders' treasuries, the selection, the victory flags, the view's floats and the render pools'
 * counts. Each broken rule appends one line to a shared text through add, so one frame can report
 * many faults at once, and an empty text means all held.
 */
#include "soak/world_checks.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "render/pools.h"
#include "world/world.h"

namespace {

// The format attribute lets the compiler check each call's arguments against its printf format.
void add(std::string& faults, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string& faults, const char* format, ...) {
    // A fault longer than 199 characters is cut short by vsnprintf, but its newline is still
    // added.
    char line[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    faults += line;
    faults += '\n';
}

// Valid slots run from 0 up to unit_count, not up to the table's capacity.
bool in_table(int slot) { return slot >= 0 && slot < unit_count; }

// Called only for active units; inactive slots may hold anything.
void check_unit(std::string& faults, int i) {
    const Unit& u = units[i];
    if (u.map_x >= map_size || u.map_y >= map_size) add(faults, "unit %d off the map at (%d, %d)", i, u.map_x, u.map_y);
    if (!std::isfinite(u.max_hp) || u.max_hp <= 0.0f) add(faults, "unit %d max_hp %g", i, double(u.max_hp));
    // A NaN max_hp fails this test as well as the one above, so it is reported twice.
    if (!std::isfinite(u.hp) || u.hp < 0.0f || u.hp > u.max_hp)
        add(faults, "unit %d hp %g of %g", i, double(u.hp), double(u.max_hp));
    // Dead and hit points must agree both ways: exactly 0 hp with dead unset, or dead set with hp
    // above 0, is a fault.
    if ((u.hp == 0.0f) != (u.dead != 0)) add(faults, "unit %d hp %g but dead %d", i, double(u.hp), u.dead);
    if (!std::isfinite(u.gold)) add(faults, "unit %d gold %g", i, double(u.gold));
    if (u.unit_type == UNIT_MINE && u.gold < 0.0f) add(faults, "mine %d gold %g", i, double(u.gold));
    if (u.empire < 0 || u.empire > 2) add(faults, "unit %d empire %d", i, u.empire);
    // Any order above ORDER_MINE counts as unknown.
    if (u.order > ORDER_MINE) add(faults, "unit %d order %d", i, u.order);
    if ((u.order == ORDER_ATTACK || u.order == ORDER_MINE) && !in_table(u.target_unit))
        add(faults, "unit %d order %d on slot %d", i, u.order, u.target_unit);
}

void check_view(std::string& faults) {
    // The values and names line up by index, and the loop bound of 5 must match both arrays.
    const float values[] = {view_zoom, view_tilt, view_turn, view_spin, unit_scale};
    const char* const names[] = {"view_zoom", "view_tilt", "view_turn", "view_spin", "unit_scale"};
    for (int k = 0; k < 5; ++k) {
        if (!std::isfinite(values[k])) add(faults, "%s %g", names[k], double(values[k]));
    }
    if (game_speed < 1 || game_speed > 4) add(faults, "game_speed %d", game_speed);
}

void check_pools(std::string& faults) {
    // The last vertex record is the projection's scratch, never the mesh's.
    if (vertex_count < 0 || vertex_count > vertex_capacity - 1) add(faults, "vertex_count %d", vertex_count);
    if (triangle_count < 0 || triangle_count > triangle_capacity) add(faults, "triangle_count %d", triangle_count);
    if (visible_triangle_count < 0 || visible_triangle_count > VISIBLE_TRIANGLE_ROOM ||
        visible_triangle_count > triangle_count)
        add(faults, "visible_triangle_count %d of %d", visible_triangle_count, triangle_count);
    if (visible_unit_count < 0 || visible_unit_count > MAX_VISIBLE_UNITS)
        add(faults, "visible_unit_count %d", visible_unit_count);
    for (int k = 0; k < visible_unit_count && k <= MAX_VISIBLE_UNITS; ++k) {
        if (!in_table(visible_units[k])) add(faults, "visible unit %d is slot %d", k, visible_units[k]);
    }
}

}  // namespace

std::string world_faults() {
    std::string faults;
    for (int i = 0; i < unit_count; ++i) {
        if (units[i].active == 1) check_unit(faults, i);
    }
    // The treasuries never pay more than they hold.
    for (int leader = 0; leader < 2; ++leader) {
        // Written as !(gold >= 0) so that a NaN treasury is also reported.
        if (!(units[leader].gold >= 0.0f)) add(faults, "treasury %d holds %g", leader, double(units[leader].gold));
    }
    if (!in_table(selected_unit)) add(faults, "selected_unit %d", selected_unit);
    // Each victory flag must be 0 or 1.
    if (victory_empire_0 > 1 || victory_empire_1 > 1 || victory_tie > 1 || victory_empire_0 < 0 ||
        victory_empire_1 < 0 || victory_tie < 0)
        add(faults, "victory flags %d %d %d", victory_empire_0, victory_empire_1, victory_tie);
    check_view(faults);
    check_pools(faults);
    return faults;
}
