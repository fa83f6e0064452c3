#include "sim/unit_update.h"

#include <cstdint>
#include <initializer_list>

#include "path/path_grid.h"
#include "path/step_requests.h"
#include "sim/unit_picks.h"
#include "world/random.h"
#include "world/world.h"

namespace {

// Every search covers the whole map.
constexpr int SEARCH_WINDOW = 64;

// After a step request: take the step, and end the order on reaching the
// goal of that search.
void take_step(Unit& unit, int step_result) {
    if (step_result != STEP_TAKEN) return;
    unit.map_x = unit.step_x;
    unit.map_y = unit.step_y;
    if (unit.map_x == path_grid->to_x && unit.map_y == path_grid->to_y) unit.order = ORDER_NONE;
}

// Each empire's selection falls back to its leader.
void forget_selection_of(int a, int b) {
    for (int empire : {EMPIRE_PLAYER, EMPIRE_COMPUTER}) {
        int32_t& selected = selection_of(empire);
        if (a == selected) selected = empire;
        if (b == selected) selected = empire;
    }
}

// Both orders end when either fighter dies.
void kill(int victim, int attacker, int target) {
    Unit& dying = units[victim];
    dying.hp = 0.0f;
    dying.dead = 1;
    units[target].order = ORDER_NONE;
    units[attacker].order = ORDER_NONE;
    forget_selection_of(target, attacker);
}

void fight(int attacker, int target) {
    strike(attacker, target);
    if (units[target].hp <= 0.0f) kill(target, attacker, target);
    // The target strikes back even when the first blow killed it.
    strike(target, attacker);
    if (units[attacker].hp <= 0.0f) kill(attacker, attacker, target);
}

// An attack or mine order that names no slot of the table cannot be carried
// out; it ends like an order without a path.
bool target_exists(Unit& unit) {
    if (is_unit_slot(unit.target_unit)) return true;
    unit.order = ORDER_NONE;
    return false;
}

}  // namespace

void strike(int striker, int victim) {
    // Wide arithmetic so that no attack value overflows, and no blow at all
    // from an attack of 0, whose spread would divide by zero. The remainder
    // takes the sign of the draw, so a negative attack still hurts.
    const int64_t spread = int64_t(units[striker].attack) * 10;
    const int draw = draw_random();
    if (spread == 0) return;
    // The blow is worked out in double precision and the result stored back.
    units[victim].hp = float(double(units[victim].hp) - double(draw % spread) / 100.0);
}

void update_unit(int k) {
    Unit& unit = units[k];
    if (unit.active != 1) return;

    if (unit.order == ORDER_MOVE && unit.unit_class == CLASS_WALKER) {
        take_step(unit, move_step(k, unit.goal_x, unit.goal_y, SEARCH_WINDOW));
    }

    if (unit.order == ORDER_ATTACK && unit.unit_class == CLASS_WALKER && target_exists(unit)) {
        const int t = unit.target_unit;
        take_step(unit, approach_step(k, units[t].map_x, units[t].map_y, SEARCH_WINDOW));
        // Whatever the step request said, a target within reach is fought.
        if (cell_distance(unit, units[t]) < FIGHT_REACH) fight(k, t);
    }

    if (unit.order == ORDER_MINE && unit.unit_class == CLASS_WALKER && target_exists(unit)) {
        const int t = unit.target_unit;
        take_step(unit, approach_step(k, units[t].map_x, units[t].map_y, SEARCH_WINDOW));
    }
}

void update_unit_slice() {
    const int first = (frame_counter % UPDATE_SLICES) * UPDATE_SLICE_UNITS;
    for (int k = first; k < first + UPDATE_SLICE_UNITS && k < unit_count; ++k) {
        if (k >= 0) update_unit(k);
    }
}
