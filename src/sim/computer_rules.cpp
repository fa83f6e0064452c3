#include "sim/computer_rules.h"

#include "sim/unit_picks.h"
#include "world/random.h"
#include "world/world.h"

namespace {

constexpr float COMPUTER_RECRUIT_COST = 10.0f;
constexpr float COMPUTER_RECRUIT_BUDGET = 30.0f;

bool is_idle_non_collector(const Unit& u) {
    return is_computer_unit(u) && u.order != ORDER_ATTACK && u.at_mine == 0;
}
bool is_not_attacking(const Unit& u) { return is_computer_unit(u) && u.order != ORDER_ATTACK; }
bool is_idle_worker(const Unit& u) { return is_computer_unit(u) && u.order == ORDER_NONE && u.at_mine == 0; }

bool is_recruitable_by_computer(const Unit& u) {
    return u.active == 1 && u.empire == EMPIRE_NEUTRAL && u.dead == 0 && u.unit_type != UNIT_MINE;
}

// Up to 100 random slots until one can be recruited; -1 if none was met.
int search_recruit() {
    for (int tries = 0; tries < RECRUIT_SEARCH_DRAWS; ++tries) {
        const int c = draw_random() % unit_count;
        if (is_recruitable_by_computer(units[c])) return c;
    }
    return -1;
}

// An order is given only when both ends were picked; each pick draws
// whenever its own count is at least 1, whether or not the other found a unit.
void give_order(int unit, int target, uint16_t order) {
    if (unit < 0 || target < 0) return;
    units[unit].target_unit = int16_t(target);
    units[unit].order = order;
}

}  // namespace

bool is_computer_unit(const Unit& u) { return u.empire == EMPIRE_COMPUTER && u.active == 1 && u.dead == 0; }
bool is_player_unit(const Unit& u) { return u.empire == EMPIRE_PLAYER && u.active == 1 && u.dead == 0; }
bool is_free_neutral_mine(const Unit& u) {
    return u.unit_type == UNIT_MINE && u.empire == EMPIRE_NEUTRAL && u.active == 1 && u.dead == 0 &&
           u.gold >= 1.0f;
}

void wander_neutrals() {
    for (int j = 1; j < unit_count; ++j) {
        Unit& u = units[j];
        if (u.active != 1 || u.order != ORDER_NONE || u.empire != EMPIRE_NEUTRAL) continue;
        u.goal_x = uint16_t(draw_random() % 64);
        u.goal_y = uint16_t(draw_random() % 64);
        u.order = ORDER_MOVE;
    }
}

void computer_recruit() {
    Unit& treasury = units[EMPIRE_COMPUTER];
    // The treasury is tested once for all three passes.
    if (!(treasury.gold >= COMPUTER_RECRUIT_BUDGET)) return;
    for (int pass = 0; pass < RECRUIT_PASSES; ++pass) {
        const int c = search_recruit();
        if (c < 0) continue;
        treasury.gold -= COMPUTER_RECRUIT_COST;
        const UnitType* type = find_unit_type(units[c].unit_type);
        // A type without recruit odds takes the gold and never joins.
        if (type == nullptr || type->recruit_odds <= 0) continue;
        if (draw_random() % type->recruit_odds == 1) {
            units[c].empire = EMPIRE_COMPUTER;
            units[c].order = ORDER_NONE;
        }
    }
}

void first_attack_rule() {
    if (draw_random() % 4 != 1) return;
    // Attackers are picked only after frame 1500; targets are picked anyway.
    const int attacker = frame_counter > ATTACKS_AFTER_FRAME ? pick_random_slot(is_idle_non_collector) : -1;
    const int target = pick_random_slot(is_player_unit);
    give_order(attacker, target, ORDER_ATTACK);
}

void second_attack_rule() {
    if (draw_random() % 25 != 1) return;
    const int attacker = frame_counter > ATTACKS_AFTER_FRAME ? pick_random_slot(is_not_attacking) : -1;
    // Drafted away from its mine even when no target is found.
    if (attacker >= 0) units[attacker].at_mine = 0;
    const int target = pick_random_slot(is_player_unit);
    give_order(attacker, target, ORDER_ATTACK);
}

void mine_trip() {
    const int worker = pick_random_slot(is_idle_worker);
    const int mine = pick_random_slot(is_free_neutral_mine);
    give_order(worker, mine, ORDER_MINE);
}
