/*
 * Lays out a new game from a seed. It seeds the random draws, clears every slot and scatters
 * neutral monsters over the first third of the table. It then puts the two leaders in slots 0 and
 * 1, places mines and resets the frame counter, victory flags and view. The draws come in a fixed
 * order after seeding, so the layout follows from the seed.
 */
#include "world/new_game.h"

#include "platform/seam.h"
#include "world/random.h"
#include "world/world.h"

namespace {

void place_leader(int slot, uint16_t map_y) {
    Unit& u = units[slot];
    u.active = 1;
    u.unit_class = CLASS_WALKER;
    u.map_x = 32;
    u.map_y = map_y;
    u.map_level = 0;
    u.unit_type = UNIT_LEADER;
    u.max_hp = 20.0f;
    u.hp = 20.0f;
    u.order = ORDER_NONE;
    u.empire = slot;
    u.gold = 1000.0f;
    // The leader keeps the attack drawn for its slot's random monster type.
}

void scatter_monster(Unit& u) {
    u.active = 1;
    u.unit_class = CLASS_WALKER;
    // Coordinates fall in 1 to 62, one cell in from each edge of the 64-cell map.
    u.map_x = static_cast<uint16_t>(draw_random() % 62 + 1);
    u.map_y = static_cast<uint16_t>(draw_random() % 62 + 1);
    u.map_level = 0;
    u.unit_type = static_cast<uint16_t>(draw_random() % 15 + UNIT_FIRST_MONSTER);
    u.order = ORDER_NONE;
    u.empire = EMPIRE_NEUTRAL;
    const UnitType* type = find_unit_type(u.unit_type);
    u.max_hp = type->max_hp;
    u.attack = type->attack;
    u.hp = u.max_hp;
    u.dead = 0;
}

// One pass of the mine placement: the first neutral living slot from 3 on
// that wins a one-in-twenty roll becomes a mine. A mine can be picked again.
void place_mine() {
    for (int j = 3; j < unit_count; ++j) {
        Unit& u = units[j];
        if (u.active != 1 || u.dead != 0 || u.empire != EMPIRE_NEUTRAL) continue;
        if (draw_random() % 20 != 1) continue;
        u.unit_type = UNIT_MINE;
        u.unit_class = CLASS_MINE;
        u.hp = 120.0f;
        u.max_hp = 120.0f;
        // Between 500 and 4699 gold.
        u.gold = 500.0f + static_cast<float>(draw_random() % 4200);
        return;
    }
}

}  // namespace

// With 256 slots this is 85; the slots beyond stay inactive.
int new_game_unit_slots() { return unit_count / 3; }

void new_game() { new_game_seeded(calendar_seconds()); }

void new_game_seeded(int64_t seconds) {
    seed_random(static_cast<uint32_t>(seconds));
    for (int i = 0; i < unit_count; ++i) {
        units[i].active = 0;
        units[i].at_mine = 0;
    }
    // Slots 0 and 1 are scattered too; place_leader then overwrites their place, type, hit points
    // and side.
    for (int i = 0; i < new_game_unit_slots(); ++i) scatter_monster(units[i]);
    place_leader(0, 4);
    place_leader(1, 59);
    for (int pass = 0; pass < 5; ++pass) place_mine();

    frame_counter = 0;
    victory_empire_0 = 0;
    victory_empire_1 = 0;
    victory_tie = 0;

    view_tilt = -45.0f;
    view_turn = 0.0f;
    view_zoom = -30.0f;
    view_spin = 0.0f;
    map_sx = 32;
    map_sy = 32;

    play_start_sound();
}
