#include "sim/gold_and_victory.h"

#include "sim/computer_rules.h"
#include "sim/unit_picks.h"
#include "world/world.h"

namespace {

bool counts_for_victory(const Unit& u, int empire) {
    return u.empire == empire && u.active == 1 && u.dead == 0 && u.unit_type != UNIT_MINE;
}

// Counts the empire's units and notes which they were, in slot order.
int count_units_of(int empire) {
    int count = 0;
    for (int i = 0; i < unit_count; ++i) {
        if (!counts_for_victory(units[i], empire)) continue;
        counted_units.slots[empire][count++] = int16_t(i);
    }
    counted_units.count[empire] = count;
    return count;
}

// An owner or collector whose empire names no slot is paid nothing.
bool is_paid_empire(int empire) { return is_unit_slot(empire); }

bool pays_its_owner(const Unit& mine) {
    return mine.empire != EMPIRE_NEUTRAL && mine.active == 1 && mine.gold >= OWNED_MINE_PAYOUT &&
           is_paid_empire(mine.empire) && units[mine.empire].dead == 0;
}

// Up to five units within reach take one gold each, in slot order. Computer
// units walking to a mine start collecting; once the mine is empty, every
// computer unit met stops. (Empire 1's units always count as the
// computer's, empire 0's only when the computer's rules may play it.)
void collect_from(int m) {
    Unit& mine = units[m];
    int collectors = 0;
    for (int t = 0; t < unit_count; ++t) {
        Unit& unit = units[t];
        if (unit.active != 1 || cell_distance(mine, unit) > COLLECTION_REACH) continue;
        if (t == m) continue;
        if (unit.empire != EMPIRE_NEUTRAL && mine.gold >= COLLECTED_GOLD && unit.dead == 0 &&
            is_paid_empire(unit.empire)) {
            units[unit.empire].gold += COLLECTED_GOLD;
            mine.gold -= COLLECTED_GOLD;
            if (computer_may_play(unit.empire) && unit.order == ORDER_MINE) unit.at_mine = 1;
            ++collectors;
        }
        if (computer_may_play(unit.empire) && unit.dead == 0 && mine.gold == 0.0f) unit.at_mine = 0;
        if (collectors == COLLECTORS_PER_MINE) break;
    }
}

}  // namespace

CountedUnits counted_units = {};

void count_units_and_judge() {
    const int player_units = count_units_of(EMPIRE_PLAYER);
    const int computer_units = count_units_of(EMPIRE_COMPUTER);
    counted_units.this_frame = true;
    if (player_units == 0) victory_empire_1 = 1;
    if (computer_units == 0) victory_empire_0 = 1;
    if (player_units == 0 && computer_units == 0) victory_tie = 1;
}

bool game_is_won() { return victory_empire_0 != 0 || victory_empire_1 != 0 || victory_tie != 0; }

void pay_mine(int m) {
    Unit& mine = units[m];
    if (pays_its_owner(mine)) {
        units[mine.empire].gold += OWNED_MINE_PAYOUT;
        mine.gold -= OWNED_MINE_PAYOUT;
        return;
    }
    collect_from(m);
}

void pay_income_and_mines(float income_0, float income_1) {
    // The leaders earn whether they live or not.
    units[EMPIRE_PLAYER].gold += income_0;
    units[EMPIRE_COMPUTER].gold += income_1;
    for (int m = 0; m < unit_count; ++m)
        if (units[m].unit_type == UNIT_MINE) pay_mine(m);
}
