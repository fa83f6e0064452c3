// A world for rule tests: the map built, a path grid for the step requests,
// every unit slot empty, the counters and flags at their start values and
// the generator at a fixed seed. Helpers put units into chosen slots.
#pragma once
#include <vector>

#include "path/path_grid.h"
#include "sim/frame_rules.h"
#include "world/random.h"
#include "world/world_fixture.h"

class RulesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        grid.create();
        path_grid = &grid;
        seed_random(12345);
        frame_counter = 0;
        selected_unit = 0;
        selected_unit_1 = 1;
        local_empire = 0;
        victory_empire_0 = victory_empire_1 = victory_tie = 0;
        help_shown = 0;
        map_sx = map_sy = 32;
        game_speed = 1;
        unit_scale = 1.5999999f;
        view_spin = 0.0f;
        cursor_cx = cursor_cy = 0;
    }
    void TearDown() override {
        path_grid = nullptr;
        grid.destroy();
        WorldTest::TearDown();
    }

    // A living walker of the given type, idle, with its type's statistics.
    static Unit& put_unit(int slot, int empire, int x, int y, int type = 36) {
        const UnitType* t = find_unit_type(type);
        Unit& u = units[slot];
        u = Unit{};
        u.active = 1;
        u.empire = empire;
        u.map_x = uint16_t(x);
        u.map_y = uint16_t(y);
        u.unit_type = uint16_t(type);
        u.unit_class = CLASS_WALKER;
        u.max_hp = t ? t->max_hp : 20.0f;
        u.hp = u.max_hp;
        u.attack = t && t->attack > 0 ? t->attack : 5;
        u.order = ORDER_NONE;
        return u;
    }

    static Unit& put_mine(int slot, int empire, int x, int y, float gold) {
        Unit& u = put_unit(slot, empire, x, y, 36);
        u.unit_type = UNIT_MINE;
        u.unit_class = CLASS_MINE;
        u.max_hp = u.hp = 120.0f;
        u.gold = gold;
        return u;
    }

    // The next n draws, without using them up.
    static std::vector<int> peek_draws(int n) {
        const uint32_t state = random_state();
        std::vector<int> draws;
        for (int i = 0; i < n; ++i) draws.push_back(draw_random());
        seed_random(state);
        return draws;
    }

    // The generator's state after n more draws, without using them up.
    static uint32_t state_after_draws(int n) {
        const uint32_t state = random_state();
        for (int i = 0; i < n; ++i) draw_random();
        const uint32_t after = random_state();
        seed_random(state);
        return after;
    }

    // The smallest seed from `from` on whose draws satisfy `wanted`.
    template <typename Wanted>
    static uint32_t find_seed(Wanted wanted, int draws_needed, uint32_t from = 1) {
        for (uint32_t seed = from; seed < from + 100000; ++seed) {
            seed_random(seed);
            if (wanted(peek_draws(draws_needed))) return seed;
        }
        ADD_FAILURE() << "no seed found";
        return from;
    }

    PathGrid grid{};
};

// What one blow of attack `attack` leaves of `hp` with this draw.
inline float after_blow(float hp, int attack, int draw) {
    return float(double(hp) - double(draw % (attack * 10)) / 100.0);
}
