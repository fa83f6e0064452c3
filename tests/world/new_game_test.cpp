/*
 * Checks new_game, which seeds its set-up from the scripted platform's calendar time. Games from
 * the same second are identical and games from the next second differ. Replaying the generator in
 * set-up order must reproduce each slot's position, type, attack and mines. The test also covers
 * which globals a new game resets and which it keeps, and checks that the leaders' attack changes
 * with the seed.
 */
#include <cstring>
#include <vector>

#include "world/new_game.h"
#include "world/random.h"
#include "world_fixture.h"

namespace {

// Copies the live units, so later new_game calls cannot alter the snapshot.
std::vector<Unit> snapshot() { return std::vector<Unit>(units, units + unit_count); }

// Compares byte for byte over a's length, so b must hold at least as many units.
bool same_units(const std::vector<Unit>& a, const std::vector<Unit>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(Unit)) == 0;
}

}  // namespace

// The second call repeats the seed and must rebuild the same units; one second later some slot
// must differ.
TEST_F(WorldTest, SameSecondSameMapOtherSecondOtherMap) {
    scripted_platform.calendar_time = 1765500000;
    new_game();
    const auto first = snapshot();
    new_game();
    EXPECT_TRUE(same_units(first, snapshot()));
    scripted_platform.calendar_time += 1;
    new_game();
    EXPECT_FALSE(same_units(first, snapshot()));
}

// Re-draws the whole set-up with the generator, step by step in the order
// the new game must follow, and compares every slot.
TEST_F(WorldTest, DrawsFollowTheSetUpOrder) {
    // Each seed is cast to 32 bits when the replay seeds its own generator.
    for (int64_t seed : {int64_t{0}, int64_t{1}, int64_t{1765500000}, int64_t{4242}}) {
        scripted_platform.calendar_time = seed;
        new_game();
        seed_random(static_cast<uint32_t>(seed));
        int attack_of_slot[2] = {};
        // Every slot from 0 to 84 draws x, then y, then type: x and y fall in 1..62 and the type
        // in 30..44. Slots 0 and 1 still take their three draws so that later slots line up, but
        // only the drawn type's attack is kept for them.
        for (int i = 0; i < 85; ++i) {
            const int x = draw_random() % 62 + 1;
            const int y = draw_random() % 62 + 1;
            const int type = draw_random() % 15 + 30;
            if (i < 2) {
                attack_of_slot[i] = find_unit_type(type)->attack;
                continue;
            }
            const Unit& u = units[i];
            ASSERT_EQ(u.map_x, x) << "slot " << i;
            ASSERT_EQ(u.map_y, y) << "slot " << i;
            // A mine's type was replaced after the draw, so for it only the position and the
            // attack are checked.
            if (u.unit_type != UNIT_MINE) {
                ASSERT_EQ(u.unit_type, type) << "slot " << i;
                ASSERT_EQ(u.max_hp, find_unit_type(type)->max_hp);
            }
            ASSERT_EQ(u.attack, find_unit_type(type)->attack) << "a mine keeps its monster's attack";
        }
        // The leaders keep the attack drawn for their own slot.
        EXPECT_EQ(units[0].attack, attack_of_slot[0]);
        EXPECT_EQ(units[1].attack, attack_of_slot[1]);
        // Five mine passes, each rolling only on neutral living slots from 3 on.
        std::vector<bool> mine(85, false);
        std::vector<float> gold(85, 0.0f);
        // Each pass walks slots 3 to 84, taking one draw per slot until a draw modulo 20 equals 1.
        // That slot becomes a mine with 500 plus a draw modulo 4200 of gold, i.e. 500 to 4699, and
        // the pass ends. A pass with no hit makes no mine.
        for (int pass = 0; pass < 5; ++pass) {
            for (int j = 3; j < 85; ++j) {
                if (draw_random() % 20 != 1) continue;
                mine[j] = true;
                gold[j] = 500.0f + static_cast<float>(draw_random() % 4200);
                break;
            }
        }
        for (int j = 3; j < 85; ++j) {
            EXPECT_EQ(units[j].unit_type == UNIT_MINE, mine[j]) << "slot " << j;
            if (mine[j]) {
                EXPECT_EQ(units[j].gold, gold[j]);
                EXPECT_EQ(units[j].unit_class, CLASS_MINE);
                EXPECT_EQ(units[j].hp, 120.0f);
                EXPECT_EQ(units[j].empire, EMPIRE_NEUTRAL);
            }
        }
    }
}

