// Every 30 frames: the count of living units that decides the game and,
// while nobody has won, the leaders' income and the mines' payouts.
#pragma once
#include <cstdint>

#include "world/config.h"

constexpr int COUNT_PERIOD = 30;
constexpr float LEADER_INCOME = 0.5f;
constexpr float OWNED_MINE_PAYOUT = 5.0f;
constexpr float COLLECTED_GOLD = 1.0f;
constexpr int COLLECTION_REACH = 5;
constexpr int COLLECTORS_PER_MINE = 5;

// Counts each empire's living non-mine units and raises the victory flags.
void count_units_and_judge();

// The units each empire counted at the last count, in slot order, for the
// keys that jump a person's view to an empire's first unit. Not part of the
// game state: nothing in the rules reads it.
struct CountedUnits {
    bool this_frame;  // the count ran in the latest frame
    int count[2];
    int16_t slots[2][UNIT_COUNT];
};
extern CountedUnits counted_units;
// True once any victory flag is set.
bool game_is_won();
// Leader income (empire 0's leader earns income_0, empire 1's income_1; a
// computer's level may change its own), then each mine in slot order.
void pay_income_and_mines(float income_0 = LEADER_INCOME, float income_1 = LEADER_INCOME);
// One mine's turn: its owner's payout, or collection by the units near it.
void pay_mine(int mine);
