#include "sim/player_commands.h"

#include "sim/unit_picks.h"
#include "world/new_game.h"
#include "world/random.h"
#include "world/world.h"

namespace {

// A cell off the map holds no unit; a button held there finds nobody.
bool stands_on_order_cell(const Unit& unit, const EmpireOrders& orders) {
    if (orders.flags & ORDERS_OFF_MAP) return false;
    return unit.map_x == orders.cell_x && unit.map_y == orders.cell_y;
}

// The empire that an empire's right button attacks.
int enemy_of(int empire) { return empire == EMPIRE_PLAYER ? EMPIRE_COMPUTER : EMPIRE_PLAYER; }

// One recruit attempt on a neutral unit, paid by the empire's leader. A type
// without recruit odds takes the gold and never joins.
void try_recruit(Unit& unit, int empire) {
    Unit& treasury = units[empire];
    if (unit.empire != EMPIRE_NEUTRAL || unit.active != 1 || unit.dead != 0) return;
    if (!(treasury.gold >= RECRUIT_COST)) return;
    treasury.gold -= RECRUIT_COST;
    const UnitType* type = find_unit_type(unit.unit_type);
    if (type == nullptr || type->recruit_odds <= 0) return;
    if (draw_random() % type->recruit_odds == 1) {
        unit.empire = empire;
        unit.order = ORDER_NONE;
    }
}

}  // namespace

void left_button_order(int empire, const EmpireOrders& orders) {
    if (!(orders.flags & ORDERS_LEFT_HELD)) return;
    for (int l = 0; l < unit_count; ++l) {
        Unit& unit = units[l];
        if (!stands_on_order_cell(unit, orders)) continue;
        try_recruit(unit, empire);
        // Selects the empire's unit, just recruited or not.
        if (unit.empire == empire && unit.dead == 0) selection_of(empire) = l;
    }
}

void right_button_order(int empire, const EmpireOrders& orders) {
    if (!(orders.flags & ORDERS_RIGHT_HELD)) return;
    const int s = selection_of(empire);
    // A selection outside the table has no unit to command.
    if (!is_unit_slot(s)) return;
    Unit& selected = units[s];
    if (selected.empire == empire && selected.dead == 0) {
        // The order's cell is already the nearest one on the map.
        selected.goal_x = orders.cell_x;
        selected.goal_y = orders.cell_y;
        selected.order = ORDER_MOVE;
    }
    // The attack does not look at the selected unit: whatever it is, a living
    // enemy unit on the cell becomes its target (the last one wins).
    for (int m = 0; m < unit_count; ++m) {
        const Unit& other = units[m];
        if (!stands_on_order_cell(other, orders)) continue;
        if (other.empire != enemy_of(empire) || other.dead != 0) continue;
        selected.target_unit = int16_t(m);
        selected.order = ORDER_ATTACK;
    }
}

void new_game_order(const EmpireOrders& orders) {
    if (orders.flags & ORDERS_NEW_GAME) new_game_seeded(orders.seed);
}

void speed_order(const EmpireOrders& orders) {
    if (orders.speed != 0) game_speed = orders.speed;
}

void apply_frame_orders(const FrameOrders& orders) {
    for (int e = 0; e < EMPIRES_WITH_ORDERS; ++e) {
        left_button_order(e, orders.empire[e]);
        right_button_order(e, orders.empire[e]);
    }
    for (const EmpireOrders& o : orders.empire) new_game_order(o);
    for (const EmpireOrders& o : orders.empire) speed_order(o);
}