// These values are changed before the call to show which ones new_game resets and which it keeps.
TEST_F(WorldTest, NewGameState) {
    selected_unit = 17;
    help_shown = 1;
    unit_scale = 3.1999998f;
    game_speed = 3;
    frame_counter = 999;
    victory_empire_0 = victory_empire_1 = victory_tie = 1;
    map_sx = -50;
    scripted_platform.calendar_time = 99;
    new_game();

    int active = 0;
    int mines = 0;
    for (int i = 0; i < unit_count; ++i) {
        const Unit& u = units[i];
        // Only the first 85 slots are filled; every later slot stays inactive.
        if (i >= 85) {
            EXPECT_EQ(u.active, 0) << i;
            continue;
        }
        ++active;
        EXPECT_EQ(u.active, 1);
        EXPECT_EQ(u.dead, 0);
        EXPECT_EQ(u.hp, u.max_hp);
        EXPECT_EQ(u.order, ORDER_NONE);
        EXPECT_EQ(u.at_mine, 0);
        EXPECT_GE(u.map_x, 1);
        EXPECT_LE(u.map_x, 62);
        EXPECT_GE(u.map_y, 1);
        EXPECT_LE(u.map_y, 62);
        EXPECT_GE(u.attack, 2);
        EXPECT_LE(u.attack, 14);
        if (u.unit_type == UNIT_MINE) {
            ++mines;
            EXPECT_GE(i, 3);
            EXPECT_GE(u.gold, 500.0f);
            EXPECT_LE(u.gold, 4699.0f);
        }
    }
    EXPECT_EQ(active, 85);
    // Five passes make at most one mine each, and a pass may make none.
    EXPECT_LE(mines, 5);

    for (int e : {0, 1}) {
        const Unit& leader = units[e];
        EXPECT_EQ(leader.empire, e);
        EXPECT_EQ(leader.unit_type, UNIT_LEADER);
        EXPECT_EQ(leader.unit_class, CLASS_WALKER);
        EXPECT_EQ(leader.map_x, 32);
        EXPECT_EQ(leader.map_y, e == 0 ? 4 : 59);
        EXPECT_EQ(leader.hp, 20.0f);
        EXPECT_EQ(leader.gold, 1000.0f);
    }
    EXPECT_EQ(units[2].empire, EMPIRE_NEUTRAL);

    EXPECT_EQ(frame_counter, 0);
    EXPECT_EQ(victory_empire_0 + victory_empire_1 + victory_tie, 0);
    EXPECT_EQ(view_tilt, -45.0f);
    EXPECT_EQ(view_turn, 0.0f);
    EXPECT_EQ(view_zoom, -30.0f);
    EXPECT_EQ(view_spin, 0.0f);
    EXPECT_EQ(map_sx, 32);
    EXPECT_EQ(map_sy, 32);
    // Kept from the previous game.
    EXPECT_EQ(selected_unit, 17);
    EXPECT_EQ(help_shown, 1);
    EXPECT_EQ(unit_scale, 3.1999998f);
    EXPECT_EQ(game_speed, 3);
    EXPECT_EQ(scripted_platform.sounds_started, 1);
}

// Tries up to 99 later seconds until leader 0's attack changes. This shows the attack comes from
// the draw and not from a fixed value.
TEST_F(WorldTest, LeadersAttackVariesWithTheSeed) {
    bool differs = false;
    scripted_platform.calendar_time = 1000;
    new_game();
    const int first = units[0].attack;
    for (int64_t t = 1001; t < 1100 && !differs; ++t) {
        scripted_platform.calendar_time = t;
        new_game();
        differs = units[0].attack != first;
    }
    EXPECT_TRUE(differs);
}
