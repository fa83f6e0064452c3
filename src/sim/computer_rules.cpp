#include "sim/computer_rules.h"

#include "sim/computer_levels.h"
#include "sim/unit_picks.h"
#include "world/random.h"
#include "world/world.h"

namespace {

constexpr float COMPUTER_RECRUIT_COST = 10.0f;

// The predicates of the empire the rules play (E) against the other one;
// each check is a plain function that the pick can take.
template <int E>
struct Own {
    static bool check(const Unit& u) { return u.empire == E && u.active == 1 && u.dead == 0; }
};
template <int E>
struct Enemy {
    static bool check(const Unit& u) { return Own<1 - E>::check(u); }
};
template <int E>
struct IdleNonCollector {
    static bool check(const Unit& u) { return Own<E>::check(u) && u.order != ORDER_ATTACK && u.at_mine == 0; }
};
template <int E>
struct NotAttacking {
    static bool check(const Unit& u) { return Own<E>::check(u) && u.order != ORDER_ATTACK; }
};
template <int E>
struct IdleWorker {
    static bool check(const Unit& u) { return Own<E>::check(u) && u.order == ORDER_NONE && u.at_mine == 0; }
};

// The predicate for the empire the rules play.
template <template <int> class Test>
UnitTest for_empire(int empire) {
    return empire == EMPIRE_PLAYER ? &Test<EMPIRE_PLAYER>::check : &Test<EMPIRE_COMPUTER>::check;
}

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

// Rules for an empire outside the two play nothing.
bool playable(int empire) { return empire == EMPIRE_PLAYER || empire == EMPIRE_COMPUTER; }

const ComputerFigures& figures_of(int empire) { return computer_figures(computer_level[empire]); }

}  // namespace

bool is_computer_unit(const Unit& u) { return Own<EMPIRE_COMPUTER>::check(u); }
bool is_player_unit(const Unit& u) { return Own<EMPIRE_PLAYER>::check(u); }
bool is_free_neutral_mine(const Unit& u) {
    return u.unit_type == UNIT_MINE && u.empire == EMPIRE_NEUTRAL && u.active == 1 && u.dead == 0 &&
           u.gold >= 1.0f;
}

bool computer_may_play(int empire) {
    return empire == EMPIRE_COMPUTER || (empire == EMPIRE_PLAYER && computer_level[EMPIRE_PLAYER] != LEVEL_NONE);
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

void computer_recruit(int empire) {
    if (!playable(empire)) return;
    const ComputerFigures& level = figures_of(empire);
    Unit& treasury = units[empire];
    // The treasury is tested once for all the round's attempts.
    if (!(treasury.gold >= level.recruit_budget)) return;
    for (int pass = 0; pass < level.recruit_passes; ++pass) {
        const int c = search_recruit();
        if (c < 0) continue;
        treasury.gold -= COMPUTER_RECRUIT_COST;
        const UnitType* type = find_unit_type(units[c].unit_type);
        // A type without recruit odds takes the gold and never joins.
        if (type == nullptr || type->recruit_odds <= 0) continue;
        if (draw_random() % type->recruit_odds == 1) {
            units[c].empire = empire;
            units[c].order = ORDER_NONE;
        }
    }
}

void first_attack_rule(int empire) {
    if (!playable(empire)) return;
    const ComputerFigures& level = figures_of(empire);
    if (draw_random() % level.first_attack_odds != 1) return;
    // Attackers are picked only after the level's first frame of attacks;
    // targets are picked anyway.
    const int attacker =
        frame_counter > level.attacks_after_frame ? pick_random_slot(for_empire<IdleNonCollector>(empire)) : -1;
    const int target = pick_random_slot(for_empire<Enemy>(empire));
    give_order(attacker, target, ORDER_ATTACK);
}

void second_attack_rule(int empire) {
    if (!playable(empire)) return;
    const ComputerFigures& level = figures_of(empire);
    if (draw_random() % level.second_attack_odds != 1) return;
    const int attacker =
        frame_counter > level.attacks_after_frame ? pick_random_slot(for_empire<NotAttacking>(empire)) : -1;
    // Drafted away from its mine even when no target is found.
    if (attacker >= 0) units[attacker].at_mine = 0;
    const int target = pick_random_slot(for_empire<Enemy>(empire));
    give_order(attacker, target, ORDER_ATTACK);
}

void mine_trip(int empire) {
    if (!playable(empire)) return;
    const int worker = pick_random_slot(for_empire<IdleWorker>(empire));
    const int mine = pick_random_slot(is_free_neutral_mine);
    give_order(worker, mine, ORDER_MINE);
}
