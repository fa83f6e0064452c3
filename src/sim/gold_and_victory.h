// Every 30 frames: the count of living units that decides the game, the
// keys that jump the view to an empire's first unit, and, while nobody has
// won, the leaders' income and the mines' payouts.
#pragma once

constexpr int COUNT_PERIOD = 30;
constexpr float LEADER_INCOME = 0.5f;
constexpr float OWNED_MINE_PAYOUT = 5.0f;
constexpr float COLLECTED_GOLD = 1.0f;
constexpr int COLLECTION_REACH = 5;
constexpr int COLLECTORS_PER_MINE = 5;

// Counts each empire's living non-mine units, serves Backspace (empire 0)
// and 0 (empire 1), and raises the victory flags.
void count_units_and_judge();
// True once any victory flag is set.
bool game_is_won();
// Leader income, then each mine in slot order.
void pay_income_and_mines();
// One mine's turn: its owner's payout, or collection by the units near it.
void pay_mine(int mine);
